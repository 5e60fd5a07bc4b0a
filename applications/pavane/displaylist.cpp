/*
 * Puts lists of pixmaps on the screen, at most one list at a time. The first install after an
 * uninstall inserts the entries; later installs replace what is shown, pixmap by pixmap, so a
 * caller can alternate two lists without taking the picture down. The mutex made with the first
 * list covers install and uninstall, while the busy flag marks the list on screen.
 */
#include "displaylist.h"

#include <cstdlib>

#include "QVDisplayList.h"
#include "menus.h"
#include "video.h"
#include "os_kernel.h"

extern "C" {
DL* dlInstalled = nullptr;
// 0 while the next compile inserts, 1 once a compile has run and further ones may only replace.
// DLCreate and DLUninstall set it back to 0.
uint32_t dlinitial = 0;
}

namespace {

OS_SEMAPHORE_ID dlSema4 = 0;

// The condition describes the failure, not the expectation: the text is reported when it is true.
#define DL_ASSERT(cond, text) \
  do {                        \
    if (cond) AssertPrint("dl", __LINE__, text); \
  } while (0)

bool Misaligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % sizeof(uint32_t) != 0; }

// The graphics display list takes the clip region as a word; regions live
// in the reserved window, below 4 GiB.
uint32_t RegionWord(const QVRegion* r) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r)); }

}  // namespace

extern "C" {

DL* DLCreate(int32_t size) {
  // Made together with the first list, so a list must have been created before DLInstall or
  // DLUninstall is called.
  if (dlSema4 == 0) dlSema4 = OS_CreateMutexSemaphore("RvpDlSem");
  DL_ASSERT(size <= 0, "size < 0");
  auto* dl = static_cast<DL*>(std::calloc(1, sizeof(DL)));
  DL_ASSERT(dl == nullptr, "dl = (DL *)0");
  DL_ASSERT(Misaligned(dl), "(((UINT32)dl) % sizeof(UINT32)) != 0");
  dl->dlList = static_cast<DLE*>(std::calloc(static_cast<size_t>(size), sizeof(DLE)));
  DL_ASSERT(dl->dlList == nullptr, "dl->dlList = (DLE *)0");
  dl->dlMagic = DL_MAGIC;
  dl->dlSize = size;
  dl->dlBusy = 0;
  for (int32_t i = 0; i < size; ++i) {
    DLE& e = dl->dlList[i];
    e.pixmap = nullptr;
    e.installedPixmap = nullptr;
    e.clipRegion = nullptr;
    e.hidden = 0;
    e.inserted = 0;
  }
  dlinitial = 0;
  return dl;
}

// Expects a list that is no longer installed. Pixmaps and clip regions of the entries are not
// released here, and the caller's own pointer keeps its old value.
int DLDestroy(DL* dl) {
  DL_ASSERT(dl == nullptr, "dl = (DL *)0");
  DL_ASSERT(Misaligned(dl), "(((UINT32)dl) % sizeof(UINT32)) != 0");
  DL_ASSERT(dl->dlMagic != DL_MAGIC, "dl->dlMagic != DL_MAGIC");
  DL_ASSERT(dl->dlSize <= 0, "dl->dlSize < 0");
  DL_ASSERT(dl->dlBusy != 0, "(dl->dlBusy)");
  dl->dlMagic = DL_DEAD;
  OS_Free(&dl->dlList);
  OS_Free(&dl);
  return 0;
}

void DLCopy(DL* dlTarget, DL* dlSource) {
  DL_ASSERT(dlTarget == nullptr, "dlTarget = (DL *)0");
  DL_ASSERT(Misaligned(dlTarget), "(((UINT32)dlTarget) % sizeof(UINT32)) != 0");
  DL_ASSERT(dlTarget->dlMagic != DL_MAGIC, "dlTarget->dlMagic != DL_MAGIC");
  DL_ASSERT(dlTarget->dlSize <= 0, "dlTarget->dlSize < 0");
  DL_ASSERT(dlTarget->dlBusy != 0, "(dlTarget->dlBusy)");
  DL_ASSERT(dlSource == nullptr, "dlSource = (DL *)0");
  DL_ASSERT(Misaligned(dlSource), "(((UINT32)dlSource) % sizeof(UINT32)) != 0");
  DL_ASSERT(dlSource->dlSize <= 0, "dlSource->dlSize < 0");
  DL_ASSERT(dlSource->dlBusy != 0, "(dlSource->dlBusy)");
  DL_ASSERT(dlSource->dlMagic != DL_MAGIC, "dlSource->dlMagic != DL_MAGIC");
  DL_ASSERT(dlTarget->dlSize != dlSource->dlSize, "dlTarget->dlSize != dlSource->dlSize");
  // Copies pointers and inserted flags as they are, so both lists then refer to the same pixmaps.
  // The target's own size, magic and busy flag stay.
  for (int32_t i = 0; i < dlSource->dlSize; ++i) dlTarget->dlList[i] = dlSource->dlList[i];
}

// An entry that was not inserted by the first compile stays off the screen until an uninstall
// resets dlinitial: later compiles neither insert it nor replace anything for it.
ErrCode DLEInsertReplace(DLE* e) {
  if (e->hidden) return noError;
  if (dlinitial != 0 && e->installedPixmap != nullptr) {
    if (!e->inserted) return noError;
    return QVGDL_replacePixMapExtended(e->pixmap, 0, e->hFactor, e->vFactor, 0, 0, e->globalAlpha,
                                       RegionWord(e->clipRegion), 0, e->depth, e->installedPixmap);
  }
  if (e->inserted || dlinitial != 0) return noError;
  ErrCode r = QVGDL_insertPixMapExtended(e->pixmap, 0, e->hFactor, e->vFactor, 0, 0, e->globalAlpha,
                                         RegionWord(e->clipRegion), 0, e->depth);
  e->inserted = 1;  // also after a failed insert, so that uninstall tries the delete
  return r;
}

void DLCompile(DL* dl) {
  DL_ASSERT(dl == nullptr, "dl != (DL *)0");
  DL_ASSERT(Misaligned(dl), "(((UINT32)dl) % sizeof(UINT32)) != 0");
  DL_ASSERT(dl->dlSize <= 0, "dl->dlSize < 0");
  DL_ASSERT(dl->dlMagic != DL_MAGIC, "dl->dlMagic != DL_MAGIC");
  DL_ASSERT(dl->dlBusy != 0, "(dl->dlBusy)");
  for (int32_t i = 0; i < dl->dlSize; ++i) {
    DLE* e = &dl->dlList[i];
    if (e->pixmap != nullptr || e->installedPixmap != nullptr) DLEInsertReplace(e);
  }
  // Set after the loop, since the entries above must all see the same mode.
  dlinitial = 1;
}

int DLInstall(DL* dl) {
  DL_ASSERT(dlSema4 == 0, "dlSema4=0");
  DL_ASSERT(dl == nullptr, "dl = (DL *)0");
  DL_ASSERT(Misaligned(dl), "(((UINT32)dl) % sizeof(UINT32)) != 0");
  DL_ASSERT(dl->dlMagic != DL_MAGIC, "dl->dlMagic != DL_MAGIC");
  DL_ASSERT(dl->dlSize <= 0, "dl->dlSize < 0");
  DL_ASSERT(dl->dlBusy != 0, "(dl->dlBusy)");
  OS_TakeSemaphore(dlSema4);
  // Comes before the busy flag is set, because DLCompile expects a list that is not busy.
  DLCompile(dl);
  // Clearing the old flag before setting the new one also works when the same list is installed
  // again, which ends up busy.
  if (dlInstalled != nullptr) dlInstalled->dlBusy = 0;
  dl->dlBusy = 1;
  dlInstalled = dl;
  return OS_GiveSemaphore(dlSema4);
}

int DLUninstall(DL* dl) {
  DL_ASSERT(dlSema4 == 0, "dlSema4=0");
  if (dl != nullptr) {
    DL_ASSERT(Misaligned(dl), "(((UINT32)dl) % sizeof(UINT32)) != 0");
    DL_ASSERT(dl->dlMagic != DL_MAGIC, "dl->dlMagic != DL_MAGIC");
    DL_ASSERT(dl->dlSize <= 0, "dl->dlSize < 0");
  }
  OS_TakeSemaphore(dlSema4);
  DL* installed = dlInstalled;
  // A list that is not the installed one is left alone; null stands for whichever is installed.
  if (installed != nullptr && (dl == nullptr || dl == installed)) {
    DL_ASSERT(installed->dlBusy == 0, "dl->dlBusy=0");
    for (int32_t i = 0; i < installed->dlSize; ++i) {
      DLE* e = &installed->dlList[i];
      // Deletes only what was inserted. Clearing the flag and the installed pixmap below lets the
      // next install insert the entry afresh.
      if (e->pixmap != nullptr && !e->hidden && e->inserted) QVGDL_deletePixMapExtended(e->pixmap, 0, 0);
      if (e->clipRegion != nullptr) DeleteQVRegion(&e->clipRegion);
      e->installedPixmap = nullptr;
      e->inserted = 0;
    }
    installed->dlBusy = 0;
    dlInstalled = nullptr;
  }
  dlinitial = 0;
  return OS_GiveSemaphore(dlSema4);
}

// Shifts the menu by a margin that depends on output width and aspect ratio, for the length of the
// install only. At 1920 on a wide display, x 10 becomes 260 and then 10 again, so repeated calls
// do not add up.
void InsertMenuPixMaps(void) {
  DLE* e = &dlMainMenu->dlList[0];
  const int32_t x = e->pixmap->x, y = e->pixmap->y;
  DetailedVideoTiming* timing = nullptr;
  QVVideoDisplay* display = nullptr;
  GetAuxTimingAndDisplayInfo(nullptr, &timing, &display);
  const int width = timing != nullptr ? timing->horizontalActivePixels : 0;
  const bool wide = display != nullptr && display->aspectRatio > 1.7f;
  int dx = 40, dy = 10;
  if (width >= 1920) {
    dx = wide ? 250 : 130, dy = wide ? 120 : 80;
  } else if (width >= 1280) {
    dx = wide ? 150 : 100, dy = 60;
  }
  e->pixmap->x = x + dx;
  e->pixmap->y = y + dy;
  // If the menu is already up, the pixmap replaces itself at the shifted position.
  e->installedPixmap = e->pixmap;
  // The menu list may still be the installed one, and DLInstall expects a list that is not busy.
  dlMainMenu->dlBusy = 0;
  DLInstall(dlMainMenu);
  e->pixmap->x = x;
  e->pixmap->y = y;
}

}  // extern "C"
