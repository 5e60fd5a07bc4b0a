// Where a picture of one shape goes in a window of another: the fits the
// aspect-ratio adjustments and the aux settings ask for.
#pragma once

#include <cstdint>

#include "screen/canvas.h"

namespace halyard::board::screen {

enum class Fit {
  kInside,    // whole picture, bars where the shapes differ (letterbox, sidebar)
  kOverscan,  // inside, then a tenth larger, the edges cut
  kPartial,   // halfway between inside and covering
  kCover,     // the window filled, the picture's excess cut (pan and scan)
  kStretch,   // the window filled, the picture's shape given up (anamorphic)
};

// The area, centred on `window`, that a picture of display aspect
// `pictureAspect` covers under `fit`. `pixelAspect` is the width of an
// output pixel over its height (the display's aspect ratio over the
// output's active width to height). The area may reach past the window;
// callers clip to it.
Area FitArea(const Area& window, double pixelAspect, double pictureAspect, Fit fit);

// The fit of an aspect-ratio adjustment (the single display's): 0 correct
// fit, 1 letterbox (sidebar), 8 and 9 pre-letterboxed pictures: inside; 2
// sidebar with overscan; 3 pan (tilt) and scan: cover; 5 partial
// letterbox: partial; 4 and 17 anamorphic, 6 nonuniform scale, 7 glass
// prism, 11 waterglass: stretch (the board scales uniformly). 10, 2.35:1,
// is `inside` on the picture's middle band of that shape (CinemaBand).
Fit AdjustmentFit(std::uint32_t adjustment);
inline constexpr std::uint32_t kCinemascopeAdjustment = 10;

}  // namespace halyard::board::screen
