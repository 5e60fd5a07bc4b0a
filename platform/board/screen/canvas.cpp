#include "screen/canvas.h"

#include <algorithm>

namespace halyard::board::screen {

Area Intersect(const Area& a, const Area& b) {
  const std::int64_t x0 = std::max<std::int64_t>(a.x, b.x), y0 = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
  if (x1 <= x0 || y1 <= y0) return Area{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), 0, 0};
  return Area{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
              static_cast<std::int32_t>(y1 - y0)};
}

void Draw(Picture& picture, const Layer& l) {
  if (l.columns <= 0 || l.rows <= 0 || l.from.w <= 0 || l.from.h <= 0 || l.to.w <= 0 || l.to.h <= 0) return;
  const Area screen{0, 0, static_cast<std::int32_t>(picture.width), static_cast<std::int32_t>(picture.height)};
  const Area out = Intersect(Intersect(l.to, l.clip), screen);
  if (out.w == 0 || out.h == 0) return;
  std::vector<std::uint32_t> row(static_cast<std::size_t>(l.columns));
  // Source column of every picture column, -1 outside the source.
  std::vector<std::int32_t> column(static_cast<std::size_t>(out.w));
  for (std::int32_t i = 0; i < out.w; ++i) {
    const std::int64_t sx = l.from.x + (std::int64_t{out.x + i - l.to.x} * l.from.w) / l.to.w;
    column[i] = sx >= 0 && sx < l.columns ? static_cast<std::int32_t>(sx) : -1;
  }
  std::int64_t loaded = -1;
  for (std::int32_t y = out.y; y < out.y + out.h; ++y) {
    const std::int64_t sy = l.from.y + (std::int64_t{y - l.to.y} * l.from.h) / l.to.h;
    if (sy < 0 || sy >= l.rows) continue;
    if (sy != loaded) {
      l.row(static_cast<std::int32_t>(sy), row.data());
      loaded = sy;
    }
    std::uint32_t* dst = &picture.pixels[std::size_t(y) * picture.width + out.x];
    for (std::int32_t i = 0; i < out.w; ++i) {
      const std::int32_t sx = column[i];
      if (sx < 0) continue;
      const std::uint32_t src = row[sx];
      std::uint32_t alpha = src >> 24;
      if (l.rule) {
        const PixelRule r = l.rule(sx, static_cast<std::int32_t>(sy));
        if (r == PixelRule::kClear) continue;
        if (r == PixelRule::kOpaque) alpha = 255;
      }
      const std::uint32_t a = (alpha * l.factor + 127) / 255;
      if (a == 255)
        dst[i] = src & 0xFFFFFF;
      else
        dst[i] = Blend(dst[i], src & 0xFFFFFF, a, l.factor, l.premultiplied && alpha != 255);
    }
  }
}

void Fill(Picture& picture, const Area& area, std::uint32_t rgb) {
  const Area screen{0, 0, static_cast<std::int32_t>(picture.width), static_cast<std::int32_t>(picture.height)};
  const Area a = Intersect(area, screen);
  for (std::int32_t y = a.y; y < a.y + a.h; ++y)
    std::fill_n(&picture.pixels[std::size_t(y) * picture.width + a.x], a.w, rgb & 0xFFFFFF);
}

}  // namespace halyard::board::screen
