#include "logo.h"

#include <cstdio>
#include <cstdlib>

#include "QVMng.h"
#include "QVPixMapCreate.h"
#include "halyard/hostroot.h"
#include "os_task.h"

extern "C" {
volatile int8_t bMNGReady = 0;
volatile int8_t mnglogofound = 0;
volatile uint32_t logoInitialized = 0;
QVPixMap** LogoPixMaps = nullptr;
DLE logoList = {};
}

namespace {
MngHandle* handleMNG = nullptr;
uint32_t logoFrameCount = 0;  // slots in LogoPixMaps
}  // namespace

extern "C" {

void MNGDecodeTask(uintptr_t) {
  DecodeMNG();
  OS_SelfDeleteTask();
}

void DecodeMNG(void) {
  if (bMNGReady) return;
  uint32_t frameCount = 0;
  const std::string path = halyard::HostPath(LOGO_MNG_PATH);
  if (OpenMNG(path.c_str(), 1, 0, INDEX8, &frameCount, &handleMNG) != 0) {
    handleMNG = nullptr;
    mnglogofound = 0;
    std::printf("\nLogo MNG file not found\n");
    return;
  }
  LogoPixMaps = static_cast<QVPixMap**>(std::calloc(frameCount != 0 ? frameCount : 1, sizeof(QVPixMap*)));
  if (LogoPixMaps == nullptr) AssertPrint("demo", 1990, "out of memory for the logo frames");
  logoFrameCount = frameCount;
  for (uint32_t i = 0; i < frameCount; ++i) {
    uint32_t word = 0;
    if (GetMNGPixMap(handleMNG, i, &LogoPixMaps[i], &word) != 0)
      AssertPrint("demo", 1994, "Couldn't get the PixMap ");
  }
  bMNGReady = 1;
  mnglogofound = 1;
}

void LogoInit(void) {
  if (logoInitialized != 0) return;
  if (!bMNGReady) {
    if (!mnglogofound) return;
    while (!bMNGReady && mnglogofound) OS_Delay(1);
  }
  if (!mnglogofound) return;
  // An animation without frames leaves the entry empty; the screen then
  // shows no logo.
  QVPixMap* frame = logoFrameCount != 0 ? LogoPixMaps[0] : nullptr;
  if (frame == nullptr) {
    logoInitialized = 1;
    if (handleMNG != nullptr) CloseMNG(handleMNG);
    handleMNG = nullptr;
    return;
  }
  logoList.clipRegion = nullptr;
  logoList.width = frame->w;
  logoList.height = frame->h;
  logoList.globalAlpha = 128;
  logoList.hFactor = 1;
  logoList.vFactor = 1;
  logoList.depth = 1;
  logoList.pixmap = frame;
  logoList.installedPixmap = frame;
  if (logoList.pixmap == nullptr) AssertPrint("logo", 68, "logoList[entry].pixmap = NULL");
  if (DetachMNGPixMap(handleMNG, frame, 0) != 0) AssertPrint("logo", 70, "Couldn't detach the pixmap");
  logoInitialized = 1;
  CloseMNG(handleMNG);
  handleMNG = nullptr;
}

void LogoDestroy(void) {
  if (handleMNG != nullptr) {
    // Decoded but never shown: the animation still owns every frame.
    CloseMNG(handleMNG);
    handleMNG = nullptr;
  } else if (mnglogofound && LogoPixMaps != nullptr && logoFrameCount != 0 && LogoPixMaps[0] != nullptr) {
    FreeQVPixMap(LogoPixMaps[0]);
    LogoPixMaps[0] = nullptr;
  }
  OS_Free(&LogoPixMaps);
  logoFrameCount = 0;
  logoList.pixmap = nullptr;
  logoList.installedPixmap = nullptr;
  bMNGReady = 0;
  logoInitialized = 0;
}

}  // extern "C"
