// Creating and releasing pixmaps: the record from the reserved window, the
// buffer from device memory or the heap, the colour table of an indexed
// format, and the optional clear with the blitter.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

// While non-zero, FreeQVPixMap leaves device memory blocks alone. The
// library never sets it.
extern uint8_t QV3xxRestarting;

ErrCode CreateQVPixMap(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t fmt, const uint32_t* clutColours,
                       uint8_t clear, uint32_t clearColour, uint8_t flags, QVPixMap** pixmap, const char* tagFormat,
                       int tagArg);
void FreeQVPixMap(QVPixMap* pixmap);

}  // extern "C"
