// Colour look-up tables of indexed pixmaps, kept twice (RGB32 and BT.601
// AYCbCr, optionally premultiplied) with a flags record and a CRC-32 of the
// AYCbCr half, and the single-colour conversions between RGB and YCbCr.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

// Words N to N + 3 of a CLUT of N entries.
struct ClutFlags {
  uint32_t flags;                 // the pixmap's creation flags
  uint32_t opflags;               // 0 at creation; not used by the library
  uint32_t mark;                  // the bytes "buuQ" in memory order
  uint32_t AYCbCrClutCRC32Value;  // CRC-32 of the AYCbCr half
};
typedef ClutFlags tagClutFlags;
static_assert(sizeof(ClutFlags) == 16, "the flags record is four words of the table");

#define QV_CLUT_MARK "buuQ"
// A device-memory CLUT lies this far into its block.
#define QV_CLUT_DEVICE_HEADER_BYTES 24u

ErrCode CreateQVClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags);
void FreeQVClut(QVPixMap* pixmap);
ErrCode ResetQVClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags);
ErrCode SetQVClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags, uint32_t first, uint32_t last);
ErrCode SetQVPremultClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags, uint32_t first,
                         uint32_t last);
ErrCode GetQVClut(QVPixMap* pixmap, uint32_t* destination, uint32_t flags, uint32_t first, uint32_t last,
                  uint32_t* flagsCopy);
ErrCode ConvertClutToAYCbCr(QVPixMap* pixmap, uint32_t first, uint32_t last);
ErrCode ConvertClutToRGB32(QVPixMap* pixmap, uint32_t first, uint32_t last);
ErrCode ConvertAYCbCrClutToPremultiplied(QVPixMap* pixmap, uint32_t first, uint32_t last);
uint32_t* GetAYCbCrClutAddr(QVPixMap* pixmap);
uint32_t GetAYCbCrClutCRC(QVPixMap* pixmap);
uint32_t GetQVClutFlag(QVPixMap* pixmap);
ErrCode GetQVClutStatus(QVPixMap* pixmap, uint8_t* inDeviceMemory, uint8_t* premultiplied);
ErrCode repairTexWarpClut(QVPixMap* pixmap, uint32_t ignored, uint8_t skip);

uint32_t RGBtoCbYCrY(uint32_t red, uint32_t green, uint32_t blue);
uint32_t CbYCrYtoRGB(uint32_t cbycry, uint8_t second);
uint32_t AYCbCrtoRGB(uint32_t aycbcr);

}  // extern "C"
