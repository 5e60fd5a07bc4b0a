#include "QVRect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "os_task.h"
#include "qv_errors.h"
#include "trace.h"

namespace {

constexpr const char* kFile = "Linux/ulib/QVGraphics";

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Abs(int32_t v) { return v < 0 ? QVWrapSub(0, v) : v; }
// A 32-bit product as the board's multiply gives it.
int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return QVWrapSub(0, a);  // INT32_MIN / -1 wraps
  return a / b;
}
// Truncation toward zero of a single-precision value, saturated so that an
// absurd scale factor cannot reach an undefined conversion.
int32_t TruncF(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// Rounds down to a multiple of a power-of-two step.
int32_t Floor2(int32_t v, int32_t step) { return v & ~(step - 1); }

bool Changed(const QV_RECT& a, const QV_RECT& b) {
  return a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h;
}

char* RectText(const QV_RECT* rect, int slot) {
  if (slot < 0 || slot > 4) AssertPrint(kFile, __LINE__, "TRACE_PRINT_RECT: bad slot");
  char* buf = OS_GetTaskVariables(TRACER_TASK_VAR)->tracerTaskVar.traceRect[slot];
  if (rect == nullptr)
    std::snprintf(buf, 40, "(%s)", "NULL");
  else
    std::snprintf(buf, 40, "(x,y,w,h)=(%d,%d,%d,%d)", rect->x, rect->y, rect->w, rect->h);
  return buf;
}

}  // namespace

extern "C" {

uint8_t PointInRect(int32_t x, int32_t y, const QV_RECT* r) {
  return r->x <= x && x < QVRectRight(*r) && r->y <= y && y < QVRectBottom(*r);
}

uint8_t RectInRect(const QV_RECT* a, const QV_RECT* b) {
  if (a->x >= b->x && a->y >= b->y && QVRectRight(*a) <= QVRectRight(*b) &&
      QVRectBottom(*a) <= QVRectBottom(*b))
    return 1;
  return a->w < 1 || a->h < 1;
}

uint8_t RectsEqual(const QV_RECT* a, const QV_RECT* b) {
  return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

void QVUnionRect(const QV_RECT* src1, const QV_RECT* src2, QV_RECT* dst) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVUnionRect(src1%s,src2%s,dst%s)",
             TRACE_PRINT_RECT_CONST(src1, 0), TRACE_PRINT_RECT_CONST(src2, 1),
             TRACE_PRINT_RECT_CONST(dst, 2));
  if (src1 == nullptr && src2 == nullptr) {
    *dst = QV_RECT{0, 0, 0, 0};
  } else if (src1 == nullptr) {
    *dst = *src2;
  } else if (src2 == nullptr) {
    *dst = *src1;
  } else {
    const QV_RECT a = *src1, b = *src2;  // dst may be either input
    if (a.w == 0 || a.h == 0) {
      *dst = b;
    } else if (b.w == 0 || b.h == 0) {
      *dst = a;
    } else {
      QV_RECT u;
      u.x = Min(a.x, b.x);
      u.y = Min(a.y, b.y);
      u.w = Max(QVWrapSub(Max(QVRectRight(a), QVRectRight(b)), u.x), 0);
      u.h = Max(QVWrapSub(Max(QVRectBottom(a), QVRectBottom(b)), u.y), 0);
      *dst = u;
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVUnionRect", "dst%s", TRACE_PRINT_RECT(dst, 0));
}

void QVIntersectRect(const QV_RECT* src1, const QV_RECT* src2, QV_RECT* dst) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVIntersectRect(src1%s,src2%s,dst%s)",
             TRACE_PRINT_RECT_CONST(src1, 0), TRACE_PRINT_RECT_CONST(src2, 1),
             TRACE_PRINT_RECT_CONST(dst, 2));
  const QV_RECT a = *src1, b = *src2;
  QV_RECT i;
  i.x = Max(a.x, b.x);
  i.y = Max(a.y, b.y);
  i.w = Max(QVWrapSub(Min(QVRectRight(a), QVRectRight(b)), i.x), 0);
  i.h = Max(QVWrapSub(Min(QVRectBottom(a), QVRectBottom(b)), i.y), 0);
  *dst = i;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVIntersectRect", "dst%s", TRACE_PRINT_RECT(dst, 0));
}

uint8_t constrainRectToRect(QV_RECT* target, const QV_RECT* constraint) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "constrainRectToRect(target%s,constraint%s)",
             TRACE_PRINT_RECT_CONST(target, 0), TRACE_PRINT_RECT_CONST(constraint, 1));
  const QV_RECT c = *constraint;
  const QV_RECT before = *target;
  QV_RECT& t = *target;
  if (t.x < c.x) t.x = c.x;
  if (t.y < c.y) t.y = c.y;
  if (t.w > c.w) t.w = c.w;
  if (t.h > c.h) t.h = c.h;
  if (QVRectRight(t) > QVRectRight(c)) t.x = QVWrapSub(QVRectRight(c), t.w);
  if (QVRectBottom(t) > QVRectBottom(c)) t.y = QVWrapSub(QVRectBottom(c), t.h);
  uint8_t changed = Changed(before, t);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "constrainRectToRect", "%s", QVBoolText(changed));
  return changed;
}

RectEdge clickEdge(const QV_RECT* r, int32_t x, int32_t y, int32_t tolerance) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "clickEdge(r%s,%d,%d,%d)", TRACE_PRINT_RECT_CONST(r, 0), x,
             y, tolerance);
  RectEdge edge = noEdge;
  const bool level = r->y <= y && y < QVRectBottom(*r);
  const bool under = r->x <= x && x < QVRectRight(*r);
  if (level && Abs(QVWrapSub(x, r->x)) <= tolerance)
    edge = leftEdge;
  else if (level && Abs(QVWrapSub(QVWrapAdd(x, 1), QVRectRight(*r))) <= tolerance)
    edge = rightEdge;
  else if (under && Abs(QVWrapSub(y, r->y)) <= tolerance)
    edge = topEdge;
  else if (under && Abs(QVWrapSub(QVWrapAdd(y, 1), QVRectBottom(*r))) <= tolerance)
    edge = bottomEdge;
  else if (level && under)
    edge = inside;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "clickEdge", "%d", static_cast<int>(edge));
  return edge;
}

void rectDrag(QV_RECT* r, RectEdge edge, int32_t x, int32_t y, int32_t prevX, int32_t prevY,
              int32_t aspectW, int32_t aspectH, const QV_RECT* constraint) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "rectDrag(r%s,%d,%d,%d,%d,%d,%d,%d,constraint%s)",
             TRACE_PRINT_RECT_CONST(r, 0), static_cast<int>(edge), x, y, prevX, prevY, aspectW,
             aspectH, TRACE_PRINT_RECT_CONST(constraint, 1));
  constexpr int32_t kMin = 8;
  const bool aspect = aspectW != 0 && aspectH != 0;
  const int32_t oldW = r->w, oldH = r->h;
  // Keeps the aspect from the new height, centred on the old horizontal middle.
  auto widthFromHeight = [&] {
    if (!aspect) return;
    r->w = Div(Mul(aspectW, r->h), aspectH);
    r->x = QVWrapSub(QVWrapAdd(r->x, oldW / 2), r->w / 2);
  };
  auto heightFromWidth = [&] {
    if (!aspect) return;
    r->h = Div(Mul(aspectH, r->w), aspectW);
    r->y = QVWrapSub(QVWrapAdd(r->y, oldH / 2), r->h / 2);
  };
  switch (edge) {
    case topEdge: {
      const int32_t bottom = QVRectBottom(*r);
      r->h = QVWrapSub(bottom, y);
      r->y = y;
      if (r->h < kMin) {
        r->h = kMin;
        r->y = QVWrapSub(bottom, kMin);
      }
      widthFromHeight();
      break;
    }
    case bottomEdge:
      r->h = Max(QVWrapSub(y, r->y), kMin);
      widthFromHeight();
      break;
    case leftEdge: {
      const int32_t right = QVRectRight(*r);
      r->w = QVWrapSub(right, x);
      r->x = x;
      if (r->w < kMin) {
        r->w = kMin;
        r->x = QVWrapSub(right, kMin);
      }
      heightFromWidth();
      break;
    }
    case rightEdge:
      r->w = Max(QVWrapSub(x, r->x), kMin);
      heightFromWidth();
      break;
    case inside:
      r->x = QVWrapAdd(r->x, QVWrapSub(x, prevX));
      r->y = QVWrapAdd(r->y, QVWrapSub(y, prevY));
      break;
    default:
      AssertPrint(kFile, __LINE__, "rectDrag: bad edge");
  }
  constrainRectToRect(r, constraint);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "rectDrag", "void");
}

uint8_t MakeRectEven(QV_RECT* r, int32_t xStep, int32_t yStep) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "MakeRectEven(r%s,%d,%d)", TRACE_PRINT_RECT_CONST(r, 0),
             xStep, yStep);
  const int32_t left = Floor2(QVWrapAdd(r->x, xStep / 2), xStep);
  const int32_t right = Floor2(QVWrapAdd(QVRectRight(*r), xStep / 2), xStep);
  const int32_t top = Floor2(QVWrapAdd(r->y, yStep / 2), yStep);
  const int32_t bottom = Floor2(QVWrapAdd(QVRectBottom(*r), yStep / 2), yStep);
  const QV_RECT even{left, top, QVWrapSub(right, left), QVWrapSub(bottom, top)};
  uint8_t changed = Changed(*r, even);
  if (changed) *r = even;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "MakeRectEven", "%s", QVBoolText(changed));
  return changed;
}

uint8_t FatRectEven(QV_RECT* r, int32_t xStep, int32_t yStep) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "FatRectEven(r%s,%d,%d)", TRACE_PRINT_RECT_CONST(r, 0),
             xStep, yStep);
  const int32_t left = Floor2(r->x, xStep);
  const int32_t right = Floor2(QVWrapAdd(QVWrapSub(QVRectRight(*r), 1), xStep), xStep);
  const int32_t top = Floor2(r->y, yStep);
  const int32_t bottom = Floor2(QVWrapAdd(QVWrapSub(QVRectBottom(*r), 1), yStep), yStep);
  const QV_RECT fat{left, top, QVWrapSub(right, left), QVWrapSub(bottom, top)};
  uint8_t changed = Changed(*r, fat);
  if (changed) *r = fat;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "FatRectEven", "%s", QVBoolText(changed));
  return changed;
}

void PixelAlignment(QV_RECT* rect, int32_t bitsPerPixel) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "PixelAlignment(rect%s,%d)",
             TRACE_PRINT_RECT_CONST(rect, 0), bitsPerPixel);
  const int32_t unit = Div(256, bitsPerPixel);
  if (unit > 0) {
    const int32_t rem = rect->x % unit;
    rect->x = QVWrapSub(rect->x, rem);
    rect->w = QVWrapAdd(rect->w, rem);
    rect->w = Mul(Div(QVWrapAdd(rect->w, unit - 1), unit), unit);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "PixelAlignment", "rect%s", TRACE_PRINT_RECT(rect, 0));
}

uint8_t MapRects(const QV_RECT* srcCanvas, QV_RECT* srcRect, const QV_RECT* dstCanvas,
                 QV_RECT* dstRect) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "MapRects(srcCanvas%s,srcRect%s,dstCanvas%s,dstRect%s)",
             TRACE_PRINT_RECT_CONST(srcCanvas, 0), TRACE_PRINT_RECT_CONST(srcRect, 1),
             TRACE_PRINT_RECT_CONST(dstCanvas, 2), TRACE_PRINT_RECT_CONST(dstRect, 3));
  QV_RECT& s = *srcRect;
  QV_RECT& d = *dstRect;
  uint8_t ok = 0;
  if (s.w >= 1 && s.h >= 1 && d.w >= 1 && d.h >= 1) {
    const float fx = static_cast<float>(d.w) / static_cast<float>(s.w);
    const float fy = static_cast<float>(d.h) / static_cast<float>(s.h);
    // Source first: what falls off the source canvas falls off the destination.
    int32_t k = QVWrapSub(srcCanvas->x, s.x);
    if (k > 0) {
      const int32_t m = TruncF(static_cast<float>(k) * fx);
      s.x = QVWrapAdd(s.x, k); s.w = QVWrapSub(s.w, k);
      d.x = QVWrapAdd(d.x, m); d.w = QVWrapSub(d.w, m);
    }
    k = QVWrapSub(QVRectRight(s), QVRectRight(*srcCanvas));
    if (k > 0) {
      s.w = QVWrapSub(s.w, k);
      d.w = QVWrapSub(d.w, TruncF(static_cast<float>(k) * fx));
    }
    k = QVWrapSub(srcCanvas->y, s.y);
    if (k > 0) {
      const int32_t m = TruncF(static_cast<float>(k) * fy);
      s.y = QVWrapAdd(s.y, k); s.h = QVWrapSub(s.h, k);
      d.y = QVWrapAdd(d.y, m); d.h = QVWrapSub(d.h, m);
    }
    k = QVWrapSub(QVRectBottom(s), QVRectBottom(*srcCanvas));
    if (k > 0) {
      s.h = QVWrapSub(s.h, k);
      d.h = QVWrapSub(d.h, TruncF(static_cast<float>(k) * fy));
    }
    // Then the destination, taking the inverse amount off the source.
    k = QVWrapSub(dstCanvas->x, d.x);
    if (k > 0) {
      const int32_t m = TruncF(static_cast<float>(k) / fx);
      s.x = QVWrapAdd(s.x, m); s.w = QVWrapSub(s.w, m);
      d.x = QVWrapAdd(d.x, k); d.w = QVWrapSub(d.w, k);
    }
    k = QVWrapSub(QVRectRight(d), QVRectRight(*dstCanvas));
    if (k > 0) {
      s.w = QVWrapSub(s.w, TruncF(static_cast<float>(k) / fx));
      d.w = QVWrapSub(d.w, k);
    }
    k = QVWrapSub(dstCanvas->y, d.y);
    if (k > 0) {
      const int32_t m = TruncF(static_cast<float>(k) / fy);
      s.y = QVWrapAdd(s.y, m); s.h = QVWrapSub(s.h, m);
      d.y = QVWrapAdd(d.y, k); d.h = QVWrapSub(d.h, k);
    }
    k = QVWrapSub(QVRectBottom(d), QVRectBottom(*dstCanvas));
    if (k > 0) {
      s.h = QVWrapSub(s.h, TruncF(static_cast<float>(k) / fy));
      d.h = QVWrapSub(d.h, k);
    }
    ok = s.w >= 1 && s.h >= 1 && d.w >= 1 && d.h >= 1;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "MapRects", "%s", QVBoolText(ok));
  return ok;
}

void FindDstPortionRectTEX(const QV_RECT* srcRefRect, const QV_RECT* dstRefRect,
                           const QV_RECT* srcPortionRect, QV_RECT* dstPortionRect) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2,
             "FindDstPortionRectTEX(srcRefRect%s,dstRefRect%s,srcPortionRect%s,dstPortionRect%s)",
             TRACE_PRINT_RECT_CONST(srcRefRect, 0), TRACE_PRINT_RECT_CONST(dstRefRect, 1),
             TRACE_PRINT_RECT_CONST(srcPortionRect, 2), TRACE_PRINT_RECT_CONST(dstPortionRect, 3));
  if (srcRefRect == nullptr || dstRefRect == nullptr || srcPortionRect == nullptr ||
      dstPortionRect == nullptr) {
    std::printf("One of the arguments is NULL\n");
    QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "FindDstPortionRectTEX", "void");
    return;
  }
  const QV_RECT S = *srcRefRect, D = *dstRefRect, P = *srcPortionRect;
  const int32_t offX = QVWrapSub(P.x, S.x), offY = QVWrapSub(P.y, S.y);
  int32_t dx0 = offX, xAdjust = 0;
  if (dx0 > 0) { dx0 -= 1; xAdjust = 1; }
  int32_t dx1 = QVWrapAdd(offX, P.w);
  if (S.w == D.w) dx1 = QVWrapSub(dx1, 1);
  int32_t dy0 = offY, yAdjust = 0;
  if (dy0 > 0) { dy0 -= 1; yAdjust = 1; }
  int32_t dy1 = QVWrapAdd(offY, P.h);
  if (S.h == D.h) dy1 = QVWrapSub(dy1, 1);
  const int32_t X0 = Div(Mul(dx0, D.w), S.w), X1 = Div(Mul(dx1, D.w), S.w);
  const int32_t Y0 = Div(Mul(dy0, D.h), S.h), Y1 = Div(Mul(dy1, D.h), S.h);
  if (X0 == Div(Mul(offX, D.w), S.w)) xAdjust = 0;
  if (Y0 == Div(Mul(offY, D.h), S.h)) yAdjust = 0;
  QV_RECT out;
  out.x = X0 + xAdjust;
  out.w = QVWrapAdd(QVWrapSub(X1, out.x), (S.w == D.w && S.h != D.h) ? 2 : 1);
  out.y = Y0 + yAdjust;
  out.h = QVWrapAdd(QVWrapSub(Y1, out.y), 1);
  out.x = QVWrapAdd(out.x, D.x);
  out.y = QVWrapAdd(out.y, D.y);
  QVIntersectRect(dstRefRect, &out, &out);
  *dstPortionRect = out;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "FindDstPortionRectTEX", "void");
}

char* TRACE_PRINT_RECT(QV_RECT* rect, int slot) { return RectText(rect, slot); }

const char* TRACE_PRINT_RECT_CONST(const QV_RECT* rect, int slot) { return RectText(rect, slot); }

}  // extern "C"
