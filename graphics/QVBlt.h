// Blitter requests: copies (scaled when the rectangles differ), fills,
// fades, and the wait for accepted blits. A blit that answers TRUE runs on
// until WaitForQVBLTDone returns; only then may its pixels be touched or
// its pixmaps freed.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "qv_rect.h"

extern "C" {

// The one raster operation the system asks for: the colour replaces the pixels.
#define QV_ROP_COPY 0xF0u

uint8_t QVBLT(QVPixMap* source, QVPixMap* destination, QV_RECT* sourceRect, QV_RECT* destinationRect);
uint8_t QVBLTFill(uint32_t colour, uint8_t rop, uint32_t word2, QVPixMap* pixmap, QV_RECT* rect, uint32_t word5);
// Words 0 to 3: source and destination pixmaps, source and destination
// rectangles; alpha (0 to 255) scales the source.
uint8_t QVAlphaBLT(void* word0, void* word1, void* word2, void* word3, uint32_t word4, uint32_t word5,
                   uint32_t word6, uint32_t word7, uint8_t flag, uint8_t alpha, uint32_t word8);
uint8_t QVMaskBLT3(uintptr_t word0, uintptr_t word1, uintptr_t word2, uintptr_t word3, uintptr_t word4,
                   uintptr_t word5, uint8_t byte6, uint32_t word7);
uint8_t QVAlphaBLTFill(uintptr_t word0, uintptr_t word1, uintptr_t word2, uintptr_t word3, uintptr_t word4,
                       uintptr_t word5, uintptr_t word6, uint8_t byte7, uint8_t byte8, uint32_t word9);
void WaitForQVBLTDone(void);
void QVBLTBatchStart(void);
void QVBLTBatchEnd(void);

}  // extern "C"
