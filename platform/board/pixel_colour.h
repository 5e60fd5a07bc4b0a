// Colour arithmetic the board's blitter and its display composer share:
// widening short colour fields to 8 bits and BT.601 studio-range YCbCr to
// RGB in the chip's 16.16 fixed point.
#pragma once

#include <cstdint>

namespace halyard::board::colour {

// A field of `bits` bits widened to 0..255 (rounded).
inline std::uint32_t Expand(std::uint32_t v, int bits) {
  return bits == 8 ? v : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}
inline std::uint32_t Clamp8(std::int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<std::uint32_t>(v); }

inline std::uint32_t Rgb565(std::uint32_t p) {
  return Expand(p >> 11 & 31, 5) << 16 | Expand(p >> 5 & 63, 6) << 8 | Expand(p & 31, 5);
}
inline std::uint32_t Rgb332(std::uint32_t p) {
  return Expand(p >> 5 & 7, 3) << 16 | Expand(p >> 2 & 7, 3) << 8 | Expand(p & 3, 2);
}

// 0x00RRGGBB of a studio-range Y, Cb, Cr.
inline std::uint32_t YccToRgb(std::uint32_t yy, std::uint32_t cbb, std::uint32_t crr) {
  const std::int32_t y = static_cast<std::int32_t>(yy) - 16;
  const std::int32_t cb = static_cast<std::int32_t>(cbb) - 128, cr = static_cast<std::int32_t>(crr) - 128;
  const std::uint32_t r = Clamp8((76284 * y + 104595 * cr + 32768) >> 16);
  const std::uint32_t g = Clamp8((76284 * y - 53280 * cr - 25690 * cb + 32768) >> 16);
  const std::uint32_t b = Clamp8((76284 * y + 132186 * cb + 32768) >> 16);
  return r << 16 | g << 8 | b;
}

}  // namespace halyard::board::colour
