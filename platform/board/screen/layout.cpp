#include "screen/layout.h"

#include <algorithm>
#include <cmath>

namespace halyard::board::screen {

Area FitArea(const Area& window, double pixelAspect, double pictureAspect, Fit fit) {
  if (fit == Fit::kStretch || window.w <= 0 || window.h <= 0 || !(pixelAspect > 0) || !(pictureAspect > 0))
    return window;
  // Heights (in output lines) at which the picture just fits across and
  // just fits down.
  const double acrossHeight = window.w * pixelAspect / pictureAspect;
  const double downHeight = window.h;
  const double inside = std::min(acrossHeight, downHeight), cover = std::max(acrossHeight, downHeight);
  double h = inside;
  switch (fit) {
    case Fit::kOverscan: h = inside * 1.1; break;
    case Fit::kPartial: h = (inside + cover) / 2; break;
    case Fit::kCover: h = cover; break;
    default: break;
  }
  const double w = h * pictureAspect / pixelAspect;
  const auto iw = static_cast<std::int32_t>(std::lround(w)), ih = static_cast<std::int32_t>(std::lround(h));
  return Area{window.x + (window.w - iw) / 2, window.y + (window.h - ih) / 2, std::max(iw, 1), std::max(ih, 1)};
}

Fit AdjustmentFit(std::uint32_t adjustment) {
  switch (adjustment) {
    case 0: case 1: case 8: case 9: case kCinemascopeAdjustment: return Fit::kInside;
    case 2: return Fit::kOverscan;
    case 3: return Fit::kCover;
    case 5: return Fit::kPartial;
    default: return Fit::kStretch;
  }
}

}  // namespace halyard::board::screen
