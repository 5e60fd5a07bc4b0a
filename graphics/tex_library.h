// The texture and blend engine (TEX): one request on the graphics device
// node per function, with the CPU data cache written back for every pixmap
// the engine will touch, and an asynchronous run mode whose notifications
// reach the client's routine on a task of the library.
//
// Parameters follow the request records: a word or byte parameter for each
// in field, a pointer for each out field, in record order.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

struct TexAPIMasterCtrl {
  uint8_t horHaltGap;
  uint8_t verHaltGap;
  uint8_t clampLuma;
  uint8_t clampChroma;
  uint32_t thresholdPercentage;
};

// The client's routine of an asynchronous run: (userParam, address of the
// 4-byte notification word).
typedef void (*TexAsyncIsr)(uint32_t userParam, uint32_t* notification);

extern int GfxFd;  // the TEX requests' own descriptor of "/dev/QVGFX"

uint8_t IsValidTexGfxFormat(uint8_t fmt, uint8_t moreFormats);

ErrCode TEX_init(void);
ErrCode TEX_reserveTexTraqEntries(uint32_t w0, uint32_t w1);
ErrCode TEX_createTexTraqEntry(uint32_t w0, uint32_t* returnttqe);
ErrCode TEX_setMasterCtrl(uint32_t w0, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3, uint8_t f4, uint8_t f5,
                          uint8_t f6, uint8_t f7, uint32_t w12);
ErrCode TEX_getMasterCtrl(uint32_t w0, uint8_t* f0, uint8_t* f1, uint8_t* f2, uint8_t* f3, uint8_t* f4, uint8_t* f5,
                          uint8_t* f6, uint8_t* f7, uint32_t* w12);
ErrCode TEX_setBufParams(uint32_t w0, uint32_t w4, QVPixMap* pixmap, uint32_t w12, uint32_t w16, uint8_t b20,
                         uint8_t b21, uint32_t w24, uint8_t b28, uint8_t b29, uint8_t b30, uint8_t b31, uint8_t b32,
                         uint8_t b33, uint8_t b34);
// The first out value is the channel buffer's device memory offset; it is
// stored as this process's address of that buffer (qv_mem_offset + offset).
ErrCode TEX_getBufParams(uint32_t w0, uint32_t w4, uintptr_t* buffer, uint32_t* w12, uint8_t* b16, uint32_t* w20,
                         uint32_t* w24, uint32_t* w28, uint32_t* w32, uint8_t* b36, uint8_t* b37, uint8_t* b38,
                         uint8_t* b39, uint8_t* b40, uint8_t* b41, uint8_t* b42, uint8_t* b43, uint8_t* b44,
                         uint8_t* b45, uint32_t* w48, uint32_t* w52, uint8_t* b56, uint32_t* w60, uint32_t* w64,
                         uint32_t* w68, uint32_t* w72, uint32_t* w76);
ErrCode TEX_setFillParams(uint32_t w0, uint32_t w4, uint32_t w8, uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15,
                          uint8_t b16, uint8_t b17, uint32_t w20);
ErrCode TEX_getFillParams(uint32_t w0, uint32_t w4, uint32_t* w8, uint32_t* w12, uint32_t* w16, uint32_t* w20,
                          uint8_t* b24, uint8_t* b25, uint8_t* b26, uint8_t* b28, uint8_t* b27, uint8_t* b29,
                          uint8_t* b30, uint8_t* b31, uint32_t* w32);
ErrCode TEX_disableChannel(uint32_t w0, uint32_t w4);
// The third parameter does not reach the record (its word is not set).
ErrCode TEX_setWarpParams(uint32_t w0, uint32_t w4, uint32_t unused, uint32_t w12, float f16, float f20, uint8_t b24,
                          uint32_t w28, uint32_t w32);
ErrCode TEX_getWarpParams(uint32_t w0, uint32_t w4, uint16_t* h8, uint16_t* h10, uint16_t* h12, uint16_t* h14,
                          uint16_t* h16);
void TEX_linkTexTraqEntries(uint32_t w0, uint32_t w4);
uint32_t TEX_getNextTexTraqEntry(uint32_t entry);
void TEX_deleteTexTraq(uint32_t w0);
ErrCode TEX_startSynch(uint32_t entry, uint32_t w4);
ErrCode TEX_startAsynch(uint32_t w0, uint32_t queue, TexAsyncIsr isr, uint32_t userParam);
void TEX_terminate(void);
ErrCode TEX_Blt(uint32_t w0, uint32_t w4, uint32_t w8, QVPixMap* source, uint32_t w16, uint32_t w20,
                QVPixMap* destination, uint32_t w28, uint32_t w32, uint32_t w36, uint32_t w40, uint32_t w44,
                uint32_t w48);
ErrCode TEX_Blend(uint32_t w0, uint32_t w4, uint32_t w8, QVPixMap* p1, uint32_t w16, uint32_t w20, QVPixMap* p2,
                  uint32_t w28, uint32_t w32, QVPixMap* p3, uint32_t w40, uint32_t w44, QVPixMap* p4, uint32_t w52,
                  uint32_t w56, QVPixMap* destination, uint32_t w64, uint8_t b68, uint8_t b69, uint32_t w72,
                  uint32_t w76, uint32_t w80);
ErrCode TEX_Fill(uint32_t w0, uint32_t w4, uint32_t w8, QVPixMap* destination, uint32_t w16, uint32_t w20,
                 uint32_t w24, uint32_t w28, uint32_t w32);
ErrCode TEX_AllocateTemporaryBuffer(uint32_t w0, int8_t b4, uint32_t w8, uint32_t w12);
void TEX_DeAllocateTemporaryBuffer(uint32_t w0);
ErrCode TEX_SetMaxTimePerTTQE(uint32_t w0, uint32_t time);
uint32_t TEX_GetMaxTimePerTTQE(uint32_t w0);
void TEX_SetClutDuplicationStrategy(uint32_t w0, uint8_t strategy);
void TEX_printQ(uint32_t queue);

}  // extern "C"
