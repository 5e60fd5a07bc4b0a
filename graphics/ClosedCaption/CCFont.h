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

// One glyph set: its cell metrics and the 256 glyph pointers by byte.
struct CCFont {
  uint32_t fontMagic;
  uint32_t pixelSize;
  uint32_t verticalMetric;  // sub- and superscript shift: 0.4 of it
  uint32_t maxCharWidth;
  uint32_t maxCharHeight;
  uint32_t fontCount;  // 256
  uint32_t unused[3];
  CCGlyph** fontTable;
};

// One entry of the font lookup table.
struct CCFontLookup {
  uint32_t magic;  // FONTTABLE_MAGIC
  uint32_t fontStyle;
  uint32_t penSize;
  uint32_t displayWidth;  // 1920, 1280 or 720
  bool italics;
  CCFont* font;
  CCFontLookup* next;
};

// The built-in glyph sets.
extern CCFont courb08Font, courb10Font, courb12Font, courb14Font, courb18Font;
extern CCFont timb08Font, timb10Font, timb12Font, timbi08Font, timbi10Font, timbi12Font;
extern CCFont helvb08Font, helvb10Font, helvb12Font;

extern CCFontLookup* CCFontLookupTable;
extern bool CCFontInitialized;

uint32_t InitializeCCFontLibrary(void);
void TerminateCCFontLibrary(void);
CCFontLookup* CCFontTableCreate(void);
void CCFontAdd(uint32_t style, uint32_t penSize, uint32_t displayWidth, bool italics, CCFont* font,
               CCFontLookup* table);
// The glyph set for the pen on the current width of display 0; null when
// there is none.
CCFont* CCFindFont(uint32_t penSize, uint32_t fontStyle, bool italics);
struct CCWindow;
void CCPrintText(CCFont* font, const char* text, uint32_t colour, QV_RECT* rect, uint32_t textOffset,
                 CCWindow* window, bool first);
void CCFontPrint(CCFont* font, int32_t x, int32_t y, QVPixMap* pixmap, const char* text, uint32_t colour,
                 QV_RECT* rect);

// Draw one glyph with its pen at (x, y), y on the baseline. Set bits write
// the colour (its low 8 or 16 bits for the narrower formats); clear bits
// leave the pixel. Pixels outside the pixmap are not written.
void CharDrawToPallet8(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, uint32_t colour);
void CharDrawToPallet16(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, uint32_t colour);
void CharDrawToPallet32(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap, uint32_t colour);

}  // extern "C"
