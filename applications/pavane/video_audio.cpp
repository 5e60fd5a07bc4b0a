// Audio of the shown program: the menus' one audio stream pointed at the
// master program's audio PID, set up, played and unmuted; and detached from
// the transport before programs change.
#include <cstdio>

#include "video.h"
#include "video_internal.h"
#include "video_neighbours.h"

namespace {

// The record starts out zeroed and carries its own size, which the library compares. The PIDs are
// narrowed to 16 bits, enough for the 13 bits of a transport stream PID.
AUDIOTsdParam tsdParam(std::uint32_t pid, std::uint32_t pcrPID, std::uint32_t audioType) {
  AUDIOTsdParam p{};
  p.Size = sizeof(AUDIOTsdParam);
  p.tsd = Tsd;
  p.pid = static_cast<std::uint16_t>(pid);
  p.pcrPID = static_cast<std::uint16_t>(pcrPID);
  p.tsdChannelSize = 0;
  p.audioTypeHint = static_cast<AudioType>(audioType);
  p.switchPIDMode = SwitchPID_None;
  p.dssflag = 0;
  return p;
}

// The start sequence with the caller's name in every text.
void startTransportAudio(const char* who, std::uint32_t pid, std::uint32_t pcrPID, std::uint32_t audioType) {
  // A failed open is printed and does not end the sequence: whether there is a stream to set up is
  // decided by hAudioStream, tested with openaudsem held.
  ErrCode r = UIOpenAudioStream(0, 0);
  if (r != noError) std::printf("%s: UIOpenAudioStream returned %s\n", who, ErrorString(r));
  OS_TakeSemaphore(openaudsem);
  if (hAudioStream != nullptr) {
    AUDIOTsdParam p = tsdParam(pid, pcrPID, audioType);
    r = AUDIO_setupTSD(hAudioStream, &p);
    if (r != noError) std::printf("%s: AUDIO_setupTSD returned %s\n", who, ErrorString(r));
    char name[64];
    std::snprintf(name, sizeof name, "%s:", who);
    // Called with the semaphore still held, so the stream cannot be exchanged by another holder
    // between its attachment to the PID and the start of play.
    SetupAudioParameters(name, audioType, 1);
  }
  OS_GiveSemaphore(openaudsem);
}

}  // namespace

static_assert(sizeof(AUDIOTsdParam) == 28, "the library checks the record's size");

// text is used as a printf format and needs exactly one %s, for the error's name.
void videoAudioStop(const char* text) {
  OS_TakeSemaphore(openaudsem);
  if (hAudioStream != nullptr) {
    AUDIO_stop(hAudioStream);
    std::uint32_t saved = 0;
    // The null record detaches the stream from the transport. It comes after AUDIO_stop, so that
    // the stream is no longer playing when its source is taken away.
    if (PropagateError(AUDIO_setupTSD(hAudioStream, nullptr), &saved)) std::printf(text, ErrorString(saved));
  }
  OS_GiveSemaphore(openaudsem);
}

void videoAudioStart(const ProgramEntry* entry, const char* who) {
  startTransportAudio(who, entry->audioPID, entry->pcrPID, entry->audioType);
}

extern "C" {

// The caller has to hold openaudsem and to have checked hAudioStream for null, as
// startTransportAudio does. Each step is tried even if the one before failed. The result is that
// of the last step alone: AUDIO_mute when unmuting, AUDIO_play otherwise.
ErrCode SetupAudioParameters(const char* name, std::uint32_t audioType, std::uint32_t unmute) {
  UISetUpAudioStreamParameters(audioType);
  ErrCode r = AUDIO_setGetInfoProc(hAudioStream, audioInfoCallback, reinterpret_cast<std::uintptr_t>(hAudioStream));
  if (r != noError) std::printf("%s: AUDIO_setGetInfoProc returned %s\n", name, ErrorString(r));
  r = AUDIO_play(hAudioStream);
  if (r != noError) std::printf("%s: AUDIO_play returned %s\n", name, ErrorString(r));
  // Just the low byte counts, so 0x100 does not unmute.
  if (unmute & 0xFF) {
    AUDIOMuteParam m{};
    m.Size = 12;
    m.mute = MuteOff;
    r = AUDIO_mute(hAudioStream, &m);
    if (r != noError) std::printf("%s: AUDIO_mute returned %s\n", name, ErrorString(r));
  }
  return r;
}

ErrCode PlayAudioStream(std::uint32_t audioType, std::uint32_t audioPID) {
  // The old PID is detached before the new one is set. Both calls take and give openaudsem
  // themselves, so the caller must not be holding it.
  videoAudioStop("PlayAudioStream: AUDIO_setupTSD returned %s\n");
  // Without a master program the clock PID is passed as 0. The result of this function is noError
  // in every case; failures appear as printed text.
  std::uint32_t pcr = MasterProgram != nullptr ? MasterProgram->pcrPID : 0;
  startTransportAudio("PlayAudioStream", audioPID, pcr, audioType);
  return noError;
}

void RVP_Audio_start(void) {
  ProgramEntry* m = MasterProgram;
  // A missing or inactive master, or one without an audio PID, leaves the audio as it is.
  if (m == nullptr || !m->active || m->audioPID == 0) return;
  ErrCode r = UIOpenAudioStream(0, 0);
  if (r != noError) std::printf("rvp_Audio_start: UIOpenAudioStream returned %s\n", ErrorString(r));
  OS_TakeSemaphore(openaudsem);
  if (hAudioStream != nullptr) {
    // Attaches the stream and installs the callback but neither plays nor unmutes, which
    // startTransportAudio does through SetupAudioParameters.
    AUDIOTsdParam p = tsdParam(m->audioPID, m->pcrPID, m->audioType);
    r = AUDIO_setupTSD(hAudioStream, &p);
    if (r != noError) std::printf("RVP_Audio_start: AUDIO_setupTSD returned %s\n", ErrorString(r));
    r = AUDIO_setGetInfoProc(hAudioStream, audioInfoCallback, reinterpret_cast<std::uintptr_t>(hAudioStream));
    if (r != noError) std::printf("RVP_Audio_start: AUDIO_setGetInfoProc returned %s\n", ErrorString(r));
  }
  OS_GiveSemaphore(openaudsem);
}

void RVP_Audio_stop(void) { videoAudioStop("RVP_Audio_stop: AUDIO_setupTSD returned %s\n"); }

}  // extern "C"
