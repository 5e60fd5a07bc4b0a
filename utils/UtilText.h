// The player's bitmap fonts: the font table, font and glyph records, the
// two-pass BDF reader that fills them, text drawing into pixmaps and the
// fifteen standard fonts.
#pragma once

#include <cstdint>

#include "CCFont.h"
#include "QVPixMap.h"
#include "qv_rect.h"

extern "C" {

// Same layout as the caption glyph, drawn by the same blit; `font` holds
// the owning utilFont.
typedef CCGlyph utilGlyph;

struct utilFontTable {
  uint32_t fonttableMagic;
  char* path;  // font directory ending in "/"; font N is path + N + ".bdf"
  uint32_t count;
  struct utilFont** slots;
};

struct utilFont {
  uint32_t fontMagic;
  utilFontTable* fonttable;
  char* name;
  uint32_t fontCount;
  uint8_t* glyphPool;      // every bitmap of the font, one block
  uint8_t* glyphPoolNext;  // first byte not yet given to a glyph
  int32_t glyphPoolFree;
  utilGlyph** fontTable;   // by character code, null where there is none
};

utilFontTable* utilFontTableCreate(const char* path, int count);
void utilFontTableDestroy(utilFontTable* fonttable);
utilFont* utilFontCreate(utilFontTable* fonttable, const char* name, int count);
// 0 when the whole file was read, -1 on a format error or an unreadable file.
int utilFontLoad(utilFont* font);
void utilFontDestroy(utilFont* font);

int GlyphSize(utilFont* font, int value, int dwidthX, int dwidthY, int bbxW, int bbxH, int bbxX,
              int bbxY);
utilGlyph* GlyphCreate(utilFont* font, int value, int dwidthX, int dwidthY, int bbxW, int bbxH,
                       int bbxX, int bbxY);
void GlyphDestroy(utilGlyph* glyph);

// Zero-filled; `tag` and `argument` only label the block.
void* utilT_QVMalloc(uint32_t size, const char* tag, const void* argument);
void utilT_QVFree(void* block);
// Blocks that stay allocated for the life of the process (a destroyed font's
// name and pool, fonts replaced by a second start-up).
void utilT_KeepForever(void* block);

// The reader's converters: the next signed decimal of the current line
// (`*cursor` moves past it; 0 when there is none), and one bitmap row of
// hexadecimal digits into `rowBytes` bytes of words.
int FETCH_INT_FUNC(const char** cursor, int* out);
void CONVERT_BITMAP_HEX_FUNC(uint32_t* row, uint32_t rowBytes, const char* text);

// Draws `text` with its pen at (x, y), y on the baseline, into an RGB32,
// RGB16, RGB12, RGB15 or INDEX8 pixmap; `modRect` (or null) receives the
// union of the glyph boxes.
void utilFontPrint(utilFont* font, int32_t x, int32_t y, QVPixMap* pixmap, const char* text,
                   uint32_t colour, QV_RECT* modRect);

void utilFontHelperInit(void);
void utilFontHelperDestroy(void);

extern utilFontTable* utilfonttable;
extern utilFont* fontCourierBold10;
extern utilFont* fontCourierBold12;
extern utilFont* fontCourierBold14;
extern utilFont* fontCourierBold18;
extern utilFont* fontCourierBoldOblique18;
extern utilFont* fontTimesBold08;
extern utilFont* fontTimesRegular08;
extern utilFont* fontTimesRegular10;
extern utilFont* fontTimesBold14;
extern utilFont* fontTimesBold18;
extern utilFont* fontTimesBoldItalic18;
extern utilFont* fontHelveticaBold24;
extern utilFont* fontHelveticaBold12;
extern utilFont* fontHelveticaBold10;
extern utilFont* fontHelveticaBold08;

}  // extern "C"
