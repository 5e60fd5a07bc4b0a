// The JPEG loader: a JPEG file decoded by libjpeg into a new pixmap in
// RGB32, RGB24, INDEX8 (quantised colours), YCbCr pairs or, for 4:2:0
// YCbCr pictures, the decoder's raw planes.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

// GetJPEG's answer when its row buffer cannot be allocated.
#define QV_JPEG_NO_ROW_BUFFER (static_cast<ErrCode>(-3))

ErrCode GetJPEG(const char* path, QVPixMap** pixmap, uint8_t format, uint8_t bHeapMemory, uint8_t alpha);
ErrCode GetRawJPEG(j_decompress_ptr decompressor, QVPixMap** pixmap, uint8_t bHeapMemory);
ErrCode GetJPEGAlpha(const char* path, QVPixMap** pixmap);

}  // extern "C"
