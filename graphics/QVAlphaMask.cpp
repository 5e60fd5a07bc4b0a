/*
 * Overwrites the alpha bytes of a pixmap in place, using a weighted sum of each pixel's own red,
 * green and blue.
 */
#include "QVAlphaMask.h"

#include <cstddef>
#include <cstdint>

extern "C" void QVLuminanceToAlpha(QVPixMap* p) {
  for (int32_t y = 0; y < p->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p->baseAddr) + size_t{4} * p->pitch * y);
    for (int32_t x = 0; x < p->w; ++x) {
      const uint32_t w = row[x];
      // The weights add up to 128. White gives 128 * 255 + 192 = 32832, which shifts down to 128;
      // without the 192 it would stop at 127.
      const uint32_t l = (38 * ((w >> 16) & 0xFF) + 76 * ((w >> 8) & 0xFF) + 14 * (w & 0xFF) + 192) >> 8;
      row[x] = l << 24 | (w & 0xFFFFFFu);
    }
  }
}
