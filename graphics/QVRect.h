// Rectangle geometry: containment, union and intersection, constraining,
// edge picking and dragging for interactive resizing, grid alignment, the
// clipping of a scaled source/destination pair, the texture portion mapping
// and the trace formatter.
#pragma once

#include <cstdint>

#include "qv_rect.h"

extern "C" {

enum RectEdge : int32_t {
  noEdge = 0,
  topEdge = 1,
  bottomEdge = 2,
  leftEdge = 3,
  rightEdge = 4,
  inside = 5,
};

// The BOOLEAN results are one byte: 1 TRUE, 0 FALSE.
uint8_t PointInRect(int32_t x, int32_t y, const QV_RECT* r);
uint8_t RectInRect(const QV_RECT* a, const QV_RECT* b);
uint8_t RectsEqual(const QV_RECT* a, const QV_RECT* b);
void QVUnionRect(const QV_RECT* src1, const QV_RECT* src2, QV_RECT* dst);
void QVIntersectRect(const QV_RECT* src1, const QV_RECT* src2, QV_RECT* dst);
uint8_t constrainRectToRect(QV_RECT* target, const QV_RECT* constraint);
RectEdge clickEdge(const QV_RECT* r, int32_t x, int32_t y, int32_t tolerance);
void rectDrag(QV_RECT* r, RectEdge edge, int32_t x, int32_t y, int32_t prevX, int32_t prevY,
              int32_t aspectW, int32_t aspectH, const QV_RECT* constraint);
uint8_t MakeRectEven(QV_RECT* r, int32_t xStep, int32_t yStep);
uint8_t FatRectEven(QV_RECT* r, int32_t xStep, int32_t yStep);
void PixelAlignment(QV_RECT* rect, int32_t bitsPerPixel);
uint8_t MapRects(const QV_RECT* srcCanvas, QV_RECT* srcRect, const QV_RECT* dstCanvas,
                 QV_RECT* dstRect);
void FindDstPortionRectTEX(const QV_RECT* srcRefRect, const QV_RECT* dstRefRect,
                           const QV_RECT* srcPortionRect, QV_RECT* dstPortionRect);

// "(x,y,w,h)=(..)" or "(NULL)" in the calling task's rectangle buffer
// number `slot` (0 to 4), so one trace line can show five rectangles.
char* TRACE_PRINT_RECT(QV_RECT* rect, int slot);
const char* TRACE_PRINT_RECT_CONST(const QV_RECT* rect, int slot);

}  // extern "C"

// Edges in wrapping 32-bit arithmetic, as the board computes them.
inline int32_t QVWrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t QVWrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t QVRectRight(const QV_RECT& r) { return QVWrapAdd(r.x, r.w); }
inline int32_t QVRectBottom(const QV_RECT& r) { return QVWrapAdd(r.y, r.h); }

// "TRUE" or "FALSE" for trace lines.
inline const char* QVBoolText(bool b) { return b ? "TRUE" : "FALSE"; }
