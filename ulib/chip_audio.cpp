// The chip audio wrapper: one process-wide stream over the AUDIO_ family.
// Unlocked by design: one client task drives it.
#include "chip_audio.h"

#include <cstring>

#include "transport_library.h"

namespace {

constexpr const char* kModule = "Linux/ulib/QV20Audio";
constexpr std::uint32_t kDebugWrapper = 0x4;  // AudioDebugLevel bit

void Debug(const char* line) {
  if ((AudioDebugLevel & kDebugWrapper) != 0) QVA_DbgPrint("%s", line);
}

// A start and an end line around one operation.
template <typename Body>
auto Bracketed(const char* start, const char* end, Body body) {
  Debug(start);
  auto result = body();
  Debug(end);
  return result;
}

float FloatAt(const std::uint32_t* words, int i) {
  float f;
  std::memcpy(&f, &words[i], sizeof f);
  return f;
}

ErrCode OpenFresh(AudioInput input) { return AUDIO_OpenStream(&g_stream, input, nullptr); }

void ApplyKeptAC3() {
  if (g_ac3ParamSet) QVAudio_setupAC3(&g_AC3Param);
}

ErrCode SetupTSD(const AUDIOTsdParam& p) {
  if (p.pid == 0 && p.pcrPID == 0) return AUDIO_setupTSD(g_stream, nullptr);
  return AUDIO_setupTSD(g_stream, &p);
}

AUDIOTsdParam TsdRecord(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pcrPID,
                        std::uint32_t size, AudioType hint) {
  AUDIOTsdParam p{};
  p.Size = sizeof p;
  p.tsd = tsd;
  p.pid = pid;
  p.pcrPID = pcrPID;
  p.tsdChannelSize = size;
  p.audioTypeHint = hint;
  return p;
}

ErrCode Mute(AUDIOMuteCtrl ctrl, std::uint32_t* value) {
  AUDIOMuteParam m{sizeof m, ctrl, 0};
  ErrCode r = AUDIO_mute(g_stream, &m);
  if (value != nullptr) *value = m.muteValue;
  return r;
}

}  // namespace

extern "C" {

HAStream g_stream = nullptr;
BOOLEAN g_ac3ParamSet = 0;
QVAudioAC3Settings g_AC3Param = {};
QVAudioAcquisitionProc QV20acquisitionProc = nullptr;
QVAudioStcProc QV20stcProc = nullptr;

void QVAudio_muteOn(void) {
  Bracketed("mute on\n", "mute end\n", [] { return g_stream != nullptr ? Mute(MuteOn, nullptr) : noError; });
}

void QVAudio_muteOff(void) {
  Bracketed("mute off\n", "mute off end\n",
            [] { return g_stream != nullptr ? Mute(MuteOff, nullptr) : noError; });
}

std::uint32_t QVAudio_muteState(void) {
  return Bracketed("mute state\n", "mute state end\n", []() -> std::uint32_t {
    if (g_stream == nullptr) return 1;
    std::uint32_t value = 0;
    Mute(MuteState, &value);
    return value;
  });
}

void QVAudio_volumeBounds(FLOAT32* lowest, FLOAT32* normal, FLOAT32* highest, FLOAT32* step) {
  if (lowest != nullptr) *lowest = -97.5f;
  if (normal != nullptr) *normal = 0.0f;
  if (highest != nullptr) *highest = 24.0f;
  if (step != nullptr) *step = 0.5f;
}

void QVAudio_volumeGet(FLOAT32* level) {
  Bracketed("vol get\n", "vol get end\n", [&] {
    if (level == nullptr || g_stream == nullptr) return noError;
    AUDIOVolumeParam v{sizeof v, GetVol, 0.0f, MasterVol};
    ErrCode r = AUDIO_volume(g_stream, &v);
    *level = v.VolumeValue;
    return r;
  });
}

void QVAudio_volumeSet(FLOAT32 level) {
  Bracketed("vol set\n", "volume set end\n", [&] {
    // 0.0 exactly means "leave the volume as it is".
    if (g_stream == nullptr || level == 0.0f) return noError;
    AUDIOVolumeParam v{sizeof v, SetVol, level, MasterVol};
    return AUDIO_volume(g_stream, &v);
  });
}

ErrCode QVAudio_getInfo(QVAudioInfo* info) {
  return Bracketed("get info\n", "get info end\n", [&]() -> ErrCode {
    if (g_stream == nullptr) return noError;
    AUDIOInfoParam local{};
    local.Size = sizeof local;
    ErrCode r = AUDIO_getInfo(g_stream, &local);
    if (QVSucceeded(r) && info != nullptr) {
      // audioInput .. subChannel are words 1 to 10 of both records.
      std::memcpy(&info->word[1], &local.audioInput, 10 * sizeof(std::uint32_t));
    }
    return r;
  });
}

ErrCode QVAudio_play(void) {
  return Bracketed("play\n", "play end\n", []() -> ErrCode {
    if (g_stream == nullptr) return noError;
    ApplyKeptAC3();
    return AUDIO_play(g_stream);
  });
}

ErrCode QVAudio_pause(void) {
  return Bracketed("pause\n", "pause end\n",
                   []() -> ErrCode { return g_stream != nullptr ? AUDIO_pause(g_stream) : noError; });
}

ErrCode QVAudio_stop(void) {
  return Bracketed("stop\n", "stop end\n", []() -> ErrCode {
    if (g_stream == nullptr) return noError;
    AUDIO_stop(g_stream);
    ErrCode r = AUDIO_CloseStream(g_stream);
    g_stream = nullptr;
    return r;
  });
}

ErrCode QVAudio_setInput(AudioInput input) {
  if ((AudioDebugLevel & kDebugWrapper) != 0) QVA_DbgPrint("QVAudio_setInput() %d\n", static_cast<int>(input));
  ErrCode result;
  if (g_stream != nullptr) {
    QVA_DbgPrint("qva : trying reopen....\n");
    QVA_IOCTL_PARAM p{};
    p.word[0] = QVA_IOCTL_reopen;
    p.word[1] = input;
    result = static_cast<ErrCode>(QVA_Ioctl(g_stream, &p));
    if (result != noError) {
      QVA_DbgPrint("qva: reopen failed...\n");
      AUDIO_CloseStream(g_stream);
      g_stream = nullptr;
      result = OpenFresh(input);
    }
  } else {
    QVA_DbgPrint("qva : opening fresh stream object...\n");
    result = OpenFresh(input);
  }
  if (QVSucceeded(result)) ApplyKeptAC3();
  return result;
}

ErrCode QVAudio_setupPorts(const QVAudioPortSettings* ports) {
  return Bracketed("setup ports\n", "setup ports end\n", [&]() -> ErrCode {
    if (g_stream == nullptr || ports == nullptr) return noError;
    const std::uint32_t* w = ports->word;
    AUDIOPortsParam p{};
    p.Size = sizeof p;
    p.SampleWidth = static_cast<AUDIOPortSampleSize>(w[2]);
    p.iec61937Enable = w[6];
    p.EnablePCMPorts = static_cast<std::int32_t>(w[5]) > 0;
    for (int k = 0; k < 3; ++k) {
      p.port2Channel[k].L = static_cast<AUDIOChannelToPorts>(w[7 + 3 * k]);
      p.port2Channel[k].R = static_cast<AUDIOChannelToPorts>(w[8 + 3 * k]);
    }
    p.iec958Map.L = static_cast<AUDIOPortsToIEC958>(w[16]);
    p.iec958Map.R = static_cast<AUDIOPortsToIEC958>(w[17]);
    return AUDIO_setPortsParams(g_stream, &p);
  });
}

ErrCode QVAudio_setupAC3(const QVAudioAC3Settings* ac3) {
  return Bracketed("setup AC3\n", "setup AC3 end\n", [&]() -> ErrCode {
    if (ac3 == nullptr) return noError;
    if (ac3 != &g_AC3Param) g_AC3Param = *ac3;
    g_ac3ParamSet = 1;
    if (g_stream == nullptr) return noError;
    const std::uint32_t* w = g_AC3Param.word;
    DOLBYAC3Param p{};
    p.Size = sizeof p;
    p.outNumChannels = static_cast<std::int32_t>(w[1]);
    p.outLfeChannel = static_cast<AC3LFEChan>(w[3]);
    p.outChannelConfig = static_cast<AC3ChanConfig>(w[4]);
    p.outDualMonoMode = static_cast<AC3DualMonoMode>(w[5]);
    p.outLineCompression = static_cast<AC3CompressMode>(w[6]);
    p.dynRangeHighsCut = FloatAt(w, 7);
    p.dynRangeLowsBoost = FloatAt(w, 8);
    return AUDIO_setupAC3(g_stream, &p);
  });
}

ErrCode QVAudio_setupTSD(const AUDIOTsdParam* tsd) {
  return Bracketed("setup TSD\n", "set TSD end\n", [&]() -> ErrCode {
    if (g_stream == nullptr || tsd == nullptr) return noError;
    AUDIOTsdParam p = TsdRecord(tsd->tsd, tsd->pid, tsd->pcrPID, tsd->tsdChannelSize, tsd->audioTypeHint);
    p.switchPIDMode = tsd->switchPIDMode;
    return SetupTSD(p);
  });
}

ErrCode QVAudio_setupTSDParams(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pcrPID,
                               std::uint32_t tsdChannelSize, AudioType audioTypeHint,
                               BOOLEAN dssflag) {
  return Bracketed("set up TSD parameters\n", "end set TSD parameters\n", [&]() -> ErrCode {
    if (g_stream == nullptr) return noError;
    AUDIOTsdParam p = TsdRecord(tsd, pid, pcrPID, tsdChannelSize, audioTypeHint);
    p.dssflag = dssflag;
    return SetupTSD(p);
  });
}

ErrCode QVAudio_SwitchTSDParams(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pcrPID,
                                std::uint32_t tsdChannelSize, AudioType audioTypeHint,
                                SwitchPIDMode switchPIDMode) {
  return Bracketed("switch TSD\n", "end switch tsd\n", [&]() -> ErrCode {
    if (g_stream == nullptr) return noError;
    AUDIOTsdParam p = TsdRecord(tsd, pid, pcrPID, tsdChannelSize, audioTypeHint);
    p.switchPIDMode = switchPIDMode;
    return SetupTSD(p);
  });
}

ErrCode QVAudio_playClip(void) { return noError; }

ErrCode QVAudio_setupDirectPES(AudioType audioType, QVAudioAcquisitionProc acquisitionProc,
                               QVAudioStcProc stcProc, std::uint32_t maxBufSize,
                               std::uintptr_t userParam) {
  if (acquisitionProc == nullptr) AssertPrint(kModule, 477, "acquisitionProc can not be null");
  if (stcProc == nullptr) AssertPrint(kModule, 478, "stcProc can not be null");
  Debug("QVAudio_setupDirectPES() \n");
  if (g_stream != nullptr) {
    AUDIO_CloseStream(g_stream);
    g_stream = nullptr;
  }
  if (QVSucceeded(OpenFresh(AudioInput_DIRECTPES))) ApplyKeptAC3();
  QV20acquisitionProc = acquisitionProc;
  QV20stcProc = stcProc;
  AUDIODirectPESParam p{};
  p.Size = sizeof p;
  p.audioType = audioType;
  p.acquisitionProc = newAcquisitionProc;
  p.stcProc = newStcProc;
  p.maxBufSize = maxBufSize;
  p.userParam = userParam;
  p.isDirectPES = PESStream;
  return AUDIO_setupDirectPES(g_stream, &p);
}

ErrCode newAcquisitionProc(std::uint32_t, void* buffer, std::uint32_t bufferSize,
                           std::uint32_t* returnedSize, std::uint32_t flags,
                           std::uintptr_t userParam, std::int32_t* optional, std::uint32_t*) {
  QVAudioAcquisitionProc proc = QV20acquisitionProc;
  if (proc == nullptr) return illegalOperationError;
  proc(0, buffer, bufferSize, returnedSize, flags, userParam);
  if (optional != nullptr) *optional = 0;
  return noError;
}

ErrCode newStcProc(std::uint32_t argument, std::uint32_t* output1, std::uint32_t* output2,
                   std::uintptr_t userParam) {
  QVAudioStcProc proc = QV20stcProc;
  if (proc == nullptr) return illegalOperationError;
  proc(argument, output1, userParam);
  *output2 = *output1 - Demux_GetSTC();
  return noError;
}

}  // extern "C"
