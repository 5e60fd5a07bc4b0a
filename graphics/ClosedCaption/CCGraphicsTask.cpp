// The caption display task "tCCGraphics": composes the visible windows into
// the caption plane in priority order and shows the plane on the display
// list, double-buffered.
#include <atomic>
#include <cstdio>

#include "CCGraphics.h"
#include "QVBlt.h"
#include "QVDisplayList.h"
#include "QVPixMapCreate.h"
#include "arib_library.h"
#include "display_unit.h"

// Set by AchieveFadeEffect in CCScroll.cpp while it waits for a step to be shown.
extern std::atomic<bool> ccFadeWaiting;

namespace {

// Visible windows sorted by rising priority value. Only the first collected entries are valid;
// pointers beyond them may be left from earlier compositions, and all of them hold only under
// masterSema4.
CCWindow* winInDescPrioOrder[MAX_WINDOW] = {};
uint32_t collected = 0;
// The pixmap to draw into and show next; rDstPixMap is the one it replaces on the display list.
QVPixMap* iDstPixMap = nullptr;
QVPixMap* rDstPixMap = nullptr;
bool bToggle = false;
// Tells handleUpdateDisplay whether to insert the plane or to replace the one already shown.
bool pixmapInserted = false;
std::atomic<bool> displayTaskRemoved{false};

// Filling with 0 clears the alpha as well as the colour, so the area becomes fully transparent.
// The wait is made only if the blit was accepted.
void ClearPixMap(QVPixMap* p) {
  if (p == nullptr) return;
  QV_RECT r{p->x, p->y, p->w, p->h};
  if (QVBLTFill(0, 240, 1, p, &r, 3)) WaitForQVBLTDone();
}

void ClearPlanes() {
  if (bAribInitialize) {
    // The plane's one pixmap is drawn only while the plane is held.
    ARIB5Plane_TakePlane(CCLevel);
    ClearPixMap(ccDstPixMap1);
    ARIB5Plane_GivePlane(CCLevel);
    return;
  }
  ClearPixMap(ccDstPixMap2);
  ClearPixMap(ccDstPixMap1);
}

void LogUpdateError(ErrCode r) {
  char text[96];
  std::snprintf(text, sizeof text, "CCGraphicsTask: handleUpdateDisplay returns %s", ErrorString(r));
  LogPrint("Warning: %s %s\n", text, ErrorString(r));
}

// Remakes the plane pixmaps for a new display timing.
void RemakePlane(uint32_t width, uint32_t height) {
  FreeQVPixMap(ccDstPixMap1);
  FreeQVPixMap(ccDstPixMap2);
  // Cleared so that a create that stores nothing leaves null, which handleMakeDisplayList tests
  // right after this call.
  ccDstPixMap1 = ccDstPixMap2 = nullptr;
  const char* format;
  CCChoosePlane(width, height, &DscaleX, &DscaleY, &format);
  int32_t w = static_cast<int32_t>(width / DscaleX), h = static_cast<int32_t>(height / DscaleY);
  CreateQVPixMap(0, 0, w, h, RGB32, nullptr, 1, 0, kQVPixMapInDeviceMemory, &ccDstPixMap1, "CC_dstPM(%d)", 1);
  CreateQVPixMap(0, 0, w, h, RGB32, nullptr, 1, 0, kQVPixMapInDeviceMemory, &ccDstPixMap2, "CC_dstPM(%d)", 2);
  // Records the new timing so that the next request does not remake the plane again.
  hPixels = width;
  vLines = height;
}

void ReleaseFade() {
  // Any fade waiting for this composition may go on.
  if (ccFadeWaiting) OS_GiveSemaphore(fadeSema4);
}

}  // namespace

extern "C" {

// Integer conversion with weights scaled by 256; the added constants hold the offsets 16 and 128
// plus one half for rounding. White 0xFFFFFFFF gives Y = 60324 >> 8 = 235 and 128 for both chroma
// values, hence 0xFFEB8080. The sums stay positive for all inputs, and the alpha byte passes
// through.
uint32_t ConvertRGB32toYUV32(uint32_t pixel) {
  int32_t R = (pixel >> 16) & 0xFF, G = (pixel >> 8) & 0xFF, B = pixel & 0xFF;
  uint32_t Y = static_cast<uint32_t>((66 * R + 129 * G + 25 * B + 4224) >> 8);
  uint32_t Cb = static_cast<uint32_t>((-38 * R - 74 * G + 112 * B + 32896) >> 8);
  uint32_t Cr = static_cast<uint32_t>((112 * R - 94 * G - 18 * B + 32896) >> 8);
  return (pixel & 0xFF000000u) | Y << 16 | Cb << 8 | Cr;
}

// Needed whenever the pixmaps are freed or remade, because these pointers would otherwise refer to
// freed memory. The caller takes the old plane off the display first.
void CCGraphicsTaskForgetPlane(void) {
  iDstPixMap = rDstPixMap = nullptr;
  pixmapInserted = false;
  bToggle = false;
}

// Expects masterSema4 to be held and the sorted array filled. The plane is cleared even if the
// request is then refused, and the collected count is used up.
ErrCode handleBlendWindows(uint32_t service, QVPixMap* plane) {
  if (bAribInitialize) ARIB5Plane_TakePlane(CCLevel);
  ClearPixMap(plane);
  uint32_t result = illegalOperationError;
  if (activeWindow != nullptr && CCServiceValid(service) && plane != nullptr) {
    result = noError;
    // Draws from the highest priority value down, so the lowest ends on top: values 0, 2 and 5 are
    // drawn as 5, 2, 0.
    for (int i = MAX_WINDOW - 1; i >= 0; --i) {
      CCWindow* w = static_cast<uint32_t>(i) < collected ? winInDescPrioOrder[i] : nullptr;
      if (w == nullptr || w->windowMap == nullptr) continue;
      QVPixMap* m = w->windowMap;
      QV_RECT src{m->x, m->y, m->w, m->h};
      // Same size as the source, so the window is placed at its anchor without scaling.
      QV_RECT dst{static_cast<int32_t>(w->anchorHorizontal), static_cast<int32_t>(w->anchorVertical), m->w, m->h};
      m->x = m->y = 0;
      if (DebugCC)
        std::printf("\nSrcRect[ %d  %d %d %d ], dstRect[%d %d %d %d ]", src.x, src.y, src.w, src.h, dst.x, dst.y,
                    dst.w, dst.h);
      if (QVAlphaBLT(m, plane, &src, &dst, 3, 4, 3, 2, 0, 0, 3)) WaitForQVBLTDone();
    }
  }
  if (bAribInitialize) ARIB5Plane_GivePlane(CCLevel);
  collected = 0;
  return static_cast<ErrCode>(result);
}

// Composes the next plane without showing it. masterSema4 is held throughout, so the window
// pointers gathered here stay valid until the blend is done.
ErrCode handleMakeDisplayList(uint32_t service) {
  CCLock();
  uint32_t result = noError;
  do {
    if (masterLinkedList == nullptr) {
      result = illegalOperationError;
      break;
    }
    QVVideoDisplay* display = nullptr;
    DetailedVideoTiming* timing = nullptr;
    GetCurrentQVVideoInformation(0, &display, &timing);
    // With no timing available the plane is taken as unchanged.
    const bool timingChanged = timing != nullptr && (timing->horizontalActivePixels != hPixels ||
                                                     timing->verticalActiveLines != vLines);
    if (timingChanged && bAribInitialize) {
      // The composer sizes the plane; it cannot be remade here.
      std::printf("CCGfx: Timing change is not supported for current ARIB model\n");
      result = illegalOperationError;
      break;
    }
    if (timingChanged) {
      if (pixmapInserted) {
        // The shown plane is about to be freed: take it off first.
        handleUpdateDisplay(false);
      }
      RemakePlane(timing->horizontalActivePixels, timing->verticalActiveLines);
      // Comes after the removal above, which still needs the old pointer and flag.
      CCGraphicsTaskForgetPlane();
    }
    if (bAribInitialize) {
      // One plane pixmap, which the composer shows.
      if (ccDstPixMap1 == nullptr) {
        result = outOfQVPhysMemoryError;
        break;
      }
      iDstPixMap = ccDstPixMap1;
    } else {
      if (ccDstPixMap1 == nullptr || ccDstPixMap2 == nullptr) {
        result = outOfQVPhysMemoryError;
        break;
      }
      // Draws into the buffer that is not on display. After a reset the first composition uses
      // ccDstPixMap2, the next ccDstPixMap1, and so on.
      iDstPixMap = bToggle ? ccDstPixMap1 : ccDstPixMap2;
      rDstPixMap = bToggle ? ccDstPixMap2 : ccDstPixMap1;
      bToggle = !bToggle;
    }
    collected = 0;
    for (CCWindow* w = masterLinkedList; w != nullptr; w = w->next) {
      if (!w->windowVisible) continue;
      if (collected == MAX_WINDOW) {
        std::printf("CCGfx(hMDL): count(%d) is exceeding MAX_WINDOW(%d)", MAX_WINDOW, MAX_WINDOW);
        result = illegalOperationError;
        break;
      }
      winInDescPrioOrder[collected++] = w;
    }
    if (result == noError) {
      // Exchange sort; windows of equal priority are not swapped and keep their list order, so the
      // earlier one is drawn later and lies on top. Writing k + 1 < collected avoids an unsigned
      // wrap when no window is visible.
      for (uint32_t pass = 0; pass < collected + 1; ++pass)
        for (uint32_t k = 0; k + 1 < collected; ++k)
          if (winInDescPrioOrder[k + 1]->priority < winInDescPrioOrder[k]->priority) {
            CCWindow* t = winInDescPrioOrder[k];
            winInDescPrioOrder[k] = winInDescPrioOrder[k + 1];
            winInDescPrioOrder[k + 1] = t;
          }
      if (DebugCC)
        for (uint32_t k = 0; k < collected; ++k)
          std::printf("After sort winID %d prio %d\n", winInDescPrioOrder[k]->windowID,
                      winInDescPrioOrder[k]->priority);
      result = handleBlendWindows(service, iDstPixMap);
    }
    collected = 0;
    // Undoes the buffer flip after a failed composition, so that iDstPixMap again names the pixmap
    // on display, the one handleUpdateDisplay(false) has to remove.
    if (result >= generalError && !bAribInitialize) {
      QVPixMap* t = iDstPixMap;
      iDstPixMap = rDstPixMap;
      rDstPixMap = t;
      bToggle = !bToggle;
    }
  } while (false);
  CCUnlock();
  return static_cast<ErrCode>(result);
}

// Shows or hides the composed plane. It takes no lock itself, which lets handleMakeDisplayList
// call it while holding masterSema4.
ErrCode handleUpdateDisplay(bool show) {
  if (bAribInitialize) {
    if (show) {
      if (iDstPixMap == nullptr) return illegalOperationError;
      if (pixmapInserted) {
        // Once the plane is set, the composer only needs to be told that its contents changed.
        ARIB5Plane_RectModified(QVPixMapRect(iDstPixMap), CCLevel);
      } else {
        ARIB5Plane_SetPlane(CCLevel, ccDstPixMap1, QVPixMapRect(iDstPixMap), 1);
        pixmapInserted = true;
      }
      return noError;
    }
    // Hiding makes the area transparent and keeps the pixmap, so the next show sets the plane
    // again.
    if (iDstPixMap != nullptr) ARIB5Plane_RectTransparent(QVPixMapRect(iDstPixMap), CCLevel);
    pixmapInserted = false;
    return noError;
  }
  if (show) {
    if (iDstPixMap == nullptr) return illegalOperationError;
    ErrCode r = pixmapInserted
                    ? QVGDL_replacePixMapExtended(iDstPixMap, gDisplayUnit, DscaleX, DscaleY, 0, 0, 128, 0, 1,
                                                  CCLevel, rDstPixMap)
                    : QVGDL_insertPixMapExtended(iDstPixMap, gDisplayUnit, DscaleX, DscaleY, 0, 0, 128, 0, 1,
                                                 CCLevel);
    // On failure pixmapInserted keeps its value, so the next attempt makes the same choice between
    // insert and replace.
    if (r >= generalError) {
      std::printf("\nhandleUpdateDisplay: insert/replace returns error %s", ErrorString(r));
      return r;
    }
    pixmapInserted = true;
    return noError;
  }
  if (pixmapInserted && iDstPixMap != nullptr) QVGDL_deletePixMapExtended(iDstPixMap, gDisplayUnit, 1);
  pixmapInserted = false;
  return noError;
}

// Handles one request at a time until it is told to end or the receive fails; both ways out run
// the same ending below the loop.
void GraphicsTask(uintptr_t argument) {
  (void)argument;
  bool running = true;
  while (running) {
    CCDisplayRequest req{};
    uint32_t got = 0;
    uint32_t r = OS_ReceiveKernelMessage(displayQ, &req, sizeof req, &got);
    if (r != 0) {
      std::printf("\nGraphicsTask : OS_ReceiveMessage returned %s", ErrorString(r));
      break;
    }
    if (req.event == updateDisplay || req.event == clearAndUpdateDisplay) {
      if (req.event == clearAndUpdateDisplay) ClearPlanes();
      ErrCode mr = handleMakeDisplayList(req.service);
      ErrCode ur;
      if (mr < generalError) {
        ur = handleUpdateDisplay(true);
        // If the show fails, the fade is not released and goes on when its bounded wait runs out.
        if (ur < generalError) ReleaseFade();
      } else {
        // A failed composition hides the plane rather than leaving old captions up, and a waiting
        // fade is still released.
        ur = handleUpdateDisplay(false);
        ReleaseFade();
      }
      if (ur >= generalError) LogUpdateError(ur);
    } else if (req.event == CCReinitialize) {
      ClearPlanes();
      ErrCode ur = handleUpdateDisplay(false);
      if (ur >= generalError) LogUpdateError(ur);
      // Requests posted before the re-initialisation are dropped, but not
      // an order to end that overtook it.
      CCDisplayRequest drop;
      // Empties the queue without blocking. If an end order is found among the dropped requests,
      // the re-initialisation is still completed and answered before the loop stops.
      while (OS_ReceiveKernelMessage_NoWait(displayQ, &drop, sizeof drop, &got) == 0)
        if (drop.event == CCTaskDelete) running = false;
      CCLock();
      activeWindow = nullptr;
      CCUnlock();
      CCMsg done{};
      done.mainEvent = CCReinitDone;
      done.serviceType = req.service;
      if (CCSendUrgentMessage(&done) >= generalError)
        std::printf("\n CCGT: OS_SendUrgentMessage returned queueFullError");
      // The end order was consumed by the drain, so its own branch will not run to release the
      // fade.
      if (!running) ReleaseFade();
    } else if (req.event == CCTaskDelete) {
      ReleaseFade();
      running = false;
    }
  }
  // Given before the claim below, as StopDisplayTask relies on that order when it deletes the
  // semaphore.
  if (CCGraphicsKillSemaphore != 0) OS_GiveSemaphore(CCGraphicsKillSemaphore);
  if (CCGraphicsTaskClaimRemoval()) OS_SelfDeleteTask();
}

// The exchange returns the earlier value, so only the first caller after CCGraphicsTaskArmRemoval
// gets true.
bool CCGraphicsTaskClaimRemoval(void) { return !displayTaskRemoved.exchange(true); }
void CCGraphicsTaskArmRemoval(void) { displayTaskRemoved = false; }

}  // extern "C"
