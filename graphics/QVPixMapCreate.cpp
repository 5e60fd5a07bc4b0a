#include "QVPixMapCreate.h"

#include <cstdio>
#include <cstdlib>

#include "QVBlt.h"
#include "QVClut.h"
#include "memory_library.h"
#include "os_task.h"
#include "trace.h"

extern "C" {
uint8_t QV3xxRestarting = 0;
}

namespace {

constexpr uint8_t kDevice = kQVPixMapInDeviceMemory | kQVPixMapInAuxDeviceMemory;
constexpr uint32_t kPixelMask = 0x88001u;
constexpr uint32_t kTopMask = 0x21u;

uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool IsLgm(uint8_t fmt) {
  const uint32_t code = fmt & QV_FORMAT_CODE_MASK;
  return code >= ARGB_LGM1 && code <= AYCbCr_LGM2;
}

void* DeviceBuffer(const QVPixMap* record, uint32_t size, uint8_t flags, const char* tagFormat, int tagArg) {
  char part[108] = "";
  if (tagFormat != nullptr) std::snprintf(part, sizeof part, tagFormat, tagArg);
  char tag[128];
  std::snprintf(tag, sizeof tag, "pixmap @0x%08X: %s", Low(record), part);
  const bool top = (flags & kQVPixMapAllocFromTop) != 0;
  const uint32_t unit = (flags & kQVPixMapInAuxDeviceMemory) ? displayUnit_aux : displayUnit_main;
  return xGetQVPhysMemory(size, top ? 1 : 0, unit, top ? kTopMask : kPixelMask, "%s", tag);
}

// Fills every word of the pixmap; an LGM pixmap is filled as RGB32 rows of
// its whole pitch, the words beyond the picture included.
void Clear(QVPixMap* p, uint32_t colour) {
  const uint8_t fmt = p->fmt;
  const int32_t w = p->w;
  if (IsLgm(fmt)) {
    p->fmt = RGB32;
    p->w = static_cast<int32_t>(p->pitch);
  }
  if (QVBLTFill(colour, QV_ROP_COPY, 1, p, QVPixMapRect(p), 3)) WaitForQVBLTDone();
  p->fmt = fmt;
  p->w = w;
}

}  // namespace

extern "C" {

ErrCode CreateQVPixMap(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t fmt, const uint32_t* clutColours,
                       uint8_t clear, uint32_t clearColour, uint8_t flags, QVPixMap** pixmap, const char* tagFormat,
                       int tagArg) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "CreateQVPixMap(%d,%d,%d,%d,0x%02X,0x%08X,%s,0x%08X,0x%02X,0x%08X)", x, y, w,
             h, fmt, Low(clutColours), clear ? "TRUE" : "FALSE", clearColour, flags, Low(pixmap));
  *pixmap = nullptr;
  ErrCode result = noError;
  auto* p = static_cast<QVPixMap*>(OS_GraphicsCalloc(1, sizeof(QVPixMap)));
  if (p == nullptr) {
    result = outOfCPUMemoryError;
  } else {
    p->x = x, p->y = y, p->w = w, p->h = h;
    p->fmt = fmt;
    const int32_t size = QVGDLEBufferSize(p);
    void* buffer = nullptr;
    // A size that is not positive (an empty or negative rectangle) gets no buffer.
    if (size > 0) {
      buffer = (flags & kDevice) ? DeviceBuffer(p, static_cast<uint32_t>(size), flags, tagFormat, tagArg)
                                 : std::malloc(static_cast<size_t>(size));
    }
    if (buffer == nullptr) {
      OS_GraphicsFree(p);
      p = nullptr;
      result = outOfQVPhysMemoryError;
    } else {
      p->baseAddr = buffer;
      p->baseAddr2 = nullptr;
      // A table that cannot be had leaves the pixmap without one.
      if (QVClutSize(fmt) != 0) (void)CreateQVClut(p, clutColours, flags);
      p->ext = nullptr;
      if (clear) Clear(p, clearColour);
      *pixmap = p;
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "CreateQVPixMap", "0x%08X %s", Low(p), ErrorString(result));
  return result;
}

void FreeQVPixMap(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "FreeQVPixMap(0x%08X)", Low(pixmap));
  if (pixmap != nullptr) {
    if (AddressIsInQVPhysMemory(pixmap->baseAddr, 0, nullptr)) {
      if (!QV3xxRestarting) {
        FreeQVPhysMemory(pixmap->baseAddr);
        FreeQVPhysMemory(pixmap->baseAddr2);
        if (pixmap->clut != nullptr) {
          if (AddressIsInQVPhysMemory(pixmap->clut, 0, nullptr))
            FreeQVPhysMemory(reinterpret_cast<uint8_t*>(pixmap->clut) - QV_CLUT_DEVICE_HEADER_BYTES);
          else
            OS_Free(&pixmap->clut);
        }
      }
      OS_Free(&pixmap->ext);
    } else {
      OS_Free(&pixmap->baseAddr);
      OS_Free(&pixmap->clut);
    }
    OS_GraphicsFree(pixmap);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "FreeQVPixMap", "void");
}

}  // extern "C"
