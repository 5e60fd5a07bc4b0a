// The pixmap record and its pixel formats and creation flags: the record the
// library, its graphics and the drivers all name (the video driver fills one
// with a snapshot). What works on pixmaps is graphics' (QVPixMap.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_rect.h"

extern "C" {

// Frame description of pixmaps that hold decoded video; owned by the video
// side, never read here.
struct QVVideoExtension;

enum QV_PIXEL_FORMATS : uint32_t {
  RGB32 = 0,
  ALPHA8_RGB16 = 1,
  ALPHA8_RGB8 = 2,
  INDEX8_ALPHA8 = 3,
  RGB24 = 4,
  RGB16 = 5,
  RGB8 = 6,
  INDEX8 = 7,
  AYCbCr = 8,
  ALPHA4 = 9,
  YCbCr = 10,
  INDEX1 = 11,
  INDEX4 = 12,
  RGB12 = 13,
  RGB15 = 14,
  WRMASK = 15,
  YCbCr_PLANAR = 16,
  INDEX4Cursor = 28,
  QV2x_420 = 32,
  QV2x_420_AMR2 = 33,
  QV2x_420_AMR4 = 34,
  QV2x_422 = 36,
  QV3xx_420 = 40,
  QV3xx_422 = 41,
  ARGB_LGM1 = 42,
  AYCbCr_LGM1 = 43,
  ARGB_LGM2 = 44,
  AYCbCr_LGM2 = 45,
};

// Bit 7 of the format byte: the pixels carry premultiplied alpha.
#define QV_PREMULTIPLIED_FORMAT 0x80u
#define QV_FORMAT_CODE_MASK 0x7Fu

// Creation flags (one byte), also kept as the flags word of the CLUT.
enum QVPixMapFlags : uint8_t {
  kQVPixMapInDeviceMemory = 0x01,
  kQVPixMapInAuxDeviceMemory = 0x02,
  kQVPixMapAllocFromTop = 0x04,
  kQVClutColoursAreAYCbCr = 0x08,
  kQVClutKeepPremultiplied = 0x10,
};

struct QVPixMap {
  int32_t x;       // the first four fields are the pixmap's QV_RECT
  int32_t y;
  int32_t w;
  int32_t h;
  uint32_t pitch;  // row to row, in 32-bit words
  uint8_t fmt;     // code in bits 0-6, bit 7 premultiplied
  uint8_t psize;   // bits per pixel of the buffer layout
  void* baseAddr;
  void* baseAddr2;
  uint32_t* clut;
  QVVideoExtension* ext;
};
static_assert(offsetof(QVPixMap, x) == offsetof(QV_RECT, x) &&
                  offsetof(QVPixMap, y) == offsetof(QV_RECT, y) &&
                  offsetof(QVPixMap, w) == offsetof(QV_RECT, w) &&
                  offsetof(QVPixMap, h) == offsetof(QV_RECT, h),
              "a pixmap starts with its rectangle");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(QVPixMap, baseAddr) == 24 && sizeof(QVPixMap) == 40, "board layout");
#endif

}  // extern "C"
