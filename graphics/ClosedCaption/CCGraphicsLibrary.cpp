// Set-up and tear-down of the caption graphics library, the caption switch
// of a video context, the user's attribute overrides and the plane query.
#include <cstdio>
#include <cstdlib>

#include "CCGraphics.h"
#include "CCGraphicsControlTask.h"
#include "QVPixMapCreate.h"
#include "arib_library.h"
#include "display_unit.h"
#include "trace.h"
#include "video_context_ops.h"

namespace {

// In the ARIB model the plane is deleted by its number, so CCLevel must still hold the value the
// plane was created with. Otherwise the two buffers from CreateQVPixMap are freed one by one.
void FreePlane() {
  if (bAribInitialize) {
    // The composer owns the plane's pixmap.
    ARIB5Plane_DeletePlane(CCLevel);
  } else {
    FreeQVPixMap(ccDstPixMap1);
    FreeQVPixMap(ccDstPixMap2);
  }
  // A null pointer is how handleMakeDisplayList sees that there is no plane, so neither pointer
  // may outlive its pixmap.
  ccDstPixMap1 = ccDstPixMap2 = nullptr;
}

// Takes off the head until the list is empty; the loop relies on the call moving masterLinkedList
// on through the address it is given.
void FreeWindows() {
  while (masterLinkedList != nullptr) CCDeleteNodeFromLinkedList(&masterLinkedList, masterLinkedList);
  activeWindow = nullptr;
}

// Serves the failure path of the set-up, so a handle may still be zero: each is tested before
// deletion and cleared after it. The display task must be gone by now, since it blocks on displayQ
// and takes masterSema4.
void DeleteObjects() {
  if (displayQ != 0) OS_DeleteKernelMessageQueue(displayQ);
  displayQ = 0;
  TerminateCCFontLibrary();
  if (fadeSema4 != 0) OS_DeleteSemaphore(fadeSema4);
  if (masterSema4 != 0) OS_DeleteSemaphore(masterSema4);
  fadeSema4 = masterSema4 = 0;
}

// Asks the display task to end and waits for it, at most kCCTaskEndTicks
// once the order is queued; a task that cannot be told or does not end is
// deleted, so that the shutdown goes on.
void StopDisplayTask() {
  if (graphicsTaskID == 0) return;
  // Created before the order is posted, so that the task finds it when it leaves its loop. It
  // starts at zero, and the task's one give ends the wait below.
  CCGraphicsKillSemaphore = OS_CreateCountingSemaphore("CCGraphicsKillSema4", 1, 0);
  const uint32_t posted = CCPostUrgentDisplayRequest(CCTaskDelete, 0);
  if (posted != noError) std::printf("\n CCGfxTerm: CCTaskDelete not posted: %s", ErrorString(posted));
  // Without its semaphore the end cannot be seen: the order has to do.
  const bool ended = posted == noError && (CCGraphicsKillSemaphore == 0 ||
                                           OS_TakeSemaphore_Wait(CCGraphicsKillSemaphore, kCCTaskEndTicks) == noError);
  if (!ended) {
    std::printf("\n CCGfxTerm: tCCGraphics did not end, deleted");
    // The task may be ending at this very moment. Both sides call CCGraphicsTaskClaimRemoval and
    // only one gets true, so the task is not deleted twice.
    if (CCGraphicsTaskClaimRemoval()) OS_DeleteTask(graphicsTaskID);
  }
  // The task gives this semaphore before it claims its removal. Once the wait has succeeded, or
  // the claim has been decided either way, no give is still to come.
  if (CCGraphicsKillSemaphore != 0) OS_DeleteSemaphore(CCGraphicsKillSemaphore);
  CCGraphicsKillSemaphore = 0;
  graphicsTaskID = 0;
}

}  // namespace

extern "C" {

// Builds the locks, queue, fonts, plane, task, styles and override record in that order. A second
// call while the library is up returns noError and ignores its arguments. Results below
// generalError count as success; anything else undoes the steps already made and leaves
// CCGraphicsInitialized false.
ErrCode InitializeCCGraphicsLibrary(uint32_t level, bool aribPlane, uint32_t displayUnit) {
  if (CCGraphicsInitialized) return noError;
  // Set before anything can fail, because FreePlane chooses its way of freeing by this flag.
  bAribInitialize = aribPlane;
  gDisplayUnit = displayUnit;
  masterLinkedList = activeWindow = nullptr;
  masterSema4 = OS_CreateMutexSemaphore("masterSema4");
  if (masterSema4 == 0) {
    std::printf("\n CCGfxInit: masterSema4 create failed");
    return outOfOSResourcesError;
  }
  // A signal from the display task to a waiting fade: starts taken.
  fadeSema4 = OS_CreateBinarySemaphore("fadeSema4", 1, 0);
  if (fadeSema4 == 0) {
    std::printf("\n CCGfxInit: fadeSema4 create failed");
    OS_DeleteSemaphore(masterSema4);
    masterSema4 = 0;
    return outOfOSResourcesError;
  }
  // Each message is one whole CCDisplayRequest. The queue has to exist before the task is spawned,
  // as the task starts by waiting on it.
  displayQ = OS_CreateKernelMessageQueue("displayQ", 2, 100, sizeof(CCDisplayRequest));
  uint32_t result = noError;
  // Runs once; a break from any step leads to the common clean-up below.
  do {
    if (displayQ == 0) {
      std::printf("\n CCGfxInit: displayQ create failed");
      result = outOfOSResourcesError;
      break;
    }
    result = InitializeCCFontLibrary();
    if (result >= generalError) break;
    QVVideoDisplay* display = nullptr;
    DetailedVideoTiming* timing = nullptr;
    GetCurrentQVVideoInformation(displayUnit, &display, &timing);
    if (timing == nullptr) {
      std::printf("\n CCGfxInit: timing is NULL");
      result = illegalOperationError;
      break;
    }
    const char* format;
    CCChoosePlane(timing->horizontalActivePixels, timing->verticalActiveLines, &DscaleX, &DscaleY, &format);
    // The plane is smaller than the display by the scale factors. For 1920x1080 both are 2, giving
    // 960x540; for 1280x720 they are 2 and 1, giving 640x720.
    ccGraphicsWidth = timing->horizontalActivePixels / DscaleX;
    ccGraphicsHeight = timing->verticalActiveLines / DscaleY;
    ErrCode r1 = noError, r2 = noError;
    CCLevel = level;  // the ARIB plane number in the ARIB model
    if (bAribInitialize) {
      uint8_t cpu = 0;
      r1 = ARIB5Plane_CreatePlane(level, ccGraphicsWidth, ccGraphicsHeight, RGB32, nullptr, 1, 0,
                                  kQVPixMapInDeviceMemory, 0, &ccDstPixMap1, nullptr, &cpu);
      bCPUPixMap = cpu != 0;
    } else {
      r1 = CreateQVPixMap(0, 0, static_cast<int32_t>(ccGraphicsWidth), static_cast<int32_t>(ccGraphicsHeight), RGB32,
                          nullptr, 1, 0, kQVPixMapInDeviceMemory, &ccDstPixMap1, format, 1);
      r2 = CreateQVPixMap(0, 0, static_cast<int32_t>(ccGraphicsWidth), static_cast<int32_t>(ccGraphicsHeight), RGB32,
                          nullptr, 1, 0, kQVPixMapInDeviceMemory, &ccDstPixMap2, format, 2);
    }
    // The unscaled timing is kept, since handleMakeDisplayList compares it with the current timing
    // to notice a change.
    hPixels = timing->horizontalActivePixels;
    vLines = timing->verticalActiveLines;
    // The ARIB model has one pixmap, so a null ccDstPixMap2 is a failure only in the
    // double-buffered model.
    if (r1 >= generalError || r2 >= generalError || ccDstPixMap1 == nullptr ||
        (!bAribInitialize && ccDstPixMap2 == nullptr)) {
      std::printf("\n CCGfxInit: CreateQVPixMap failed");
      result = outOfOSResourcesError;
      break;
    }
    CCLevel = level;
    // The task's buffer pointers and flags outlive a task, so both they and the removal claim are
    // reset before the new task can read them. A claim left set from an earlier run would stop
    // either side from deleting this one.
    CCGraphicsTaskForgetPlane();
    CCGraphicsTaskArmRemoval();
    graphicsTaskID = OS_SpawnTask(GraphicsTask, "tCCGraphics", 145, 8192, 0);
    if (graphicsTaskID == 0) {
      result = outOfOSResourcesError;
      break;
    }
    result = CCCreatePredefinedStyles();
    if (result >= generalError) break;
    overrideSettings = static_cast<CCAttributeSettings*>(std::calloc(1, sizeof(CCAttributeSettings)));
    if (overrideSettings == nullptr) {
      std::printf("CCGraphics: OS_Calloc failed for overrideSettings\n");
      result = outOfCPUMemoryError;
      break;
    }
    CCSetOverrideDefaults(overrideSettings);
  } while (false);
  if (result >= generalError) {
    std::printf("\n CCGraphics library not initialized properly ");
    // The task goes first because it uses the queue, the locks and the plane. The override record
    // needs no freeing here: allocating it is the last step that can fail, so it is still null.
    StopDisplayTask();
    DeleteObjects();
    FreePlane();
    CCFreePredefinedStyles();
    return static_cast<ErrCode>(result);
  }
  CCGraphicsInitialized = true;
  UpdateGraphicsLibraryStatus(1, CC_STATUS_GRAPHICS_LIBRARY);
  return noError;
}

// The order matters: the display task ends before its queue and semaphores are deleted, and the
// plane leaves the display before its pixmaps are freed. Without a successful set-up the call does
// nothing.
ErrCode TerminateCCGraphicsLibrary(void) {
  if (!CCGraphicsInitialized) return noError;
  TerminateCCGraphicsControl();
  StopDisplayTask();
  if (displayQ != 0) OS_DeleteKernelMessageQueue(displayQ);
  displayQ = 0;
  if (fadeSema4 != 0) OS_DeleteSemaphore(fadeSema4);
  fadeSema4 = 0;
  // The task is gone, so the plane is taken off here, in the caller's context.
  handleUpdateDisplay(false);
  CCFreePredefinedStyles();
  std::free(overrideSettings);
  overrideSettings = nullptr;
  FreeWindows();
  if (masterSema4 != 0) OS_DeleteSemaphore(masterSema4);
  masterSema4 = 0;
  FreePlane();
  // Must follow handleUpdateDisplay, which still needs the task's pointer to the shown pixmap;
  // after FreePlane that pointer would dangle.
  CCGraphicsTaskForgetPlane();
  CCGraphicsInitialized = false;
  UpdateGraphicsLibraryStatus(0, CC_STATUS_GRAPHICS_LIBRARY);
  TerminateCCFontLibrary();
  if (DebugCC) std::printf("\n CCGraphics(TerminateCCGraphicsLibrary): freed mem successfully");
  return noError;
}

// Switching on for 608 captions defines a window first; switching off deletes the windows, hides
// the plane and stops decoder events. A failed step is logged and the rest still run, so the
// returned error is that of the last step that failed.
ErrCode SwitchClosedCaption(bool on, QVVideoContext videoContext) {
  QVTRACE_IN(TRACE_VIDEO, TRACE_P1, "SwitchClosedCaption(%s,0x%08X)", on ? "TRUE" : "FALSE", videoContext);
  uint32_t result = noError;
  if (videoContext == 0) {
    std::printf("\nSwitchClosedCaption : Null Context");
    result = illegalOperationError;
  } else if (on) {
    uint32_t type = 0;
    GetClosedCaptionType(&type);
    // Remembered so that a later switch-off knows which kind of windows to delete.
    currCCType = type;
    if (type == native608CC || type == transcoded608CC) {
      uint32_t r = CC608DefineWindow(4, 0, GetCurrentServiceType());
      if (r >= generalError) {
        std::printf("\nSwitchClosedCaption : CC608DefineWindow returns %s", ErrorString(r));
        result = r;
      }
    }
    UpdateGraphicsLibraryStatus(1, CC_STATUS_DISPLAY_SWITCH);
    int32_t unit = GetQVVideoContextDisplayUnit(videoContext);
    // A negative unit means none was found, and the previous one stays in use.
    if (unit >= 0) gDisplayUnit = static_cast<uint32_t>(unit);
    EnableDecoderSendEvents(1);
  } else if (currCCType == native608CC || currCCType == transcoded608CC || currCCType == native708CC) {
    // Reached only for the three known caption types; for any other the switch-off changes nothing
    // and returns noError.
    uint32_t service = GetCurrentServiceType();
    uint32_t r = currCCType == native708CC ? CCDeleteWindows(255, service) : CC608DeleteWindow(service);
    if (r >= generalError) {
      std::printf(currCCType == native708CC ? "\nSwitchClosedCaption : CCDeleteWindows returns %s"
                                            : "\nSwitchClosedCaption : CC608DeleteWindow returns %s",
                  ErrorString(r));
      result = r;
    }
    ErrCode u = handleUpdateDisplay(false);
    if (u >= generalError) {
      char text[96];
      std::snprintf(text, sizeof text, "CCGraphicsTask: handleUpdateDisplay returns %s", ErrorString(u));
      LogPrint("Warning: %s %s\n", text, ErrorString(u));
      result = u;
    }
    EnableDecoderSendEvents(0);
    UpdateGraphicsLibraryStatus(0, CC_STATUS_DISPLAY_SWITCH);
    // The unit changes only after the plane is hidden, because handleUpdateDisplay removes the
    // pixmap from the unit held in gDisplayUnit.
    int32_t unit = GetQVVideoContextDisplayUnit(videoContext);
    if (unit >= 0) gDisplayUnit = static_cast<uint32_t>(unit);
  }
  QVTRACE_OUT(TRACE_VIDEO, TRACE_P1, "SwitchClosedCaption", "%s", ErrorString(result));
  return static_cast<ErrCode>(result);
}

// Keeps one lasting override record and passes it on whole. Changes add up over calls: if one call
// sets only the pen size and the next only the font, the record then holds both.
ErrCode ChangeClosedCaptionAttributes(const CCAttributeSettings* settings) {
  if (settings == nullptr || !CCGraphicsInitialized || overrideSettings == nullptr) return illegalOperationError;
  uint32_t result = noError;
  CCAttributeSettings* o = overrideSettings;
  if (settings->restoreDefaults) {
    *o = CCAttributeSettings{};
    CCLock();
    if (activeWindow != nullptr && masterLinkedList != nullptr) {
      // The lock keeps the list from changing during the walk, which refreshes the pen attributes
      // window by window.
      for (CCWindow* w = masterLinkedList; w != nullptr; w = w->next) result = GetPredefinedPenAttributes(w, false);
    } else {
      CCSetOverrideDefaults(o);
    }
    CCUnlock();
    // Set last, since the reset of the record above would wipe it.
    o->restoreDefaults = true;
  } else {
    // A field is copied only when its change flag is set, so unflagged values in the caller's
    // record are ignored.
    if (settings->changePenFgColor) o->changePenFgColor = true, o->penFgColor = settings->penFgColor;
    if (settings->changePenBgColor) o->changePenBgColor = true, o->penBgColor = settings->penBgColor;
    if (settings->changePenFgOpacity) o->changePenFgOpacity = true, o->penFgOpacity = settings->penFgOpacity;
    if (settings->changePenBgOpacity) o->changePenBgOpacity = true, o->penBgOpacity = settings->penBgOpacity;
    if (settings->changePenSize) o->changePenSize = true, o->penSize = settings->penSize;
    if (settings->changePenFont) o->changePenFont = true, o->penFont = settings->penFont;
    if (settings->changePenEdge) o->changePenEdge = true, o->penEdge = settings->penEdge;
  }
  OverrideCCGraphicsControlAttributes(o);
  return static_cast<ErrCode>(result);
}

void GetClosedCaptionGraphicsParameters(uint32_t displayUnit, uint32_t* width, uint32_t* height) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetClosedCaptionGraphicsParameters(%d,0x%08X,0x%08X)", displayUnit,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(width)),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(height)));
  // Either pointer may be null if the caller wants one value only. The size is in plane pixels,
  // after scaling, and is zero before the first set-up.
  if (width != nullptr) *width = ccGraphicsWidth;
  if (height != nullptr) *height = ccGraphicsHeight;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetClosedCaptionGraphicsParameters", "%s", "void");
}

}  // extern "C"
