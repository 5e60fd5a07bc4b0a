// The BDF reader: records and metrics of a good file, the refusal of bad
// files with the reader's error number and line, the converters, and the
// record checks that guard against programming errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "UtilText.h"
#include "bdf_fixture.h"
#include "halyard/testing/board_fixture.h"
#include "stdout_death.h"

namespace {

using halyard::testing::ScratchRoot;

// Takes a font text through the reader: Load writes it as t.bdf under the scratch root, makes a
// 256-slot font record, runs utilFontLoad with standard output captured, and hands back the font,
// the result and the printed text. The tests then look into the record itself, at its slots and
// its glyph pool. Fonts collect in fonts_, so one test can load many files, and they are destroyed
// before the table they point to.
class FontLoad : public ::testing::Test {
 protected:
  void SetUp() override { table_ = utilFontTableCreate("/udma/fonts/", 10); }
  void TearDown() override {
    for (utilFont* f : fonts_) utilFontDestroy(f);
    utilFontTableDestroy(table_);
  }
  // Writes the file, loads it as font "t"; the reader's output in *out.
  utilFont* Load(const std::string& text, int* result, std::string* out = nullptr) {
    bdf::Write(root_, "t", text);
    utilFont* f = utilFontCreate(table_, "t", 256);
    // Kept before the load runs, so TearDown destroys the font whether the load succeeds or not.
    fonts_.push_back(f);
    ::testing::internal::CaptureStdout();
    *result = utilFontLoad(f);
    std::string printed = ::testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return f;
  }
  static int GlyphCount(const utilFont* f) {
    int n = 0;
    for (uint32_t i = 0; i < f->fontCount; ++i) n += f->fontTable[i] != nullptr;
    return n;
  }

  ScratchRoot root_;
  utilFontTable* table_ = nullptr;
  std::vector<utilFont*> fonts_;
};

// CHARS counts blocks, not glyphs: 5 is right although the codes -1 and 256 get no slot and only
// 65, 66 and 67 become glyphs. The last three blocks carry no DWIDTH or BBX, so the height 2 of
// the wide block still holds and each of them needs two rows. Moving a block can therefore change
// the metrics of those after it.
const char* kGoodFont =
    "COMMENT before the font\n"
    "\n"
    "STARTFONT 2.1\n"
    "COMMENT x\n"
    "FONT -x-test\n"
    "FONT_ASCENT 7\n"
    "SIZE 10 75 75\n"
    "FONTBOUNDINGBOX 33 7 0 0\n"
    "STARTPROPERTIES 1\n"
    "ANYTHING goes here\n"
    "ENDPROPERTIES\n"
    "CHARS 5\n"
    "\n"
    "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 5 7 0 0\nATTRIBUTES 0\nBITMAP\n"
    "20\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
    "STARTCHAR wide\nENCODING 66\nDWIDTH 34 1\nBBX 33 2 -1 -2\nBITMAP\nFFFFFFFF80\n8\nENDCHAR\n"
    "STARTCHAR unencoded\nENCODING -1\nBITMAP\nFF\nFF\nENDCHAR\n"
    "STARTCHAR beyond\nENCODING 256\nBITMAP\n00\n00\nENDCHAR\n"
    "STARTCHAR inherits\nENCODING 67 0\nBITMAP\nCOMMENT row\n00\nENDCHAR\n"
    "ENDFONT\n";

TEST_F(FontLoad, GoodFileGivesGlyphsMetricsAndBitmaps) {
  int result = -2;
  utilFont* f = Load(kGoodFont, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(GlyphCount(f), 3);
  // 8 x 7 for A, 36 x 2 for each of the two wide glyphs: exactly the pool.
  EXPECT_EQ(f->glyphPoolFree, 0);
  EXPECT_EQ(f->glyphPoolNext - f->glyphPool, 200);

  struct Case {
    int code, dwidthX, dwidthY, w, h, x, y;
    uint32_t rowBytes;
    // Hex digits fill a row from its top bit, so "20" becomes 0x20000000. There is one bit per
    // pixel, yet a row spans rowBytes, the width rounded up to a multiple of 4, and the words past
    // the pixels stay zero. For 33 pixels that is 36 bytes or 9 words: eight digits F fill the
    // first word and "80" starts the second.
    std::vector<uint32_t> words;  // every row, every word
  } cases[] = {
      {65, 6, 0, 5, 7, 0, 0, 8,
       {0x20000000, 0, 0x50000000, 0, 0x88000000, 0, 0xF8000000, 0, 0x88000000, 0, 0x88000000, 0,
        0x88000000, 0}},
      {66, 34, 1, 33, 2, -1, -2, 36,
       {0xFFFFFFFF, 0x80000000, 0, 0, 0, 0, 0, 0, 0, 0x80000000, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Metrics of the block before; "COMMENT" read as a row: C, then O ends it.
      {67, 34, 1, 33, 2, -1, -2, 36,
       {0xC0000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const utilGlyph* g = f->fontTable[c.code];
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->glyphMagic, GLYPH_MAGIC);
    EXPECT_EQ(g->font, f);
    EXPECT_EQ(g->value, c.code);
    EXPECT_EQ(g->dwidthX, c.dwidthX);
    EXPECT_EQ(g->dwidthY, c.dwidthY);
    EXPECT_EQ(g->bbxW, c.w);
    EXPECT_EQ(g->bbxH, c.h);
    EXPECT_EQ(g->bbxX, c.x);
    EXPECT_EQ(g->bbxY, c.y);
    EXPECT_EQ(g->rowBytes, c.rowBytes);
    EXPECT_GE(reinterpret_cast<uint8_t*>(g->bitmap), f->glyphPool);
    std::vector<uint32_t> words(g->bitmap, g->bitmap + g->rowBytes / 4 * g->bbxH);
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(FontLoad, BadFilesAreRefusedWithTheirErrorAndLine) {
  const std::string h = "STARTFONT 2.1\nFONT x\nSIZE 8 75 75\n";  // 3 lines
  auto block = [](int code, const char* bbx = "3 1 0 0", const char* rows = "E0\n") {
    return std::string("STARTCHAR a\nENCODING ") + std::to_string(code) + "\nDWIDTH 4 0\nBBX " +
           bbx + "\nBITMAP\n" + rows + "ENDCHAR\n";
  };
  const std::string one = h + "CHARS 1\nSTARTCHAR a\n";  // block lines from 6 on
  struct Case {
    const char* what;
    std::string text;
    // The last number is what remains in the slots after the refusal, which is not the number of
    // complete blocks: when CHARS is too large the finished block for 65 leaves nothing, while a
    // repeated code leaves the first glyph in place.
    int error, line, glyphs;
  } cases[] = {
      {"empty file", "", 388, 0, 0},
      {"no STARTFONT", "COMMENT only\n\n", 388, 2, 0},
      {"no ENDFONT", h, 391, 3, 0},
      {"open properties", h + "STARTPROPERTIES 1\nFOO 1\n", 408, 5, 0},
      {"CHARS without count", h + "CHARS\n", 415, 4, 0},
      {"CHARS not a number", h + "CHARS many\n", 415, 4, 0},
      {"more CHARS than blocks", h + "CHARS 2\n" + block(65) + "ENDFONT\n", 427, 12, 0},
      {"fewer CHARS than blocks", h + "CHARS 1\n" + block(65) + block(66) + "ENDFONT\n", 543, 12, 0},
      {"end inside a block", one + "ENCODING 65\n", 429, 6, 0},
      {"ENCODING without number", one + "ENCODING\n", 438, 6, 0},
      {"DWIDTH without x", one + "DWIDTH\n", 447, 6, 0},
      {"DWIDTH without y", one + "DWIDTH 4\n", 450, 6, 0},
      {"BBX without w", one + "BBX\n", 456, 6, 0},
      {"BBX without h", one + "BBX 3\n", 459, 6, 0},
      {"BBX without x", one + "BBX 3 1\n", 462, 6, 0},
      {"BBX without y", one + "BBX 3 1 0\n", 465, 6, 0},
      {"second BITMAP", one + "ENCODING 65\nDWIDTH 4 0\nBBX 3 1 0 0\nBITMAP\nE0\nBITMAP\nE0\nENDCHAR\nENDFONT\n",
       476, 11, 1},
      {"code twice", h + "CHARS 2\n" + block(65) + block(65) + "ENDFONT\n", 480, 16, 1},
      {"rows cut short", one + "ENCODING 65\nDWIDTH 4 0\nBBX 3 2 0 0\nBITMAP\nE0\n", 492, 10, 0},
      {"rows cut short, code beyond", one + "ENCODING 300\nDWIDTH 4 0\nBBX 3 2 0 0\nBITMAP\nE0\n", 533, 10, 0},
      {"rows cut short, unencoded", one + "ENCODING -1\nDWIDTH 4 0\nBBX 3 2 0 0\nBITMAP\nE0\n", 533, 10, 0},
      {"unknown keyword in a block", one + "ENCODING 65\nFOO\n", 538, 7, 0},
      {"empty line in a block", one + "ENCODING 65\n\n", 538, 7, 0},
      {"empty line in the header", h + "\n", 543, 4, 0},
      {"unknown keyword in the header", h + "GLYPHS 3\n", 543, 4, 0},
      {"boxes too large for any pool", one + "ENCODING 65\nDWIDTH 4 0\nBBX 100000 100000 0 0\nBITMAP\n",
       549, 9, 0},
      {"number past 32 bits", one + "ENCODING 4294967361\n", 438, 6, 0},
  };
  // Two of the cases turn on integer range. 4294967361 is 2^32 + 65 and would pass for code 65 if
  // it were cut to 32 bits; it is refused like a missing number. A box of 100000 x 100000 needs
  // 10^10 bytes, more than 32 bits can count, and is refused at its BITMAP line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = 0;
    std::string out;
    utilFont* f = Load(c.text, &result, &out);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "utilFontLoad(): Error: Source file \"utils/UtilText\", line " +
                       std::to_string(c.error) + ": Aborting at font file \"/udma/fonts/t.bdf\", line " +
                       std::to_string(c.line) + "\n");
    EXPECT_EQ(GlyphCount(f), c.glyphs);
  }
}

// A box of 0 x 0 has no rows, so ENDCHAR follows BITMAP at once. The block still counts towards
// CHARS, but slot 32 stays null although DWIDTH gives an advance of 4, so a successful load can
// leave empty slots for codes the file names.
TEST_F(FontLoad, EmptyBoxesAreLeftOutAndTheLoadGoesOn) {
  int result = -2;
  utilFont* f = Load(
      "STARTFONT 2.1\nCHARS 2\n"
      "STARTCHAR e\nENCODING 32\nDWIDTH 4 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n"
      "STARTCHAR a\nENCODING 65\nDWIDTH 4 0\nBBX 3 1 0 0\nBITMAP\nE0\nENDCHAR\nENDFONT\n",
      &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f->fontTable[32], nullptr);
  ASSERT_NE(f->fontTable[65], nullptr);
  EXPECT_EQ(f->fontTable[65]->bitmap[0], 0xE0000000u);
}

// Load is not used here because it would write the file first.
TEST_F(FontLoad, MissingFileFailsWithoutGlyphs) {
  utilFont* f = utilFontCreate(table_, "absent", 256);
  fonts_.push_back(f);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(utilFontLoad(f), -1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("/udma/fonts/absent.bdf"),
            std::string::npos);
  EXPECT_EQ(GlyphCount(f), 0);
}

TEST(FontRecords, TableAndFontFields) {
  utilFontTable* t = utilFontTableCreate("/udma/fonts/", 10);
  EXPECT_EQ(t->fonttableMagic, FONTTABLE_MAGIC);
  EXPECT_STREQ(t->path, "/udma/fonts/");
  EXPECT_EQ(t->count, 10u);
  for (uint32_t i = 0; i < t->count; ++i) EXPECT_EQ(t->slots[i], nullptr);
  utilFont* f = utilFontCreate(t, "courb10", 128);
  EXPECT_EQ(f->fontMagic, FONT_MAGIC);
  EXPECT_EQ(f->fonttable, t);
  EXPECT_STREQ(f->name, "courb10");
  EXPECT_EQ(f->fontCount, 128u);
  EXPECT_EQ(f->glyphPool, nullptr);
  utilFontDestroy(f);
  utilFontTableDestroy(t);
}

// 5 x 7 gives 8 * 7 = 56 bytes, 33 x 2 gives 36 * 2 = 72, a width of 4 or 8 stays as it is, and a
// height of 0 gives 0. The font may be null here, and the offsets 3 and -2 add nothing.
TEST(FontRecords, GlyphSizeTakesWidthRoundedToFourTimesHeight) {
  struct Case {
    int w, h, bytes;
  } cases[] = {{5, 7, 56}, {33, 2, 72}, {1, 1, 4}, {4, 1, 4}, {8, 3, 24}, {6, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GlyphSize(nullptr, 65, 0, 0, c.w, c.h, 3, -2), c.bytes) << c.w << "x" << c.h;
}

TEST(FontRecords, GlyphCreateTakesFromThePoolInOrder) {
  utilFontTable* t = utilFontTableCreate("/x/", 1);
  utilFont* f = utilFontCreate(t, "f", 256);
  f->glyphPool = f->glyphPoolNext = static_cast<uint8_t*>(utilT_QVMalloc(64, "test", f));
  f->glyphPoolFree = 64;
  utilGlyph* a = GlyphCreate(f, 10, 7, 0, 9, 2, 1, -1);  // 12 x 2
  // The 9 x 2 glyph before takes 12 * 2 = 24 bytes, so this one starts at offset 24. With its own
  // 4 bytes, 28 of the 64 are used. 255 is the last slot of the font.
  utilGlyph* b = GlyphCreate(f, 255, 7, 0, 3, 1, 0, 0);  // 4 x 1
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->bitmap), f->glyphPool);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b->bitmap), f->glyphPool + 24);
  EXPECT_EQ(a->rowBytes, 12u);
  EXPECT_EQ(f->glyphPoolFree, 64 - 28);
  EXPECT_EQ(f->fontTable[10], a);
  EXPECT_EQ(f->fontTable[255], b);
  utilFontDestroy(f);
  utilFontTableDestroy(t);
}

TEST(FontReader, RowConversion) {
  struct Case {
    const char* text;
    uint32_t rowBytes;
    std::vector<uint32_t> words;
  } cases[] = {
      {"FFFFFFFF80\n", 36, {0xFFFFFFFF, 0x80000000, 0, 0, 0, 0, 0, 0, 0}},
      {"8\n", 8, {0x80000000, 0}},
      {"a5\n", 4, {0xA5000000}},
      {"12345678\n", 8, {0x12345678, 0}},     // a full word, then a word of zeros
      {"123456789ABC\n", 4, {0x12345678}},    // digits past the row are dropped
      {"\n", 4, {0}},
      {"CO\n", 4, {0xC0000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The extra word at the end holds a marker that a converter running over the row would
    // overwrite.
    std::vector<uint32_t> row(c.rowBytes / 4 + 1, 0xDEADBEEF);
    std::fill(row.begin(), row.end() - 1, 0);
    // Conversion stops at the first character that is no hex digit, or when the row is full: "CO"
    // sets only the top four bits, and a 4-byte row keeps eight digits of "123456789ABC".
    CONVERT_BITMAP_HEX_FUNC(row.data(), c.rowBytes, c.text);
    EXPECT_EQ(row.back(), 0xDEADBEEFu) << "wrote past the row";
    row.pop_back();
    EXPECT_EQ(row, c.words);
  }
}

// A successful read moves the cursor past the number and past a newline directly after it, but
// leaves a following blank. A failed read moves nothing, not even over leading blanks. 2147483648,
// one more than the largest 32-bit int, is a failure and does not wrap.
TEST(FontReader, Numbers) {
  struct Case {
    const char* text;
    int ok, value;
    const char* rest;
  } cases[] = {
      {" 12 -3\n", 1, 12, " -3\n"}, {"\t-7\n", 1, -7, ""}, {" +5", 1, 5, ""},
      {" x\n", 0, 0, " x\n"},        {"", 0, 0, ""},          {" -2147483648 ", 1, INT32_MIN, " "},
      {" 2147483648", 0, 0, " 2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    int v = 0;
    EXPECT_EQ(FETCH_INT_FUNC(&cursor, &v), c.ok);
    EXPECT_EQ(v, c.value);
    EXPECT_STREQ(cursor, c.rest);
  }
}

std::string Literal(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (std::strchr("\\^$.|?*+()[]{}", ch)) out += '\\';
    out += ch;
  }
  return out;
}

TEST(FontRecordsDeathTest, ChecksEndTheProgramNamingTheCondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Zeroed and aligned to 8: raw itself passes the alignment check and then fails on its magic of
  // 0, while raw + 2 fails on the alignment. The 8 spare bytes leave room for that offset.
  alignas(8) static unsigned char raw[sizeof(utilFont) + 8] = {};
  struct Case {
    std::function<void()> call;
    const char* condition;
  } cases[] = {
      {[] { utilFontLoad(nullptr); }, "font != (utilFont *)0"},
      {[] { utilFontLoad(reinterpret_cast<utilFont*>(raw + 2)); },
       "(((UINT32)font) % sizeof(UINT32)) == 0"},
      {[] { utilFontDestroy(reinterpret_cast<utilFont*>(raw)); }, "font->fontMagic == FONT_MAGIC"},
      {[] { utilFontTableCreate(nullptr, 1); }, "path != (char *)0"},
      {[] { utilFontTableCreate("/x/", 0); }, "count > 0"},
      {[] { utilFontCreate(nullptr, "a", 1); }, "fonttable != (utilFontTable *)0"},
      {[] { utilFontCreate(utilFontTableCreate("/x/", 1), "", 1); }, "strlen(name) > 0"},
      {[] { GlyphDestroy(nullptr); }, "glyph != (utilGlyph *)0"},
      {[] {
         utilFont* f = utilFontCreate(utilFontTableCreate("/x/", 1), "f", 4);
         GlyphCreate(f, 4, 0, 0, 1, 1, 0, 0);
       },
       "value < (int)(font->fontCount)"},
      {[] {
         utilFont* f = utilFontCreate(utilFontTableCreate("/x/", 1), "f", 4);
         GlyphCreate(f, 1, 0, 0, 1, 1, 0, 0);  // no pool
       },
       "GlyphCreate: glyph space exhausted"},
      {[] {
         utilFontTable* t = utilFontTableCreate("/x/", 1);
         utilFontTableDestroy(t);
         utilFont stale{};
         // The font's own magic is valid, so the load gets past that check and reaches the one on
         // the table.
         stale.fontMagic = FONT_MAGIC;
         stale.fonttable = reinterpret_cast<utilFontTable*>(raw);  // magic 0, as after destroy
         utilFontLoad(&stale);
       },
       "fonttable->fonttableMagic == FONTTABLE_MAGIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_LIB_DEATH(c.call(),
                     "ASSERT Failure at utils/UtilText line [0-9]+: " + Literal(c.condition));
  }
}

}  // namespace
