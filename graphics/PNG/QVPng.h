// PNG pictures and pixmaps: the loader that decodes a PNG file or stream
// into a caller's pixmap record (device memory or heap), and the writer that
// stores a pixmap as a PNG file.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "QVPixMap.h"
#include "qv_errors.h"

extern "C" {

// ---- loader ----
ErrCode GetPNG(const char* path, QVPixMap* pixmap, uint8_t bLoadImage, uint8_t bHeapMemory);
// `length` bounds the reads to the caller's buffer: a stream that claims
// more than it holds fails as a damaged file instead of reading past it.
ErrCode GetPNGfromMemory(const uint8_t* buffer, QVPixMap* pixmap, uint8_t bLoadImage,
                         uint8_t bHeapMemory, size_t length);
ErrCode GetPNGAlpha(const char* path, QVPixMap* pixmap);
void FreePNG(QVPixMap* pixmap);
void myPngReadData(png_structp png, png_bytep data, png_size_t length);
void myPngReadDataMem(png_structp png, png_bytep data, png_size_t length);

// ---- writer ----
// 0 written, 1 failed (open, format, memory, or a damaged write), -1 when a
// library structure could not be created.
int PutPNG(QVPixMap* pixmap, const char* path);
void myPngWriteData(png_structp png, png_bytep data, png_size_t length);
uint32_t* ConvertRGB12Row_RGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out);
uint32_t* ConvertYCbCrRow_RGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out);
uint32_t* ConvertAYCbCrRow_RGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out);
uint32_t* ConvertPixMapRGB32Row_PngRGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out);

// While set, RGB32 alpha (0 to 128) is doubled for the file.
extern uint8_t pngExtAlpha;
// The writer's open file, for the duration of one PutPNG.
extern FILE* fpout;

}  // extern "C"
