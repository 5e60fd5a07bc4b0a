// Weak stand-ins for the neighbours' operations that are not merged into
// this branch yet, so that halyardd links and starts; each owner's own
// definition replaces its stand-in. (The file sorts last, so the library
// offers the owners' definitions to the linker first.)
#include <cstdio>

#include "core_pending.h"
#include "display_unit.h"
#include "menus.h"
#include "psip.h"
#include "video.h"

#define WEAK __attribute__((weak))

extern "C" {

// Menus.
WEAK DL* dlMainMenu = nullptr;
WEAK std::uint8_t demoHide = 0;
WEAK std::uint8_t uiMenuDisplay = 0;
WEAK std::uint8_t uiLockDisplay = 0;
WEAK std::uint8_t bErrorServiceInited = 0;
WEAK int UITerminate(void) { return 0; }
WEAK void FreeErrServPixmap(void) {}
WEAK void UINumberButton(std::int32_t) {}
WEAK void UIGuide(void) {}
WEAK void UITVOrVCR(void) {}
WEAK void UIRewind(void) {}
WEAK void UIStop(void) {}
WEAK void UIWarningTVMode(void) {}
WEAK void UIChannelDown(void) {}
WEAK void UIChannelPrevious(void) {}
WEAK void UIVolumeDown(void) {}
WEAK void UIVolumeUp(void) {}
WEAK void UIExit(void) {}
WEAK void UIInfo(void) {}
WEAK void UIHelp(void) {}
WEAK void UIWarningCableMode(void) {}
WEAK void UIMenu(void) {}
WEAK void UIWarningPCMode(void) {}
WEAK void UIPlay(void) {}
WEAK void UILock(void) {}
WEAK void UIPower(void) {}
WEAK void UIFastForward(void) {}
WEAK void UIChannelUp(void) {}
WEAK void UIMute(void) {}
WEAK void UIMouseMenu(void) {}
WEAK void SelectChannel(void) {}

// Audio menus.
WEAK HAStream hAudioStream = nullptr;
WEAK void UIGetAudioInfo(AUDIOInfoParam* out) {
  if (out != nullptr) *out = AUDIOInfoParam{}, out->Size = sizeof *out;
}
WEAK void UIGetPPMode(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
  for (std::int32_t* p : {a, b, c})
    if (p != nullptr) *p = 0;
}
WEAK void UIInternelSound(std::int32_t) {}

// Settings.
WEAK ErrCode RVPConfigurationInit(void) { return noError; }

// Video control.
WEAK ErrCode handleInitOfUI(void) { return noError; }
WEAK ErrCode VideoInit(void) { return noError; }
WEAK void VideoTerminate(void) {}
WEAK std::uint32_t VideoMove(std::int32_t*) { return 0; }
WEAK void VideoBackgroundChange(std::uint32_t, std::uint32_t) {}
WEAK void restartPCR(void) {}
WEAK std::uint32_t VideoGetCurrentProgramIndex(void) { return 0; }
WEAK void GetAuxTimingAndDisplayInfo(std::uint32_t* aux, DetailedVideoTiming** timing, QVVideoDisplay** display) {
  QVVideoDisplay* d = nullptr;
  DetailedVideoTiming* t = nullptr;
  GetCurrentQVVideoInformation(0, &d, &t);
  if (aux != nullptr) *aux = 0;
  if (timing != nullptr) *timing = t;
  if (display != nullptr) *display = d;
}
WEAK PSIPChannelSummary* GetPSIPResult(void) {
  static PSIPChannelSummary none{};
  return &none;
}

// Tuner module: no demodulator to load.
WEAK int SendCascadeCodeOrData(const uint8_t* image, int kind, uint32_t) {
  if (image == nullptr) return 21;
  return kind >= 2 ? 22 : 26;
}
WEAK int ReadHostRegisterValue(int, uint16_t* value) {
  if (value != nullptr) *value = 0;
  return 0;
}
WEAK int SendCascadeRunFlag(void) { return 20; }

}  // extern "C"
