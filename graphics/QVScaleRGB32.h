// Ratio-free samplers into RGB32 from RGB32 or INDEX8 sources (area weights,
// one axis per call, element steps so the same routine runs along lines or
// down columns) and the same-size copies of those formats.
#pragma once

#include <cstdint>

#include "QVPixMap.h"

extern "C" {

// srcCount samples from src (srcStep elements apart) become dstCount pixels
// at dst (dstStep apart); the skip samples from lineStart set the phase.
// step is the destination-to-source length ratio in 1/1024 units.
typedef uint32_t (*GenDownSampleFn)(uint32_t srcCount, const void* src, uint32_t* dst,
                                    const uint32_t* clut, uint32_t step, uint32_t srcStep,
                                    uint32_t dstStep, const void* lineStart, uint32_t skip,
                                    uint32_t dstCount);
// Reference lengths S (source) and D (destination); count pixels per pass at
// indices start.., passes lines or columns, pitches between passes.
typedef uint32_t (*GenUpSampleFn)(uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                                  const void* src, const uint32_t* clut, uint32_t* dst,
                                  uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t start);
typedef uint32_t (*CopyPixelsFn)(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                                 const QV_RECT* dstRect);

uint32_t GenDownSample_RGB32_RGB32(uint32_t srcCount, const void* src, uint32_t* dst,
                                   const uint32_t* clut, uint32_t step, uint32_t srcStep,
                                   uint32_t dstStep, const void* lineStart, uint32_t skip,
                                   uint32_t dstCount);
uint32_t GenDownSample_INDEX8_RGB32(uint32_t srcCount, const void* src, uint32_t* dst,
                                    const uint32_t* clut, uint32_t step, uint32_t srcStep,
                                    uint32_t dstStep, const void* lineStart, uint32_t skip,
                                    uint32_t dstCount);
uint32_t GenUpSample_RGB32_RGB32(uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                                 const void* src, const uint32_t* clut, uint32_t* dst,
                                 uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                                 uint32_t dstPitch, uint32_t start);
uint32_t GenUpSample_INDEX8_RGB32(uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                                  const void* src, const uint32_t* clut, uint32_t* dst,
                                  uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t start);
uint32_t CopyINDEX8toRGB32(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                           const QV_RECT* dstRect);
uint32_t CopyRGB32toRGB32(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                          const QV_RECT* dstRect);

}  // extern "C"

// The up-samplers with the number of samples that may be read from src in
// each pass: a blend that needs a sample past them takes the last one again,
// so a portion at the pixmap's edge never reads outside the buffer.
uint32_t GenUpSampleBounded(bool indexed, uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                            const void* src, const uint32_t* clut, uint32_t* dst,
                            uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                            uint32_t dstPitch, uint32_t start, uint32_t srcAvail);
