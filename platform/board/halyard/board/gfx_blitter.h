// Groups 1, 4 and 5 of the graphics driver "/dev/QVGFX": the graphics
// display list, the cursor and limits, and the blitter. Shared by the
// library and the simulated driver. Pixmap, rectangle and other address
// fields are pointer-sized on the host; the board's offsets are checked on
// a 32-bit build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "halyard/board/types.h"

extern "C" {

enum QVGfxBlitterRequest : uint32_t {
  QVGFX_GDL_INSERT = 0x10000,
  QVGFX_GDL_DELETE = 0x10001,
  QVGFX_GDL_INSERT_EXT = 0x10002,
  QVGFX_GDL_DELETE_EXT = 0x10003,
  QVGFX_GDL_REPLACE_EXT = 0x10004,
  QVGFX_GDL_CHANGE_ALPHA = 0x10006,
  QVGFX_CURSOR_POSITION = 0x40000,
  QVGFX_CURSOR_SHOW = 0x40001,
  QVGFX_MIN_GRAPHICS_HEIGHT = 0x40002,
  QVGFX_CURSOR_SHAPE = 0x40003,
  QVGFX_BLT_VARIABLES = 0x4000A,
  QVGFX_SET_MAX_GDL_BUFFER = 0x4000B,
  QVGFX_GET_MAX_GDL_BUFFER = 0x4000C,
  QVGFX_BLT = 0x50000,
  QVGFX_BLT_FILL = 0x50001,
  QVGFX_ALPHA_BLT = 0x50002,
  QVGFX_BLT_WAIT = 0x50003,
  QVGFX_MASK_BLT3 = 0x50004,
  QVGFX_ALPHA_BLT_FILL = 0x50005,
  QVGFX_BLT_BATCH_START = 0x50006,
  QVGFX_BLT_BATCH_END = 0x50007,
};

// The pixmap record as the driver reads it; the library's own record has
// the same layout (checked where the library issues the requests).
struct QVGfxPixMap {
  int32_t x, y, w, h;
  uint32_t pitch;  // 32-bit words
  uint8_t fmt;     // code in bits 0-6, bit 7 premultiplied
  uint8_t psize;   // bits per pixel
  halyard::board::Addr baseAddr, baseAddr2, clut, ext;
};
struct QVGfxRect { int32_t x, y, w, h; };

struct QVGDL_insertPixMap_t {
  halyard::board::Addr pixmap;
  uint32_t word1, word2;
  uint32_t result;
};
struct QVGDL_deletePixMap_t {
  halyard::board::Addr pixmap;
  uint32_t result;
};
// The part of the extended records after the pixmap.
struct QVGDL_entryArgs_t {
  uint32_t displayUnit, hScale, vScale, word5, word6, alpha, word8;
  uint8_t flag;
  uint8_t pad[3];
  uint32_t level;
};
struct QVGDL_insertPixMapExtended_t {
  halyard::board::Addr pixmap;
  QVGDL_entryArgs_t args;
  uint32_t result;
};
struct QVGDL_deletePixMapExtended_t {
  halyard::board::Addr pixmap;
  uint32_t displayUnit;
  uint8_t flag;
  uint8_t pad[3];
  uint32_t result;
};
struct QVGDL_replacePixMapExtended_t {
  halyard::board::Addr newPixmap;
  QVGDL_entryArgs_t args;
  halyard::board::Addr oldPixmap;
  uint32_t result;
};
struct QVGDL_changeAlpha_t { uint32_t alpha; };

struct QVCursorPosition_t { int32_t x, y; };
struct QVCursorShow_t { uint8_t show; uint8_t pad[3]; };
struct QVMinimumGraphicsHeight_t { uint32_t height; };
struct QVCursorShape_t { uint32_t word0, word1, word2; };
// Offsets into the reserved window, two sizes, and the status.
struct QVBltVariables_t { uint32_t buffer[3]; uint32_t word[2]; uint32_t status; };
struct QVSetMaxGDLBufferSize_t { uint32_t size, result; };
struct QVGetMaxGDLBufferSize_t { uint32_t first, second; };

struct QVBLT_t {
  halyard::board::Addr source, destination, sourceRect, destinationRect;
  uint8_t result;
  uint8_t pad[3];
};
struct QVBLTFill_t {
  uint32_t colour;
  uint8_t rop;
  uint8_t pad[3];
  uint32_t word2;
  halyard::board::Addr pixmap, rect;
  uint32_t word5;
  uint8_t result;
  uint8_t pad2[3];
};
// Words 0 to 3: source pixmap, destination pixmap, source and destination
// rectangles; the alpha byte scales the source (255 keeps it).
struct QVAlphaBLT_t {
  halyard::board::Addr source, destination, sourceRect, destinationRect;
  uint32_t word4, word5, word6, word7;
  uint8_t flag, alpha;
  uint8_t pad[2];
  uint32_t word8;
  uint8_t result;
  uint8_t pad2[3];
};
struct QVMaskBLT3_t {
  halyard::board::Addr words[6];
  uint8_t byte6;
  uint8_t pad[3];
  uint32_t word7;
  uint8_t result;
  uint8_t pad2[3];
};
struct QVAlphaBLTFill_t {
  halyard::board::Addr words[7];
  uint8_t byte7, byte8;
  uint8_t pad[2];
  uint32_t word9;
  uint8_t result;
  uint8_t pad2[3];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVGfxPixMap) == 40 && offsetof(QVGfxPixMap, baseAddr) == 24);
static_assert(offsetof(QVGDL_insertPixMap_t, result) == 12);
static_assert(offsetof(QVGDL_deletePixMap_t, result) == 4);
static_assert(offsetof(QVGDL_insertPixMapExtended_t, args.flag) == 32 &&
              offsetof(QVGDL_insertPixMapExtended_t, args.level) == 36 &&
              offsetof(QVGDL_insertPixMapExtended_t, result) == 40);
static_assert(offsetof(QVGDL_deletePixMapExtended_t, flag) == 8 &&
              offsetof(QVGDL_deletePixMapExtended_t, result) == 12);
static_assert(offsetof(QVGDL_replacePixMapExtended_t, oldPixmap) == 40 &&
              offsetof(QVGDL_replacePixMapExtended_t, result) == 44);
static_assert(offsetof(QVBltVariables_t, status) == 20);
static_assert(offsetof(QVBLT_t, result) == 16);
static_assert(offsetof(QVBLTFill_t, rop) == 4 && offsetof(QVBLTFill_t, pixmap) == 12 &&
              offsetof(QVBLTFill_t, rect) == 16 && offsetof(QVBLTFill_t, word5) == 20 &&
              offsetof(QVBLTFill_t, result) == 24);
static_assert(offsetof(QVAlphaBLT_t, flag) == 32 && offsetof(QVAlphaBLT_t, alpha) == 33 &&
              offsetof(QVAlphaBLT_t, word8) == 36 && offsetof(QVAlphaBLT_t, result) == 40);
static_assert(offsetof(QVMaskBLT3_t, byte6) == 24 && offsetof(QVMaskBLT3_t, word7) == 28 &&
              offsetof(QVMaskBLT3_t, result) == 32);
static_assert(offsetof(QVAlphaBLTFill_t, byte7) == 28 && offsetof(QVAlphaBLTFill_t, byte8) == 29 &&
              offsetof(QVAlphaBLTFill_t, word9) == 32 && offsetof(QVAlphaBLTFill_t, result) == 36);
#endif

}  // extern "C"

namespace halyard::board::gfx {

// Entries a display unit's list holds.
inline constexpr int kMaxDisplayListEntries = 32;
// The display units with a list: main (0) and aux (1).
inline constexpr std::uint32_t kDisplayListUnits = 2;
// What GetMinimumGraphicsHeight reports: one row per field.
inline constexpr std::uint32_t kMinimumGraphicsHeight = 2;
inline constexpr std::uint32_t kDefaultMaxGDLBufferSize = 0x00400000;

// One pixmap on a display list as the driver composes it: the record's
// address and what the record held when it was listed.
struct DisplayListEntry {
  Addr pixmap;
  bool extended;  // listed by an extended request
  std::uint32_t hScale, vScale, word5, word6, alpha, word8, level;
  std::uint8_t flag;
  std::int32_t x, y, w, h;
  std::uint8_t fmt;
  std::uint32_t bufferOffset;  // in device memory
  std::uint32_t pitch;         // 32-bit words
  std::uint8_t psize;
  bool hasClut;                // a colour table in device memory
  std::uint32_t clutOffset;    // its RGB32 half, in device memory
  std::uint32_t holder;        // the process that listed it
};

struct CursorState {
  std::int32_t x, y;
  bool shown;
  std::uint32_t shape[3];
};

struct BlitterCounters {
  std::uint64_t accepted, refused, finished, waits;
  std::uint32_t batchDepth;
  std::uint32_t globalAlpha;
};

// Board-side views for tests and qvboard; empty / false when no board.
// Entries of a unit's list from the bottom level up.
std::vector<DisplayListEntry> DisplayList(std::uint32_t unit);
bool Cursor(CursorState* out);
bool Blitter(BlitterCounters* out);
// What GetBltVariables reports from now on.
bool SetBltVariables(const QVBltVariables_t& values);

}  // namespace halyard::board::gfx
