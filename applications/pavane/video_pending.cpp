// Weak stand-ins for the neighbours video control calls whose modules are
// not part of the player yet (the menus' audio stream and flatten cache,
// the configuration read and write). Each does the least that keeps video
// control running; the module's own definition replaces it when linked.
#include "video_neighbours.h"

#define PENDING __attribute__((weak))

extern "C" {

PENDING HAStream hAudioStream = nullptr;
PENDING OS_SEMAPHORE_ID openaudsem = 0;

PENDING ErrCode UIOpenAudioStream(std::uint32_t input, std::uint32_t) {
  if (openaudsem != 0) OS_TakeSemaphore(openaudsem);
  if (hAudioStream != nullptr) AUDIO_CloseStream(hAudioStream);
  hAudioStream = nullptr;
  ErrCode r = AUDIO_OpenStream(&hAudioStream, static_cast<AudioInput>(input), nullptr);
  if (openaudsem != 0) OS_GiveSemaphore(openaudsem);
  return r;
}

PENDING void UISetUpAudioStreamParameters(std::uint32_t) {}

PENDING ErrCode UISetAudioInputMode(std::int32_t mode) {
  VideoInfoUpdate(0);
  return (mode >= 10 && mode <= 12) ? noError : noDataError;
}

PENDING ErrCode audioInfoCallback(AUDIOInfoParam*, std::uintptr_t) { return noError; }

PENDING ErrCode AddProgramFlattenInfo(ProgramEntry*, MPEG_PAT*, std::uint32_t) { return notFoundError; }

PENDING ErrCode GetAndRestoreProgramFlattenInfo(ProgramEntry*, MPEG_PAT*, VideoUserProc, std::uint32_t,
                                                std::uint32_t) {
  return notFoundError;
}

PENDING void DeleteAllFlattenedInfo(void) {}

PENDING ErrCode RVPConfigurationInit(void) { return noError; }

PENDING ErrCode ReadRVPConfiguration(QVVideoDisplay** d, DetailedVideoTiming** t, std::uint32_t*, std::uint32_t*,
                                     std::uint32_t*, std::uint32_t*, std::int8_t, std::uint32_t*, AACParam**,
                                     DOLBYAC3Param**, MPEGParam**, PROLOGICParams**, BASSParams**,
                                     std::uint32_t*, std::uint32_t*, std::uint32_t*) {
  if (d != nullptr && *d == nullptr) GetStandardQVVideoDisplay(AllFormatsDisplay, d);
  if (t != nullptr) *t = nullptr;
  return noError;
}

PENDING ErrCode WriteRVPConfiguration(const QVVideoDisplay*, const DetailedVideoTiming*, std::uint32_t,
                                      std::uint32_t, std::uint32_t, std::uint32_t, const std::uint32_t*,
                                      std::uint32_t, std::uint32_t, const DOLBYAC3Param*, const AACParam*,
                                      const MPEGParam*, const PROLOGICParams*, const BASSParams*, std::uint32_t) {
  return noError;
}

}  // extern "C"
