// What a display unit shows: the board's display composer builds the
// picture of the main or auxiliary unit at its active output size from the
// video contexts shown on it, the graphics display list, the ARIB planes
// and the cursor, reading the board's state and device memory. Any process
// may compose (qvboard screenshot does it from outside the player).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halyard::board::screen {

// An opaque picture, row after row, each pixel 0x00RRGGBB.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

enum class Status { kComposed, kNoBoard, kUnitOff, kBadUnit };

// Composes unit 0 (main) or 1 (aux) into *out.
Status Compose(std::uint32_t unit, Picture* out);

// Writes the picture as an 8-bit RGB PNG file: true, or false with the
// reason in *error.
bool WritePng(const Picture& picture, const std::string& path, std::string* error);

}  // namespace halyard::board::screen
