/*
 * Runs one task that waits for key codes and hands each to DispatchKey, which sends it to the
 * menus, the video pointer or the error-statistics screen. The task fetches the current display
 * and timing before it waits, because most codes are dropped without them and pointer moves need
 * the picture height. Stopping is cooperative: RemoteTerminate sets stopTask, and the task clears
 * remoteTaskID as its last act. The helpers for debouncing and waiting read the same key queue, so
 * a menu action can use them while the task is inside its own dispatch.
 */
#include "remote.h"

#include <cstdio>

#include "UtilErrorService.h"
#include "menu_audio.h"
#include "menus.h"
#include "startup.h"
#include "video.h"
#include "display_unit.h"
#include "ir_library.h"

extern "C" {
OS_TASK_ID remoteTaskID = 0;
volatile uint8_t stopTask = 0;
volatile uint32_t backgndColor = 0x108080u;
}

namespace {

constexpr uint32_t kPlainBackground = 0x108080u;
constexpr uint32_t kNoPlainColour = 0xFFFFFFFFu;

// Last pointer position while the error-statistics screen is shown.
struct {
  uint32_t x = 0;
  // Larger than a real line number, so the first pointer move counts as a vertical change and
  // gives kEsDown.
  uint32_t y = 0x7FFFFFFFu;
  uint32_t third = 0;
} save;

QVVideoDisplay* display1 = nullptr;
DetailedVideoTiming* timing1 = nullptr;

// Error-statistics screen events.
enum : uint32_t {
  kEsSelect = 1, kEsSelectSecond = 2, kEsTerminate = 4, kEsUp = 5, kEsDown = 6, kEsRight = 7, kEsLeft = 8,
  kEsBack = 9, kEsPlayPause = 10, kEsDumpPng = 11, kEsHelp = 13,
};

bool ScreenShown() { return bErrorServiceInited != 0; }

// A key for the error-statistics screen; 0 for keys it does not take.
uint32_t ScreenEvent(int code) {
  switch (code) {
    case 260: return kEsBack;
    case 263: case 277: return kEsSelectSecond;
    case 267: return kEsTerminate;
    case 268: return kEsDumpPng;
    case 269: return kEsHelp;
    case 273: return kEsPlayPause;
    default: return 0;
  }
}

void MenuAction(int code) {
  if (code >= 48 && code <= 57) {
    UINumberButton(code - 48);
    return;
  }
  switch (code) {
    case 257: SelectChannel(); break;
    case 258: UIGuide(); break;
    case 259: UITVOrVCR(); break;
    case 260: UIRewind(); break;
    case 261: UIStop(); break;
    case 262: UIWarningTVMode(); break;
    case 263: UIChannelDown(); break;
    case 264: UIChannelPrevious(); break;
    case 265: UIVolumeDown(); break;
    case 267: UIExit(); break;
    case 268:
      UIInfo();
      RemoteDebounce(OS_GetTicksPerSecond() / 2);
      break;
    case 269: UIHelp(); break;
    case 270: UIWarningCableMode(); break;
    case 271: UIMenu(); break;
    case 272: UIWarningPCMode(); break;
    case 273: UIPlay(); break;
    case 274: UILock(); break;
    case 275: UIPower(); break;
    case 276: UIFastForward(); break;
    case 277: UIChannelUp(); break;
    case 278: UIMute(); break;
    case 279: UIVolumeUp(); break;
    default: break;  // 256, 266 and unknown codes
  }
}

// Pointer moves while the error-statistics screen is shown become moves
// of its cursor.
void PointerToScreen(const uint32_t event[3]) {
  const uint32_t x = event[0], y = event[1];
  const uint32_t oldX = save.x, oldY = save.y;
  const int32_t height = timing1 != nullptr ? timing1->verticalActiveLines : 0;
  const bool inside = static_cast<int32_t>(y) > 0 && static_cast<int32_t>(y) < height - 4;
  if (y != oldY) {
    UtilErrServHandler(y > oldY && y != 0 ? kEsUp : kEsDown);
  } else if (inside || x != oldX) {
    if (x < oldX)
      UtilErrServHandler(kEsLeft);
    else
      UtilErrServHandler(x != 0 ? kEsRight : kEsLeft);
  } else {
    UtilErrServHandler(y != 0 ? kEsUp : kEsDown);
  }
  save.x = x;
  save.y = y;
}

void PointerEvent(int code, const uint32_t event[3]) {
  const bool shown = ScreenShown();
  switch (code) {
    case 1024:
      if (shown)
        PointerToScreen(event);
      else
        {
        int32_t point[3] = {static_cast<int32_t>(event[0]), static_cast<int32_t>(event[1]),
                            static_cast<int32_t>(event[2])};
        VideoMove(point);
      }
      break;
    case 1025:
      if (shown) UtilErrServHandler(kEsSelect);
      break;
    case 1026:
      if (!shown) UIMouseMenu();
      break;
    default: break;
  }
}

// One accepted key: the key click, the background check, then the action.
void DispatchKey(int code, const uint32_t event[3]) {
  UIInternelSound(code);
  // While the background is not a plain colour, the first code other than a pointer move only
  // brings the plain background back; the key is used up and starts no action.
  if (backgndColor == kNoPlainColour && code != 1024) {
    backgndColor = kPlainBackground;
    VideoBackgroundChange(kPlainBackground, 1);
    return;
  }
  if (code & KBD_POINTER_BIT) {
    PointerEvent(code, event);
    return;
  }
  // Keys the error-statistics screen does not take are dropped here, so they never reach the menus
  // behind it.
  if (ScreenShown()) {
    if (const uint32_t e = ScreenEvent(code)) UtilErrServHandler(e);
    return;
  }
  MenuAction(code);
}

}  // namespace

extern "C" {

OS_TASK_ID RemoteInit(void) {
  kbdInit(1920, 1080, 0, 1);
  // Must come before the spawn: a flag left over from RemoteTerminate would end the new task at
  // once.
  stopTask = 0;
  remoteTaskID = OS_SpawnTask(RemoteTask, "tDemoRemote", 140, 16384, 0);
  return remoteTaskID;
}

int RemoteTerminate(void) {
  stopTask = 1;
  if (remoteTaskID == 0) return 0;
  // Waits up to 50 tenths, five seconds. The task looks at stopTask only between key waits of up
  // to three seconds, so a limit below that would delete a task that was about to end by itself.
  for (int i = 0; i < 50 && remoteTaskID != 0; ++i) OS_Delay(OS_GetTicksPerSecond() / 10);
  if (remoteTaskID == 0) return 0;
  std::printf("RemoteTask would not die\n");
  const int r = OS_DeleteTask(remoteTaskID);
  remoteTaskID = 0;
  return r;
}

void RemoteDebounce(uint32_t ticks) {
  OS_Delay(ticks);
  uint32_t event[3];
  while (kbdGetEvent(1, event) != KBD_NO_KEY) {
  }
}

void RemoteUpdateBackgroundColor(uint32_t colour) { backgndColor = colour; }

bool RemoteStopping(void) { return stopTask != 0 || RVPStopRequested() != 0; }

int RemoteWaitKey(uint32_t event[3]) {
  // The extra tick keeps the wait above zero even for a tick rate below ten; at 60 ticks a second
  // a slice is 7 ticks.
  const auto slice = static_cast<int32_t>(OS_GetTicksPerSecond() / 10 + 1);
  for (;;) {
    if (RemoteStopping()) return KBD_NO_KEY;
    const int code = kbdGetEvent(slice, event);
    if (code != KBD_NO_KEY) return code;
  }
}

void RemoteTask(uintptr_t) {
  for (;;) {
    GetCurrentQVVideoInformation(0, &display1, &timing1);
    uint32_t event[3] = {0, 0, 0};
    int code;
    for (;;) {
      if (stopTask) {
        // Cleared before the task deletes itself, as RemoteTerminate takes 0 to mean that the task
        // has ended.
        remoteTaskID = 0;
        OS_SelfDeleteTask();
      }
      code = kbdGetEvent(static_cast<int32_t>(3 * OS_GetTicksPerSecond()), event);
      if (code != KBD_NO_KEY) break;
    }
    // A failed read (generalError) is dropped like an unknown code; the
    // pause keeps a broken receiver from spinning the task.
    if (code == static_cast<int>(generalError)) {
      OS_Delay(OS_GetTicksPerSecond() / 10);
      continue;
    }
    // Without a current display or timing only 275, the power key, gets through.
    if (code != 275 && (timing1 == nullptr || display1 == nullptr)) continue;
    DispatchKey(code, event);
  }
}

}  // extern "C"
