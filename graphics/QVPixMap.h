// Pixel formats' sizes and transparency rules (the record and the codes are
// in qv_pixmap.h), the buffer sizing rules of the display list and of the
// blitter, and the printable format names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_errors.h"
#include "qv_pixmap.h"
#include "qv_rect.h"

extern "C" {

int32_t QVGDLEBufferSize(QVPixMap* pixmap);
int32_t QVBLTBufferSize(QVPixMap* pixmap);
uint32_t QVPixelSize(int format);
uint32_t QVAlphaSize(int format);
uint32_t QVClutSize(int format);
uint8_t QVColorIsTransparent(QVPixMap* pixmap, uint32_t colour);
uint8_t QVColorIsOpaque(QVPixMap* pixmap, uint32_t colour);
const char* PixmapFormatString(uint32_t format);
ErrCode printQVPixMap(QVPixMap* pixmap);

enum GraphicsInformation : int { graphicsInfoARIBPixmapReplaced = 0 };
uint32_t GetGraphicsInformation(int selector);

}  // extern "C"

// The pixmap as the rectangle it begins with.
inline QV_RECT* QVPixMapRect(QVPixMap* p) { return reinterpret_cast<QV_RECT*>(p); }
