// Ratio-free YCbCr 4:2:2 samplers (lines up and down, columns down) and the
// same-size YCbCr copy.
#pragma once

#include <cstdint>

#include "QVPixMap.h"

extern "C" {

// The line buffers of the two horizontal samplers: one pixel per entry,
// Y in bits 24-31, Cb 16-23, Cr 8-15. Shared: one horizontal sampling at a time.
enum { kYCbCrLineEntries = 2048 };
extern uint32_t SourceMem[kYCbCrLineEntries];
extern uint32_t DestMem[kYCbCrLineEntries];

// Result of a horizontal sampler whose line does not fit the line buffers.
#define YCBCR_LINE_TOO_LONG 0xFFFFFFFFu

uint32_t GenUpSample_YCbCr_YCbCr_H(uint32_t srcRefLength, uint32_t dstRefLength,
                                   uint32_t lineCount, uint32_t srcLength, uint32_t dstLength,
                                   const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t srcPitch,
                                   uint32_t dstPitch, uint32_t srcFirst, uint32_t dstFirst);
uint32_t GenDnSample_YCbCr_YCbCr_H(uint32_t srcLength, uint32_t dstLength,
                                   const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t factor,
                                   uint32_t reserved1, uint32_t reserved2, uint32_t lineCount,
                                   uint32_t srcPitch, uint32_t dstPitch,
                                   const uint32_t* srcLineStart, uint32_t leadPixels);
uint32_t GenDnSample_YCbCr_YCbCr_V(uint32_t srcLength, uint32_t dstLength,
                                   const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t factor,
                                   uint32_t srcStep, uint32_t dstStep, uint32_t width,
                                   uint32_t reserved1, uint32_t reserved2,
                                   const uint32_t* srcColumnTop, uint32_t leadLines);
// Rectangles in the pixmaps' coordinates, of equal size; whole words only.
uint32_t CopyYCbCrtoYCbCr(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                          const QV_RECT* dstRect);

}  // extern "C"
