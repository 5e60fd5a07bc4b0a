// Portion mapping in single precision, as the scaler classifies its ratios.
#include "QVScalePortion.h"

#include <cmath>
#include <cstdint>

namespace {

// Offset o of a portion edge times D / S, in single precision.
float Scaled(int32_t o, uint32_t d, uint32_t s) {
  // The product is formed before the division, so a whole ratio such as 3 * 4 / 2 gives exactly 6;
  // products past 2^24 are already rounded to float precision.
  return static_cast<float>(o) * static_cast<float>(d) / static_cast<float>(s);
}

// Raises sizes to 1 first, then moves the origin in, then cuts the far edges: x 8, w 5 in a
// reference of x 0, w 10 ends at w 2.
void ClampToReference(QV_RECT& r, const QV_RECT& ref) {
  if (r.h < 1) r.h = 1;
  if (r.w < 1) r.w = 1;
  if (r.x < ref.x) r.x = ref.x;
  if (r.y < ref.y) r.y = ref.y;
  if (r.x + r.w - 1 > ref.x + ref.w - 1) r.w = ref.x + ref.w - r.x;
  if (r.y + r.h - 1 > ref.y + ref.h - 1) r.h = ref.y + ref.h - r.y;
  // The cut can leave zero or less when the origin lies past the far edge, so the minimum of 1 is
  // applied again.
  if (r.h < 1) r.h = 1;
  if (r.w < 1) r.w = 1;
}

// One axis of the destination-to-source mapping: first and last source pixel
// of the destination span [e, e1).
void SourceSpan(int32_t e, int32_t e1, uint32_t s, uint32_t d, bool enlarging, int32_t* first,
                int32_t* last) {
  // Divisibility is decided in integers, so it does not depend on how the float quotient was
  // rounded.
  auto multiple = [d](int32_t v, uint32_t s) {
    return (static_cast<uint32_t>(v) * s) % d == 0;
  };
  auto trunc = [](float v) { return static_cast<int32_t>(v); };
  // Reducing, an end that falls exactly on a source boundary belongs to the pixel before it, hence
  // the - 1: with s 4, d 2 and e1 2 the last pixel is 4 - 1 = 3.
  if (enlarging) {
    *first = multiple(e, s) ? trunc(Scaled(e, s, d)) : trunc(Scaled(e + 1, s, d));
    *last = trunc(Scaled(e1 - 1, s, d));
  } else {
    *first = multiple(e + 1, s) ? trunc(Scaled(e + 1, s, d)) - 1 : trunc(Scaled(e + 1, s, d));
    *last = multiple(e1, s) ? trunc(Scaled(e1, s, d)) - 1 : trunc(Scaled(e1 - 1, s, d));
  }
}

}  // namespace

extern "C" void FindDstPortionRect(const QV_RECT* srcRefRect, const QV_RECT* dstRefRect,
                                   const QV_RECT* srcPortionRect, QV_RECT* dstPortionRect) {
  // The inputs are copied before the result is written, so the output may be the same object as
  // one of them.
  const QV_RECT s = *srcRefRect, d = *dstRefRect, p = *srcPortionRect;
  const uint32_t sw = static_cast<uint32_t>(s.w), sh = static_cast<uint32_t>(s.h);
  const uint32_t dw = static_cast<uint32_t>(d.w), dh = static_cast<uint32_t>(d.h);
  const int32_t dx = p.x - s.x, dx1 = dx + p.w;
  const int32_t dy = p.y - s.y, dy1 = dy + p.h;
  // Starts truncate and ends round up, which widens to whole pixels: offset 1, width 1 scaled from
  // 3 to 4 runs from 1.33 to 2.67 and becomes 1 to 3.
  const int32_t x0 = static_cast<int32_t>(Scaled(dx, dw, sw));
  const int32_t x1 = static_cast<int32_t>(std::ceil(Scaled(dx1, dw, sw)));
  const int32_t y0 = static_cast<int32_t>(Scaled(dy, dh, sh));
  const int32_t y1 = static_cast<int32_t>(std::ceil(Scaled(dy1, dh, sh)));
  QV_RECT r{d.x + x0, d.y + y0, x1 - x0, y1 - y0};
  ClampToReference(r, d);
  *dstPortionRect = r;
}

extern "C" void FindSrcPortionRect(const QV_RECT* srcRefRect, const QV_RECT* dstRefRect,
                                   QV_RECT* srcPortionRect, const QV_RECT* dstPortionRect) {
  const QV_RECT s = *srcRefRect, d = *dstRefRect, p = *dstPortionRect;
  const uint32_t sw = static_cast<uint32_t>(s.w), sh = static_cast<uint32_t>(s.h);
  const uint32_t dw = static_cast<uint32_t>(d.w), dh = static_cast<uint32_t>(d.h);
  // One comparison, on the widths, picks the rules of both axes.
  const bool enlarging = sw < dw;
  const int32_t ex = p.x - d.x, ey = p.y - d.y;
  int32_t left, right, top, bottom;
  SourceSpan(ex, ex + p.w, sw, dw, enlarging, &left, &right);
  SourceSpan(ey, ey + p.h, sh, dh, enlarging, &top, &bottom);
  // SourceSpan returns inclusive first and last pixels, so the sizes need + 1.
  QV_RECT r{s.x + left, s.y + top, right - left + 1, bottom - top + 1};
  ClampToReference(r, s);
  *srcPortionRect = r;
}
