// The graphics display list of each display unit, the cursor and the
// driver's limits: thin requests to the graphics driver, which composes
// the graphics plane from the listed pixmaps.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

ErrCode QVGDL_insertPixMap(QVPixMap* pixmap, uint32_t word1, uint32_t word2);
ErrCode QVGDL_deletePixMap(QVPixMap* pixmap);
// alpha runs from 0 to 128 (opaque).
ErrCode QVGDL_insertPixMapExtended(QVPixMap* pixmap, uint32_t displayUnit, uint32_t hScale, uint32_t vScale,
                                   uint32_t word5, uint32_t word6, uint32_t alpha, uint32_t word8, uint8_t flag,
                                   uint32_t level);
ErrCode QVGDL_replacePixMapExtended(QVPixMap* newPixmap, uint32_t displayUnit, uint32_t hScale, uint32_t vScale,
                                    uint32_t word5, uint32_t word6, uint32_t alpha, uint32_t word8, uint8_t flag,
                                    uint32_t level, QVPixMap* oldPixmap);
ErrCode QVGDL_deletePixMapExtended(QVPixMap* pixmap, uint32_t displayUnit, uint8_t flag);
ErrCode SetMaxGDLBufferSize(uint32_t size);
// Either pointer may be NULL; on failure nothing is stored.
void GetMaxGDLBufferSize(uint32_t* first, uint32_t* second);
void LinuxBusDriverChangeAlpha(uint32_t alpha);

void SetQVCursorPosition(int32_t x, int32_t y);
void ShowQVCursor(uint8_t show);
void SetQVCursorShape(uint32_t word0, uint32_t word1, uint32_t word2);
uint32_t GetMinimumGraphicsHeight(void);
// With status 0 the first three words (offsets into the reserved window)
// are stored as addresses in this process.
uint32_t GetBltVariables(uintptr_t* first, uintptr_t* second, uintptr_t* third, uint32_t* fourth,
                         uint32_t* fifth);

}  // extern "C"
