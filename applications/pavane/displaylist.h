// The player's display lists: small arrays of entries, each naming one
// pixmap with the attributes under which the graphics display list shows
// it. One list at a time is installed; installing puts its entries into the
// graphics display list, uninstalling takes them out again.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "QVRegion.h"

extern "C" {

#define DL_MAGIC 0x76C8292Au
#define DL_DEAD 0xFFFFFFFFu

struct DLE {
  uint32_t user;             // not interpreted here; copied with the entry
  QVPixMap* pixmap;          // 0: the entry is empty; x and y place it
  QVPixMap* installedPixmap; // what the graphics display list holds now
  QVRegion* clipRegion;      // deleted when the list is uninstalled
  int32_t width;
  int32_t height;
  uint32_t globalAlpha;
  uint32_t hFactor;
  uint32_t vFactor;
  uint32_t depth;
  uint8_t hidden;            // skipped by compile
  uint8_t inserted;          // the pixmap is in the graphics display list
};

struct DL {
  uint32_t dlMagic;
  DLE* dlList;
  int32_t dlSize;
  uint32_t dlBusy;           // 1 while this is the installed list
};

DL* DLCreate(int32_t size);
int DLDestroy(DL* dl);
void DLCopy(DL* dlTarget, DL* dlSource);
ErrCode DLEInsertReplace(DLE* entry);
void DLCompile(DL* dl);
int DLInstall(DL* dl);
int DLUninstall(DL* dl);  // 0: whichever list is installed
void InsertMenuPixMaps(void);

// The installed list (0 for none) and the compiled-once flag.
extern DL* dlInstalled;
extern uint32_t dlinitial;

}  // extern "C"
