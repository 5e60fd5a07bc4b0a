// Test helper: MNG streams built from the chunk layout (no Debian tool
// writes MNG), with zlib for the image data and the CRCs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "image_files.h"

namespace halyard::testing {

inline Bytes BE32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes BE16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes MngSignature() { return {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

inline Bytes Mhdr(uint32_t w, uint32_t h, uint32_t ticksPerSecond, uint32_t frames) {
  return Chunk("MHDR", Cat({BE32(w), BE32(h), BE32(ticksPerSecond), BE32(0), BE32(frames), BE32(0), BE32(0)}));
}

// Framing mode 1 with a default interframe delay from here on.
inline Bytes Fram(uint32_t delay) { return Chunk("FRAM", Cat({{1, 0, 2, 0, 0, 0}, BE32(delay)})); }

inline Bytes Loop(uint32_t repeat) { return Chunk("LOOP", Cat({{0}, BE32(repeat)})); }
inline Bytes Endl() { return Chunk("ENDL", {0}); }
inline Bytes Defi(uint16_t id, uint8_t doNotShow) { return Chunk("DEFI", Cat({BE16(id), {doNotShow, 0}})); }
inline Bytes Show(uint16_t first, uint16_t last) { return Chunk("SHOW", Cat({BE16(first), BE16(last), {0}})); }
inline Bytes Mend() { return Chunk("MEND", {}); }

struct Rgb {
  uint8_t r, g, b;
};

// An 8-bit paletted image: IHDR, PLTE, optional tRNS, IDAT, IEND.
inline Bytes IndexedImage(uint32_t w, uint32_t h, const std::vector<Rgb>& palette, const Bytes& indices,
                          const Bytes& trns = {}) {
  Bytes pal;
  for (const Rgb& c : palette) pal.insert(pal.end(), {c.r, c.g, c.b});
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter type none
    raw.insert(raw.end(), indices.begin() + y * w, indices.begin() + (y + 1) * w);
  }
  uLongf n = compressBound(raw.size());
  Bytes z(n);
  compress(z.data(), &n, raw.data(), raw.size());
  z.resize(n);
  Bytes out = Cat({Chunk("IHDR", Cat({BE32(w), BE32(h), {8, 3, 0, 0, 0}})), Chunk("PLTE", pal)});
  if (!trns.empty()) out = Cat({out, Chunk("tRNS", trns)});
  return Cat({out, Chunk("IDAT", z), Chunk("IEND", {})});
}

}  // namespace halyard::testing
