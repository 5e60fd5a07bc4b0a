// Group 3 of the graphics driver "/dev/QVGFX": the texture and blend
// engine's queue requests. Shared by the library and the simulated driver.
// Host layout: field order as on the board; pixmap fields are pointers
// (pointer-sized on the host), so records that carry one are larger here.
#pragma once

#include <cstdint>
#include <string>

#include "halyard/board/types.h"

extern "C" {

enum QVGfxTexRequest : uint32_t {
  QVGFX_TEX_INIT = 0x30000,
  QVGFX_TEX_RESERVE = 0x30001,
  QVGFX_TEX_CREATE_ENTRY = 0x30002,
  QVGFX_TEX_SET_MASTER_CTRL = 0x30003,
  QVGFX_TEX_GET_MASTER_CTRL = 0x30004,
  QVGFX_TEX_SET_BUF_PARAMS = 0x30005,
  QVGFX_TEX_GET_BUF_PARAMS = 0x30006,
  QVGFX_TEX_SET_FILL_PARAMS = 0x30007,
  QVGFX_TEX_GET_FILL_PARAMS = 0x30008,
  QVGFX_TEX_DISABLE_CHANNEL = 0x30009,
  QVGFX_TEX_SET_WARP_PARAMS = 0x3000A,
  QVGFX_TEX_GET_WARP_PARAMS = 0x3000B,
  QVGFX_TEX_LINK = 0x3000C,
  QVGFX_TEX_GET_NEXT = 0x3000D,
  QVGFX_TEX_DELETE = 0x3000E,
  QVGFX_TEX_START_SYNCH = 0x3000F,
  QVGFX_TEX_START_ASYNCH = 0x30010,
  QVGFX_TEX_TERMINATE = 0x30011,
  QVGFX_TEX_BLT = 0x30012,
  QVGFX_TEX_BLEND = 0x30013,
  QVGFX_TEX_FILL = 0x30014,
  QVGFX_TEX_ALLOC_TEMP = 0x30015,
  QVGFX_TEX_FREE_TEMP = 0x30016,
  QVGFX_TEX_SET_MAX_TIME = 0x30017,
  QVGFX_TEX_GET_MAX_TIME = 0x30018,
  QVGFX_TEX_CLUT_STRATEGY = 0x30019,
  QVGFX_TEX_PRINT_Q = 0x3001A,
};

struct TexResultRec { uint32_t result; };
struct TexTwoWordsRec { uint32_t w0, w1, result; };  // reserve, disable channel, set max time
struct TexCreateEntryRec { uint32_t w0, entry, result; };
struct TexMasterCtrlRec { uint32_t w0; uint8_t flags[8]; uint32_t w12, result; };
struct TexSetBufParamsRec {
  uint32_t w0, w4;
  halyard::board::Addr pixmap;
  uint32_t w12, w16;
  uint8_t b20, b21;
  uint32_t w24;
  uint8_t b28[7];
  uint32_t result;
};
struct TexGetBufParamsRec {
  uint32_t w0, w4;
  uint32_t buffer;  // device memory offset of the channel's buffer
  uint32_t w12;
  uint8_t b16;
  uint32_t w20, w24, w28, w32;
  uint8_t b36[10];
  uint32_t w48, w52;
  uint8_t b56;
  uint32_t w60, w64, w68, w72, w76;
  uint32_t result;
};
static_assert(sizeof(TexGetBufParamsRec) == 84);
struct TexSetFillParamsRec { uint32_t w0, w4, w8; uint8_t b12[6]; uint32_t w20, result; };
struct TexGetFillParamsRec { uint32_t w0, w4, w8, w12, w16, w20; uint8_t b24[8]; uint32_t w32, result; };
struct TexSetWarpParamsRec { uint32_t w0, w4, unset8, w12; float f16, f20; uint8_t b24; uint32_t w28, w32, result; };
struct TexGetWarpParamsRec { uint32_t w0, w4; uint16_t h[5]; uint32_t result; };
struct TexLinkRec { uint32_t w0, w4; };
struct TexNextRec { uint32_t entry, next; };
struct TexWordRec { uint32_t w0; };  // delete, free temporary, print queue
struct TexStartSynchRec { uint32_t entry, w4, result; };
struct TexStartAsynchRec { uint32_t w0, queue, unset8, userParam; int32_t fifo; uint32_t result; };
struct TexBltRec {
  uint32_t w0, w4, w8;
  halyard::board::Addr source;
  uint32_t w16, w20;
  halyard::board::Addr destination;
  uint32_t w28[6];
  uint32_t result;
};
struct TexBlendRec {
  uint32_t w0, w4, w8;
  halyard::board::Addr p1;
  uint32_t w16, w20;
  halyard::board::Addr p2;
  uint32_t w28, w32;
  halyard::board::Addr p3;
  uint32_t w40, w44;
  halyard::board::Addr p4;
  uint32_t w52, w56;
  halyard::board::Addr destination;
  uint32_t w64;
  uint8_t b68, b69;
  uint32_t w72, w76, w80;
  uint32_t result;
};
struct TexFillRec {
  uint32_t w0, w4, w8;
  halyard::board::Addr destination;
  uint32_t w16[5];
  uint32_t result;
};
struct TexAllocTempRec { uint32_t w0; int32_t b4; uint32_t w8, w12, result; };
struct TexGetMaxTimeRec { uint32_t w0, time; };
struct TexClutStrategyRec { uint32_t w0; uint8_t strategy; };

}  // extern "C"

namespace halyard::board::tex {

// Board-side view for tests: what the engine holds.
struct EngineView {
  bool initialised = false;
  std::uint32_t entries = 0;         // queue entries in existence
  std::uint32_t runs = 0;            // queues run (synchronously or not)
  std::uint32_t blits = 0, blends = 0, fills = 0;
  std::uint32_t lastRequest = 0;     // request number of the last request
};
bool Engine(EngineView* out);

}  // namespace halyard::board::tex
