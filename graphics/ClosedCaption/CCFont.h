// The glyph record of the bitmap fonts and the glyph blit into 8-, 16- and
// 32-bit pixmaps. The player's text renderer uses the same record.
#pragma once

#include <cstdint>

#include "QVPixMap.h"

extern "C" {

#define GLYPH_MAGIC 0x776C8783u
#define FONT_MAGIC 0xB43AE984u
#define FONTTABLE_MAGIC 0x0C6A43E8u

// One character. Rows are `rowBytes` apart, top row first; pixel c of a row
// is bit 31 - (c % 32) of the row's 32-bit word c / 32.
struct CCGlyph {
  uint32_t glyphMagic;
  void* font;  // the owning font record
  int32_t value;
  int32_t dwidthX;
  int32_t dwidthY;  // positive upwards: subtracted from y
  int32_t bbxW;
  int32_t bbxH;
  int32_t bbxX;
  int32_t bbxY;  // bottom row above the baseline, upwards positive
  uint32_t rowBytes;
  uint32_t* bitmap;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CCGlyph) == 44, "board layout");
#endif

// Draw one glyph with its pen at (x, y), y on the baseline. Set bits write
// the colour (its low 8 or 16 bits for the narrower formats); clear bits
// leave the pixel. Pixels outside the pixmap are not written.
void CharDrawToPallet8(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, uint32_t colour);
void CharDrawToPallet16(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, uint32_t colour);
void CharDrawToPallet32(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, uint32_t colour);

}  // extern "C"
