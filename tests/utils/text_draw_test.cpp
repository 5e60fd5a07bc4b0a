// Text drawn into heap pixmaps, compared pixel by pixel with the expected
// picture: placement on the baseline, advances, clipping, pixel formats,
// the touched rectangle, and the standard fonts' loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UtilText.h"
#include "bdf_fixture.h"
#include "halyard/testing/board_fixture.h"

namespace {

using halyard::testing::ScratchRoot;

// A: a 3x3 staircase on the baseline. g: 2x2 hanging one row below it,
// one column right of the pen. v: 1x1 that moves the pen one row up.
const std::vector<bdf::Glyph> kGlyphs = {
    {'A', 4, 0, 0, {"#..", "##.", "###"}},
    {'g', 3, 1, -1, {"##", ".#"}},
};

// Loads a font of three small glyphs and draws with it through utilFontPrint. A test makes a
// Canvas, a pixmap with its own buffer, prints a string at a pen position, and reads the buffer
// back as rows of characters, so that an expected result can be written down as a picture. The
// font is loaded anew for each test and destroyed before its table.
class TextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    bdf::Write(root_, "t", bdf::Font(kGlyphs) );
    // 'v' advances up: written by hand for its DWIDTH y.
    std::string text = bdf::Font(kGlyphs);
    text.insert(text.find("ENDFONT"),
                "STARTCHAR v\nENCODING 118\nDWIDTH 2 1\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n");
    // The count has to follow the inserted block, since the reader refuses a file whose CHARS
    // differs from its number of blocks.
    text.replace(text.find("CHARS 2"), 7, "CHARS 3");
    bdf::Write(root_, "t", text);
    table_ = utilFontTableCreate("/udma/fonts/", 10);
    font_ = utilFontCreate(table_, "t", 256);
    ASSERT_EQ(utilFontLoad(font_), 0);
  }
  void TearDown() override {
    utilFontDestroy(font_);
    utilFontTableDestroy(table_);
  }

  // A heap pixmap filled with `background`.
  struct Canvas {
    QVPixMap map{};
    std::vector<uint8_t> buffer;
    Canvas(uint8_t fmt, int32_t w, int32_t h, uint32_t background) {
      map.fmt = fmt;
      map.w = w;
      map.h = h;
      // The map goes in by pointer with format, width and height already set. Nothing else here
      // fills in pitch and psize, which At, Get and Set depend on, so this call has to come before
      // the filling loop.
      buffer.resize(size_t(QVGDLEBufferSize(&map)));
      // Taken after the resize, which may move the storage.
      map.baseAddr = buffer.data();
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) Set(x, y, background);
    }
    // pitch counts 4-byte words and psize counts bits, hence the * 4 and the / 8. In a 32-bit
    // pixmap pixel (4, 0) lies at byte 16. The coordinates are those of the buffer; the position
    // of the map does not enter into them.
    uint8_t* At(int32_t x, int32_t y) {
      return buffer.data() + size_t(y) * map.pitch * 4 + size_t(x) * (map.psize / 8);
    }
    uint32_t Get(int32_t x, int32_t y) {
      // Starts at zero because a narrow pixel fills only the low bytes on a little-endian host: a
      // 16-bit pixel reads as 0x1234 with nothing above it.
      uint32_t v = 0;
      std::memcpy(&v, At(x, y), map.psize / 8);
      return v;
    }
    void Set(int32_t x, int32_t y, uint32_t v) { std::memcpy(At(x, y), &v, map.psize / 8); }
    // '#' ink, '.' background, '?' anything else.
    std::vector<std::string> Picture(uint32_t ink, uint32_t background) {
      std::vector<std::string> rows;
      for (int32_t y = 0; y < map.h; ++y) {
        std::string r;
        for (int32_t x = 0; x < map.w; ++x) {
          uint32_t v = Get(x, y);
          r += v == ink ? '#' : v == background ? '.' : '?';
        }
        rows.push_back(r);
      }
      return rows;
    }
  };

  ScratchRoot root_;
  utilFontTable* table_ = nullptr;
  utilFont* font_ = nullptr;
};

// y is the baseline, and a box with offset 0 ends on the row above it: A at (0, 3) covers rows 0
// to 2. In "Ag" the pen moves 4 columns, g adds its offset of 1 and starts at column 5, and its
// offset of -1 puts it on rows 2 and 3. For "vvv" each advance of 1 in y lifts the pen a row, so
// the dots lie on rows 3, 2 and 1.
TEST_F(TextDraw, TextLandsOnItsBaselineAndIsClipped) {
  struct Case {
    const char* what;
    const char* text;
    int32_t x, y;
    std::vector<std::string> picture;  // 10 x 5
  } cases[] = {
      {"one glyph", "A", 0, 3,
       {"#.........", "##........", "###.......", "..........", ".........."}},
      {"advance", "AA", 1, 4,
       {"..........", ".#...#....", ".##..##...", ".###.###..", ".........."}},
      {"descender", "Ag", 0, 3,
       {"#.........", "##........", "###..##...", "......#...", ".........."}},
      {"upward advance", "vvv", 0, 4,
       {"..........", "....#.....", "..#.......", "#.........", ".........."}},
      {"codes without glyph do not advance", "\nA\n", 0, 3,
       {"#.........", "##........", "###.......", "..........", ".........."}},
      {"high codes use the glyph of code - 128", "\xC1", 0, 3,
       {"#.........", "##........", "###.......", "..........", ".........."}},
      {"left edge", "AA", -3, 3,
       {".#........", ".##.......", ".###......", "..........", ".........."}},
      {"left edge mid-glyph", "A", -1, 3,
       {"..........", "#.........", "##........", "..........", ".........."}},
      {"right and bottom edges", "A", 8, 6,
       {"..........", "..........", "..........", "........#.", "........##"}},
      {"top edge", "A", 0, 1,
       {"###.......", "..........", "..........", "..........", ".........."}},
      {"wholly outside", "A", 20, -20,
       {"..........", "..........", "..........", "..........", ".........."}},
      {"empty string", "", 0, 3,
       {"..........", "..........", "..........", "..........", ".........."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas(RGB32, 10, 5, 0x11111111);
    utilFontPrint(font_, c.x, c.y, &canvas.map, c.text, 0x80FF00FF, nullptr);
    EXPECT_EQ(canvas.Picture(0x80FF00FF, 0x11111111), c.picture);
  }
}

// The colour is cut to the pixel size, not converted: the three 16-bit formats all store the low
// half 0x1234, and INDEX8 stores 0xFE of 0x1FE. The backgrounds are chosen to fit the pixel too,
// or Picture would show them as '?'.
TEST_F(TextDraw, EachFormatGetsItsPartOfTheColour) {
  struct Case {
    uint8_t fmt;
    uint32_t colour, pixel, background;
  } cases[] = {
      {RGB32, 0xABCD1234, 0xABCD1234, 0x01010101}, {RGB16, 0xABCD1234, 0x1234, 0x0101},
      {RGB12, 0xABCD1234, 0x1234, 0x0101},         {RGB15, 0xABCD1234, 0x1234, 0x0101},
      {INDEX8, 0x1FE, 0xFE, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fmt));
    Canvas canvas(c.fmt, 6, 4, c.background);
    utilFontPrint(font_, 1, 3, &canvas.map, "A", c.colour, nullptr);
    EXPECT_EQ(canvas.Picture(c.pixel, c.background),
              (std::vector<std::string>{".#....", ".##...", ".###..", "......"}));
  }
}

// For "Ag" at (2, 4) the box of A is (2, 1, 3, 3). The pen then stands at 6, so g covers columns 7
// and 8 and rows 3 and 4. The union runs from column 2 to 8 and from row 1 to 4, which is 7 wide
// and 4 high.
TEST_F(TextDraw, ModifiedRectangleIsTheUnionOfGlyphBoxes) {
  struct Case {
    const char* text;
    int32_t x, y;
    QV_RECT expected;
  } cases[] = {
      {"A", 2, 4, {2, 1, 3, 3}},
      {"Ag", 2, 4, {2, 1, 7, 4}},      // g: (7, 3, 2, 2)
      {"A", -5, -5, {-5, -8, 3, 3}},   // not clipped to the pixmap
      {"vv", 0, 4, {0, 2, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Canvas canvas(RGB32, 10, 5, 0);
    // Filled with other values first, to show that the old contents are replaced and not united
    // with the glyph boxes.
    QV_RECT r{99, 99, 99, 99};
    utilFontPrint(font_, c.x, c.y, &canvas.map, c.text, 1, &r);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
  for (const char* nothing : {"", "\n\n"}) {
    Canvas canvas(RGB32, 10, 5, 0);
    QV_RECT r{1, 2, 3, 4};
    utilFontPrint(font_, 0, 3, &canvas.map, nothing, 1, &r);
    EXPECT_EQ(r.w, 0) << "empty";
  }
}

TEST_F(TextDraw, IllegalFormatEndsTheStringWithOneMessage) {
  for (uint8_t fmt : {uint8_t(AYCbCr), uint8_t(0x80 | RGB32), uint8_t(INDEX4)}) {
    SCOPED_TRACE(int(fmt));
    Canvas canvas(RGB32, 10, 5, 0x22);
    canvas.map.fmt = fmt;
    QV_RECT r{};
    ::testing::internal::CaptureStdout();
    utilFontPrint(font_, 0, 3, &canvas.map, "AAA", 0x33, &r);
    // One message for three characters shows that drawing ends at the first of them. The rectangle
    // agrees: three glyphs would make it 4 + 4 + 3 = 11 wide, and it is 3.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Illegal format passed to FontPrint");
    canvas.map.fmt = RGB32;
    EXPECT_EQ(canvas.Picture(0x33, 0x22), std::vector<std::string>(5, ".........."));
    EXPECT_EQ(r.x, 0);  // the first glyph's box is already united
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 3);
    EXPECT_EQ(r.h, 3);
  }
}

TEST_F(TextDraw, CodesPastASmallFontsSlotsDrawNothing) {
  utilFont* small = utilFontCreate(table_, "t", 'A' + 1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(utilFontLoad(small), 0);  // g and v lie past its slots
  ::testing::internal::GetCapturedStdout();
  Canvas canvas(RGB32, 10, 5, 0);
  // The literal is split because A is a hex digit and would otherwise become part of the \x
  // escape. The font has 66 slots, for the codes 0 to 65, so g, v and 0x7F have none; they do not
  // move the pen either, and A lands in column 0.
  utilFontPrint(small, 0, 3, &canvas.map, "gv\x7F" "A", 9, nullptr);
  EXPECT_EQ(canvas.Picture(9, 0),
            (std::vector<std::string>{"#.........", "##........", "###.......", "..........",
                                      ".........."}));
  utilFontDestroy(small);
}

TEST_F(TextDraw, PixmapAwayFromTheOriginStaysInsideItsBuffer) {
  // The buffer is addressed relative to the pixmap's position; nothing may
  // land outside it (the sanitizer watches the heap buffer's ends).
  Canvas canvas(RGB32, 10, 5, 0);
  canvas.map.x = 4;
  canvas.map.y = 2;
  std::vector<uint8_t> exact(canvas.buffer.begin(), canvas.buffer.end());
  canvas.map.baseAddr = exact.data();
  utilFontPrint(font_, 0, 3, &canvas.map, "AAA", 7, nullptr);
  // With the map at x = 4, the glyphs at columns 8, 12 and 16 fall on buffer columns 4, 8 and 12.
  // The second is cut at the right edge, the buffer being 10 wide, and the third lies wholly
  // outside.
  utilFontPrint(font_, 8, 5, &canvas.map, "AAA", 7, nullptr);
  // The third A of the first line (columns 8 to 10, rows 0 to 2) is drawn
  // from buffer column 4, buffer row 0 on; rows above y are dropped.
  uint32_t v = 0;
  std::memcpy(&v, exact.data() + (0 * canvas.map.pitch * 4) + 4 * 4, 4);
  EXPECT_EQ(v, 7u);
}

TEST(StandardFonts, LoadedOnceFromTheInstallationFonts) {
  ScratchRoot root;
  bdf::Write(root, "courb10", bdf::Font(kGlyphs));
  bdf::Write(root, "helvb08", bdf::Font(kGlyphs));
  // Needs a process in which the standard fonts have not been set up yet. The font pointers stay
  // set after utilFontHelperDestroy, so a test that calls utilFontHelperInit must not run before
  // this one in the same process.
  ASSERT_EQ(utilfonttable, nullptr);
  ASSERT_EQ(fontCourierBold10, nullptr);

  ::testing::internal::CaptureStdout();
  utilFontHelperInit();
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(utilfonttable, nullptr);
  EXPECT_STREQ(utilfonttable->path, "/udma/fonts/");
  EXPECT_EQ(utilfonttable->count, 10u);

  utilFont* const all[] = {fontCourierBold10,  fontCourierBold12,     fontCourierBold14,
                           fontCourierBold18,  fontCourierBoldOblique18, fontTimesBold08,
                           fontTimesRegular08, fontTimesRegular10,    fontTimesBold14,
                           fontTimesBold18,    fontTimesBoldItalic18, fontHelveticaBold24,
                           fontHelveticaBold12, fontHelveticaBold10,  fontHelveticaBold08};
  const char* names[] = {"courb10", "courb12", "courb14", "courb18", "courbo18",
                         "timb08",  "timr08",  "timr10",  "timb14",  "timb18",
                         "timbi18", "helvb24", "helvb12", "helvb10", "helvb08"};
  for (size_t i = 0; i < std::size(all); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_NE(all[i], nullptr);
    EXPECT_STREQ(all[i]->name, names[i]);
    EXPECT_EQ(all[i]->fontCount, 256u);
    // A missing file does not stop the others. Its font record exists with the usual 256 slots but
    // no glyph for A, and the output names the file; a file that was read is not mentioned.
    bool present = std::string(names[i]) == "courb10" || std::string(names[i]) == "helvb08";
    EXPECT_EQ(all[i]->fontTable['A'] != nullptr, present);
    EXPECT_EQ(out.find("/udma/fonts/" + std::string(names[i]) + ".bdf") != std::string::npos,
              !present);
  }
  // The files are read in table order.
  EXPECT_LT(out.find("courb12.bdf"), out.find("timb08.bdf"));

  utilFont* first = fontCourierBold10;
  ::testing::internal::CaptureStdout();
  utilFontHelperInit();
  // Thirteen files are still missing, so silence means that none was tried again while the table
  // exists.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fontCourierBold10, first);

  utilFontHelperDestroy();
  EXPECT_EQ(utilfonttable, nullptr);
  EXPECT_EQ(fontCourierBold10, first);  // fonts outlive the table
  EXPECT_NE(fontCourierBold10->fontTable['A'], nullptr);
  utilFontHelperDestroy();  // nothing left to destroy

  ::testing::internal::CaptureStdout();
  utilFontHelperInit();
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(utilfonttable, nullptr);
  EXPECT_NE(fontCourierBold10->fontTable['A'], nullptr);
  utilFontHelperDestroy();
}

}  // namespace

namespace {

TEST(StandardFonts, InstallationFontsMadeByTheScriptLoadWhole) {
  ScratchRoot root;
  const std::string dir = root.Host("/udma/fonts");
  const std::string command = std::string(HALYARD_SOURCE_DIR) + "/scripts/make-fonts '" + dir + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ::testing::internal::CaptureStdout();
  // Does its work only when utilfonttable is null, so whichever test used the helper before must
  // have destroyed the table.
  utilFontHelperInit();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "every font file read whole";
  for (utilFont* f : {fontCourierBold10, fontTimesRegular08, fontTimesBold18, fontHelveticaBold24}) {
    SCOPED_TRACE(f->name);
    for (int c = 0x21; c < 0x7F; ++c) EXPECT_NE(f->fontTable[c], nullptr) << c;
    EXPECT_EQ(f->glyphPoolFree, 0);
  }
  // Courier is monospaced: every printable character advances alike.
  const utilGlyph* m = fontCourierBold10->fontTable['M'];
  EXPECT_EQ(fontCourierBold10->fontTable['i']->dwidthX, m->dwidthX);
  // A word drawn with it leaves ink inside its own rectangle only.
  QVPixMap p{};
  p.fmt = INDEX8;
  p.w = 80;
  p.h = 20;
  std::vector<uint8_t> buffer(size_t(QVGDLEBufferSize(&p)));
  p.baseAddr = buffer.data();
  QV_RECT r{};
  utilFontPrint(fontCourierBold10, 2, 14, &p, "Halyard", 0xFE, &r);
  EXPECT_EQ(r.x, 2 + fontCourierBold10->fontTable['H']->bbxX);
  int inkInside = 0, inkOutside = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      // INDEX8 has one byte per pixel, so x is added to the row offset unscaled. The buffer starts
      // as zeros, and 0xFE can only be ink.
      if (buffer[size_t(y) * p.pitch * 4 + size_t(x)] != 0xFE) continue;
      bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      (in ? inkInside : inkOutside) += 1;
    }
  // Seven letters with more than four pixels each on average.
  EXPECT_GT(inkInside, 7 * 4);
  EXPECT_EQ(inkOutside, 0);
  utilFontHelperDestroy();
}

}  // namespace
