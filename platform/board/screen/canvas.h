// The picture a unit is composed into, and the one drawing step every
// layer uses: an area of a source scaled by nearest sample onto an area of
// the picture, clipped, and blended by the source's alpha times a global
// factor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "halyard/board/screen.h"

namespace halyard::board::screen {

struct Area {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Area a ∩ b; w or h 0 when they miss.
Area Intersect(const Area& a, const Area& b);

// Source over destination. `a` is the source's alpha (0..255) already
// times the global factor; a premultiplied source brings its colours
// multiplied by its own alpha, so they are only scaled by the factor.
inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, std::uint32_t a, std::uint32_t factor,
                           bool premultiplied) {
  if (a == 0 && !premultiplied) return dst;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t s = src >> shift & 0xFF, d = dst >> shift & 0xFF;
    const std::uint32_t v = premultiplied ? (s * factor + d * (255 - a) + 127) / 255
                                          : (s * a + d * (255 - a) + 127) / 255;
    out |= (v > 255 ? 255 : v) << shift;
  }
  return out;
}

// Reads source row `y` (0 .. rows-1) into out[0 .. columns-1].
using RowReader = std::function<void(std::int32_t y, std::uint32_t* out)>;
// What becomes of the source pixel at (x, y): its own alpha, clear, or opaque.
enum class PixelRule { kAsDrawn, kClear, kOpaque };
using RuleAt = std::function<PixelRule(std::int32_t x, std::int32_t y)>;

struct Layer {
  std::int32_t columns = 0, rows = 0;  // source size
  RowReader row;
  bool premultiplied = false;
  Area from;                 // area of the source
  Area to;                   // where it lands on the picture (may reach past it)
  Area clip{0, 0, 1 << 30, 1 << 30};  // and only inside this area of the picture
  std::uint32_t factor = 255;  // global factor, 0..255
  RuleAt rule;               // empty: every pixel as drawn
};

// Draws `layer` onto the picture.
void Draw(Picture& picture, const Layer& layer);

// Fills an area of the picture with an opaque colour.
void Fill(Picture& picture, const Area& area, std::uint32_t rgb);

}  // namespace halyard::board::screen
