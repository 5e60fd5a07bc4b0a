// The glyph blit. Clipping is per pixel, so a glyph may lie partly or wholly
// outside the pixmap.
#include "CCFont.h"

#include <cstdint>

#include "qv_errors.h"

namespace {

constexpr const char* kSource = "graphics/ClosedCaption/CCFont";

void CheckGlyph(const CCGlyph* glyph) {
  if (glyph == nullptr) AssertPrint(kSource, __LINE__, "glyph != (CCGlyph *)0");
  if (reinterpret_cast<uintptr_t>(glyph) % sizeof(uint32_t) != 0)
    AssertPrint(kSource, __LINE__, "(((UINT32)glyph) % sizeof(UINT32)) == 0");
  if (glyph->glyphMagic != GLYPH_MAGIC)
    AssertPrint(kSource, __LINE__, "glyph->glyphMagic == GLYPH_MAGIC");
}

// The buffer is addressed relative to the pixmap's own (x, y) while the
// clip is 0..w, 0..h; a pixmap placed away from the origin is also held to
// its buffer, so nothing outside it is ever written.
template <typename Pixel>
void DrawGlyph(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, Pixel colour) {
  CheckGlyph(glyph);
  if (pixmap == nullptr || pixmap->baseAddr == nullptr || glyph->bitmap == nullptr) return;
  const int64_t left = int64_t(x) + glyph->bbxX;
  const int64_t top = int64_t(y) - glyph->bbxY - glyph->bbxH;
  const int64_t w = pixmap->w, h = pixmap->h;
  const uint32_t wordsPerRow = glyph->rowBytes / 4;
  auto* base = static_cast<uint8_t*>(pixmap->baseAddr);
  for (int32_t r = 0; r < glyph->bbxH; ++r) {
    const int64_t row = top + r;
    const int64_t bufRow = row - pixmap->y;
    if (row < 0 || row >= h || bufRow < 0 || bufRow >= h) continue;
    const uint32_t* bits = glyph->bitmap + size_t(r) * wordsPerRow;
    auto* line = reinterpret_cast<Pixel*>(base + size_t(bufRow) * pixmap->pitch * 4u);
    uint32_t word = 0;
    for (int32_t c = 0; c < glyph->bbxW; ++c) {
      if (c % 32 == 0) {
        if (uint32_t(c / 32) >= wordsPerRow) break;
        word = bits[c / 32];
      }
      if ((word & (0x80000000u >> (c % 32))) == 0) continue;
      const int64_t col = left + c;
      const int64_t bufCol = col - pixmap->x;
      if (col < 0 || col >= w || bufCol < 0 || bufCol >= w) continue;
      line[bufCol] = colour;
    }
  }
}

}  // namespace

extern "C" void CharDrawToPallet8(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap,
                                  uint32_t colour) {
  DrawGlyph<uint8_t>(glyph, x, y, pixmap, uint8_t(colour));
}

extern "C" void CharDrawToPallet16(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap,
                                   uint32_t colour) {
  DrawGlyph<uint16_t>(glyph, x, y, pixmap, uint16_t(colour));
}

extern "C" void CharDrawToPallet32(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap,
                                   uint32_t colour) {
  DrawGlyph<uint32_t>(glyph, x, y, pixmap, colour);
}
