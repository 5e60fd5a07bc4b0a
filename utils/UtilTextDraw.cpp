// Text drawing with the bitmap fonts, and the player's fifteen standard
// fonts loaded from the installation's "fonts/" directory.
#include <cstdio>
#include <string>

#include "QVRect.h"
#include "UtilText.h"
#include "QVPlatform.h"
#include "trace.h"

extern "C" {

utilFontTable* utilfonttable = nullptr;
utilFont* fontCourierBold10 = nullptr;
utilFont* fontCourierBold12 = nullptr;
utilFont* fontCourierBold14 = nullptr;
utilFont* fontCourierBold18 = nullptr;
utilFont* fontCourierBoldOblique18 = nullptr;
utilFont* fontTimesBold08 = nullptr;
utilFont* fontTimesRegular08 = nullptr;
utilFont* fontTimesRegular10 = nullptr;
utilFont* fontTimesBold14 = nullptr;
utilFont* fontTimesBold18 = nullptr;
utilFont* fontTimesBoldItalic18 = nullptr;
utilFont* fontHelveticaBold24 = nullptr;
utilFont* fontHelveticaBold12 = nullptr;
utilFont* fontHelveticaBold10 = nullptr;
utilFont* fontHelveticaBold08 = nullptr;

}  // extern "C"

namespace {

struct StandardFont {
  utilFont** global;
  const char* name;
};

// In the order they are created and loaded.
const StandardFont kStandardFonts[] = {
    {&fontCourierBold10, "courb10"},     {&fontCourierBold12, "courb12"},
    {&fontCourierBold14, "courb14"},     {&fontCourierBold18, "courb18"},
    {&fontCourierBoldOblique18, "courbo18"}, {&fontTimesBold08, "timb08"},
    {&fontTimesRegular08, "timr08"},     {&fontTimesRegular10, "timr10"},
    {&fontTimesBold14, "timb14"},        {&fontTimesBold18, "timb18"},
    {&fontTimesBoldItalic18, "timbi18"}, {&fontHelveticaBold24, "helvb24"},
    {&fontHelveticaBold12, "helvb12"},   {&fontHelveticaBold10, "helvb10"},
    {&fontHelveticaBold08, "helvb08"},
};

constexpr int kStandardGlyphSlots = 256;
constexpr int kTableSlots = 10;

}  // namespace

extern "C" void utilFontPrint(utilFont* font, int32_t x, int32_t y, QVPixMap* pixmap,
                              const char* text, uint32_t colour, QV_RECT* modRect) {
  QVTRACE_IN(TRACE_UTILS, TRACE_P2, "utilFontPrint(0x%08X,%d,%d,0x%08X,%s,%d,modRect%s)",
             uint32_t(reinterpret_cast<uintptr_t>(font)), x, y,
             uint32_t(reinterpret_cast<uintptr_t>(pixmap)), text ? text : "(null)", int32_t(colour),
             TRACE_PRINT_RECT(modRect, 0));
  if (modRect != nullptr) modRect->w = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    // A font of fewer than 128 slots has no glyph past its last slot.
    const uint32_t code = *p & 0x7Fu;
    const utilGlyph* glyph = code < font->fontCount ? font->fontTable[code] : nullptr;
    if (glyph == nullptr) continue;
    if (modRect != nullptr) {
      QV_RECT box{x + glyph->bbxX, y - glyph->bbxY - glyph->bbxH, glyph->bbxW, glyph->bbxH};
      QVUnionRect(modRect, &box, modRect);
    }
    bool drawn = true;
    switch (pixmap->fmt) {
      case RGB32:
        CharDrawToPallet32(glyph, x, y, pixmap, colour);
        break;
      case RGB16:
      case RGB12:
      case RGB15:
        CharDrawToPallet16(glyph, x, y, pixmap, colour);
        break;
      case INDEX8:
        CharDrawToPallet8(glyph, x, y, pixmap, colour & 0xFF);
        break;
      default:
        std::printf("Illegal format passed to FontPrint");
        std::fflush(stdout);
        drawn = false;
        break;
    }
    if (!drawn) break;
    x += glyph->dwidthX;
    y -= glyph->dwidthY;
  }
  QVTRACE_OUT(TRACE_UTILS, TRACE_P2, "utilFontPrint", "%s", "void");
}

extern "C" void utilFontHelperInit(void) {
  QVTRACE_IN(TRACE_UTILS, TRACE_P1, "utilFontHelperInit(%s)", "void");
  if (utilfonttable == nullptr) {
    const std::string dir = std::string(Ravelin_getRootDir()) + "fonts/";
    utilfonttable = utilFontTableCreate(dir.c_str(), kTableSlots);
    for (const StandardFont& f : kStandardFonts) {
      utilT_KeepForever(*f.global);  // fonts are never released
      *f.global = utilFontCreate(utilfonttable, f.name, kStandardGlyphSlots);
      if (*f.global != nullptr) utilFontLoad(*f.global);
    }
  }
  QVTRACE_OUT(TRACE_UTILS, TRACE_P1, "utilFontHelperInit", "%s", "void");
}

extern "C" void utilFontHelperDestroy(void) {
  QVTRACE_IN(TRACE_UTILS, TRACE_P1, "utilFontHelperDestroy(%s)", "void");
  if (utilfonttable != nullptr) {
    utilFontTableDestroy(utilfonttable);
    utilfonttable = nullptr;
  }
  QVTRACE_OUT(TRACE_UTILS, TRACE_P1, "utilFontHelperDestroy", "%s", "void");
}
