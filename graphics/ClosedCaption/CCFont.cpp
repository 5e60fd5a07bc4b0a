// The glyph blit. Clipping is per pixel, so a glyph may lie partly or wholly
// outside the pixmap.
#include "CCFont.h"

#include <cstdint>

#include "qv_errors.h"

namespace {

// Draws caption text from one-bit glyph bitmaps and keeps the table that picks a font by style,
// pen size, slant and display width. InitializeCCFontLibrary must build the table before
// CCFindFont can find anything, and TerminateCCFontLibrary frees it. CCFontPrint and CCPrintText
// walk a string, look up each byte's glyph, grow an optional bounding rectangle and call the blit
// for the pixmap's format. CCFontPrint advances by the glyph's own widths, while CCPrintText takes
// positions from CCGetNextXYposition.
constexpr const char* kSource = "graphics/ClosedCaption/CCFont";

// Tests the pointer before the contents: null, then four-byte alignment, then the magic number
// read through it.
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
  // Sums are 64-bit so that extreme positions cannot overflow before clipping.
  const int64_t left = int64_t(x) + glyph->bbxX;
  // y is the baseline and grows downward. With y 20, bbxY -2 and bbxH 10, top is 12, so rows 12 to
  // 21 are covered, two of them from the baseline down.
  const int64_t top = int64_t(y) - glyph->bbxY - glyph->bbxH;
  const int64_t w = pixmap->w, h = pixmap->h;
  const uint32_t wordsPerRow = glyph->rowBytes / 4;
  auto* base = static_cast<uint8_t*>(pixmap->baseAddr);
  for (int32_t r = 0; r < glyph->bbxH; ++r) {
    const int64_t row = top + r;
    const int64_t bufRow = row - pixmap->y;
    // Both tests matter once pixmap->y is not 0. With y 10 and h 50, row 5 gives buffer row -5 and
    // is skipped; with y -10, row 45 gives 55 and is skipped too.
    if (row < 0 || row >= h || bufRow < 0 || bufRow >= h) continue;
    const uint32_t* bits = glyph->bitmap + size_t(r) * wordsPerRow;
    // pitch counts four-byte units whatever the pixel size, so it is scaled to bytes before the
    // cast to Pixel.
    auto* line = reinterpret_cast<Pixel*>(base + size_t(bufRow) * pixmap->pitch * 4u);
    uint32_t word = 0;
    for (int32_t c = 0; c < glyph->bbxW; ++c) {
      if (c % 32 == 0) {
        // Stops where the stored row ends even if bbxW is larger: with rowBytes 4 and bbxW 40,
        // columns 32 to 39 are not drawn.
        if (uint32_t(c / 32) >= wordsPerRow) break;
        word = bits[c / 32];
      }
      // The leftmost pixel is the top bit, so column 33 is bit 0x40000000 of the second word.
      // Clear bits leave the background untouched.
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
  // Keeps only the low eight bits, the palette index.
  DrawGlyph<uint8_t>(glyph, x, y, pixmap, uint8_t(colour));
}

extern "C" void CharDrawToPallet16(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap,
                                   uint32_t colour) {
  // The colour must already be in the pixmap's 16-bit layout, as it is only truncated here.
  DrawGlyph<uint16_t>(glyph, x, y, pixmap, uint16_t(colour));
}

extern "C" void CharDrawToPallet32(const CCGlyph* glyph, int32_t x, int32_t y, QVPixMap* pixmap,
                                   uint32_t colour) {
  DrawGlyph<uint32_t>(glyph, x, y, pixmap, colour);
}

// --- The caption font library ---------------------------------------------
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "CCGraphics.h"
#include "QVRect.h"
#include "display_unit.h"

extern "C" {

CCFontLookup* CCFontLookupTable = nullptr;
bool CCFontInitialized = false;

// The zeroed head has a null font, which CCFontAdd takes as a free first slot.
CCFontLookup* CCFontTableCreate(void) {
  auto* table = static_cast<CCFontLookup*>(std::calloc(1, sizeof(CCFontLookup)));
  if (table == nullptr) AssertPrint(kSource, __LINE__, "table != (CCFontLookup *)0");
  if (reinterpret_cast<uintptr_t>(table) % sizeof(uint32_t) != 0)
    AssertPrint(kSource, __LINE__, "(((UINT32)table) % sizeof(UINT32)) == 0");
  table->magic = FONTTABLE_MAGIC;
  return table;
}

// Fills the head if it has no font yet, otherwise appends at the tail, so search order is the
// order of adding. Duplicates are not checked; the earlier one is found first.
void CCFontAdd(uint32_t style, uint32_t penSize, uint32_t displayWidth, bool italics, CCFont* font,
               CCFontLookup* table) {
  if (table == nullptr) AssertPrint(kSource, __LINE__, "Font Table is NULL");
  CCFontLookup* entry = table;
  if (table->font != nullptr) {
    entry = static_cast<CCFontLookup*>(std::calloc(1, sizeof(CCFontLookup)));
    // A failed allocation drops this font only; the list itself is unchanged.
    if (entry == nullptr) {
      std::printf("CCFontAdd : Cannot allocate Memory\n");
      return;
    }
    CCFontLookup* last = table;
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  }
  *entry = CCFontLookup{FONTTABLE_MAGIC, style, penSize, displayWidth, italics, font, nullptr};
}

namespace {

struct Registration {
  uint32_t style;
  bool italics;
  CCFont* byWidth[3][3];  // 1920, 1280, 720 by pen size 0, 1, 2
};

}  // namespace

// Builds 72 entries: nine (three widths by three pen sizes) for each of eight style and slant
// sets. A repeated call does nothing.
uint32_t InitializeCCFontLibrary(void) {
  if (CCFontInitialized) return noError;
  CCFontLookup* table = CCFontTableCreate();
  // Rows are widths and columns pen sizes, so pen size 2 at 1280 gives courb14Font.
  CCFont* courier[3][3] = {{&courb14Font, &courb18Font, &courb18Font},
                           {&courb10Font, &courb12Font, &courb14Font},
                           {&courb08Font, &courb10Font, &courb12Font}};
  const Registration regs[] = {
      {2, false, {{&timb10Font, &timb12Font, &timb12Font}, {&timb08Font, &timb10Font, &timb10Font},
                  {&timb08Font, &timb10Font, &timb10Font}}},
      {2, true, {{&timbi10Font, &timbi12Font, &timbi12Font}, {&timbi08Font, &timbi10Font, &timbi10Font},
                 {&timbi08Font, &timbi10Font, &timbi10Font}}},
      {3, false, {{&helvb10Font, &helvb12Font, &helvb12Font}, {&helvb08Font, &helvb10Font, &helvb10Font},
                  {&helvb08Font, &helvb10Font, &helvb10Font}}},
  };
  const uint32_t widths[3] = {1920, 1280, 720};
  auto add = [&](uint32_t style, bool italics, CCFont* const (&set)[3][3]) {
    for (int w = 0; w < 3; ++w)
      for (uint32_t size = 0; size < 3; ++size) CCFontAdd(style, size, widths[w], italics, set[w][size], table);
  };
  for (uint32_t style : {1u, 4u, 5u, 6u, 7u}) add(style, false, courier);
  for (const Registration& r : regs) add(r.style, r.italics, r.byWidth);
  // Published only once the list is complete.
  CCFontLookupTable = table;
  CCFontInitialized = true;
  return noError;
}

// Frees the table entries but not the fonts they point to. Clearing the flag lets the library be
// built again.
void TerminateCCFontLibrary(void) {
  if (!CCFontInitialized) return;
  for (CCFontLookup* e = CCFontLookupTable; e != nullptr;) {
    CCFontLookup* next = e->next;
    std::free(e);
    e = next;
  }
  CCFontLookupTable = nullptr;
  CCFontInitialized = false;
}

// Style, pen size and width must match; slant is only preferred. Returns null when nothing fits or
// no timing is known, and the print functions accept a null font.
CCFont* CCFindFont(uint32_t penSize, uint32_t fontStyle, bool italics) {
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  GetCurrentQVVideoInformation(0, &display, &timing);
  if (timing == nullptr) {
    std::printf("\n CCFindFont: timing is NULL!");
    return nullptr;
  }
  uint32_t width = timing->horizontalActivePixels;
  CCFont* nearly = nullptr;
  for (CCFontLookup* e = CCFontLookupTable; e != nullptr; e = e->next) {
    if (e->magic != FONTTABLE_MAGIC || e->font == nullptr) continue;
    if (e->fontStyle != fontStyle || e->penSize != penSize) continue;
    // A 704-pixel display shares the 720 fonts.
    bool widthMatches = e->displayWidth == 720 ? (width == 720 || width == 704) : e->displayWidth == width;
    if (!widthMatches) continue;
    if (e->italics == italics) return e->font;
    // Remembered in case the wanted slant is absent: italic style 3 falls back to the upright
    // font.
    nearly = e->font;
  }
  return nearly;
}

namespace {

// The glyph routine for the pixmap's format; null for a format glyphs
// cannot be drawn into.
using DrawFn = void (*)(const CCGlyph*, int32_t, int32_t, QVPixMap*, uint32_t);
DrawFn DrawFor(const QVPixMap* p) {
  switch (p->fmt & QV_FORMAT_CODE_MASK) {
    case RGB32: return CharDrawToPallet32;
    case RGB16:
    case RGB12:
    case RGB15: return CharDrawToPallet16;
    case INDEX8: return CharDrawToPallet8;
    default: return nullptr;
  }
}

// Adds the glyph's full box, placed as DrawGlyph places it but not clipped to the pixmap.
void Unite(QV_RECT* rect, const CCGlyph* g, int32_t x, int32_t y) {
  if (rect == nullptr) return;
  QV_RECT box{x + g->bbxX, y - g->bbxY - g->bbxH, g->bbxW, g->bbxH};
  QVUnionRect(rect, &box, rect);
}

}  // namespace

void CCFontPrint(CCFont* font, int32_t x, int32_t y, QVPixMap* pixmap, const char* text, uint32_t colour,
                 QV_RECT* rect) {
  if (rect != nullptr) rect->w = 0;
  if (font == nullptr || pixmap == nullptr || text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const CCGlyph* g = font->fontTable[static_cast<uint8_t>(*p)];
    // A character without a glyph is skipped and takes no space.
    if (g == nullptr) continue;
    Unite(rect, g, x, y);
    DrawFn draw = DrawFor(pixmap);
    if (draw == nullptr) {
      std::printf("Illegal format passed to FontPrint");
      return;
    }
    draw(g, x, y, pixmap, colour);
    x += g->dwidthX;
    // Subtracted because y grows downward.
    y -= g->dwidthY;
  }
}

void CCPrintText(CCFont* font, const char* text, uint32_t colour, QV_RECT* rect, uint32_t textOffset,
                 CCWindow* window, bool first) {
  if (rect != nullptr) rect->w = 0;
  if (font == nullptr || text == nullptr || window == nullptr || window->windowMap == nullptr) return;
  QVPixMap* pixmap = window->windowMap;
  int32_t x = 0, y = 0;
  DrawFn draw = DrawFor(pixmap);
  for (uint32_t i = 0; text[i] != '\0'; ++i) {
    const CCGlyph* g = font->fontTable[static_cast<uint8_t>(text[i])];
    if (i == 0 && first) CCGetNextXYposition(window, &x, &y, g, colour, textOffset, 0, true);
    if (g != nullptr) {
      Unite(rect, g, x, y);
      if (draw == nullptr) {
        std::printf("Illegal format passed to FontPrint");
        return;
      }
      draw(g, x, y, pixmap, colour);
    }
    // Asks for the next character's place, so nothing is asked after the last one. For "AB" with
    // first set, the calls carry index 0, then 1. g may be null here: a missing glyph is not drawn
    // but still takes this step.
    if (text[i + 1] != '\0') CCGetNextXYposition(window, &x, &y, g, colour, textOffset, i + 1, false);
  }
}

}  // extern "C"
