// The software scaler: redraws a portion of one pixmap into another at the
// scale given by two reference rectangles, through a fixed-ratio block kernel
// where the ratio pair has one, else the generic samplers (two passes when
// both axes scale). Results: 0 success, 0xFFFFFFFF for the failures it
// reports itself; contract violations stop through the assertion routine.
// The intermediate buffer and the YCbCr line buffers are process-wide: run
// one scaling at a time.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "QVScaleRGB32.h"
#include "QVScalePortion.h"
#include "QVScalingJob.h"

extern "C" {

#define SOFT_SCALING_FAILED 0xFFFFFFFFu

// Format indexes of the module's tables.
enum ScaleSourceIndex : uint32_t { kScaleSrcINDEX8 = 0, kScaleSrcRGB32 = 1, kScaleSrcYCbCr = 2 };
enum ScaleDestIndex : uint32_t { kScaleDstRGB32 = 0, kScaleDstRGB12 = 1, kScaleDstYCbCr = 2 };

struct ScaleCaseInfo {
  int32_t srcBlock;
  int32_t dstBlock;
  float ratio;
};

extern uint32_t ShowSoftScale;  // non-zero: the entry prints its arguments and result
// The two-pass intermediate buffer, kept for the life of the process.
extern void* tMem;
extern uint32_t maxTempSize;
extern uint8_t tmpMemAllocated;
extern CopyPixelsFn DifferentFormatCopyPixelsFunctionTable[3][3];
extern GenUpSampleFn GenUpFnTblRGB32[3];
extern GenDownSampleFn GenDnFnTblRGB32[3];
extern const ScaleCaseInfo splCasesInfoTable[10];

uint32_t ARIBSoftScaling(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRefRect,
                         const QV_RECT* dstRefRect, const QV_RECT* srcPortionRect,
                         QV_RECT* dstPortionRect);
// Both portions already lie inside their pixmaps.
uint32_t HorizontalScaling(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRefRect,
                           const QV_RECT* dstRefRect, const QV_RECT* srcPortionRect,
                           const QV_RECT* dstPortionRect);
uint32_t VerticalScaling(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRefRect,
                         const QV_RECT* dstRefRect, const QV_RECT* srcPortionRect,
                         const QV_RECT* dstPortionRect);
uint32_t HVScaling(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRefRect,
                   const QV_RECT* dstRefRect, const QV_RECT* srcPortionRect,
                   const QV_RECT* dstPortionRect);

int32_t GetScaleCase(float ratio);
int32_t FloatToIntFactor(float a, float b);
uint32_t FindFormatIndex(uint32_t srcFmt, uint32_t dstFmt, uint32_t* srcIndex, uint32_t* dstIndex);
uint32_t FindBlocksAndLeftOverPixels(uint32_t blockSize, uint32_t start, uint32_t count,
                                     uint32_t* lead, uint32_t* blocks, uint32_t* rest);
uint32_t FindFlagsEndDsti(uint32_t x, uint32_t count, uint8_t* startsOdd, uint8_t* endsOdd,
                          uint32_t* pairs);
uint32_t UpdateNewOSMemPixMap(QVPixMap* pixMap, uint32_t fmt, int32_t w, int32_t h);
uint32_t UpdateNewOSMemPixMapRGB32(QVPixMap* pixMap, int32_t w, int32_t h);
void* scalingOSAlloc(uint32_t size, const char* tag);
void scalingOSFree(void** address, const char* tag);
void PrintVal32(const uint32_t* values, uint32_t count, uint32_t perRow);

}  // extern "C"

// Debug printers of the module, not exported.
__attribute__((visibility("hidden"))) void DbgPrintRect(const char* name, const QV_RECT* rect);
__attribute__((visibility("hidden"))) void DbgPrintPixMap(const char* name, const QVPixMap* pixMap);
