// What the board's display composer makes of the graphics planes: a pixmap
// of every format through its colour table and alpha on a known
// background, the entry's global alpha and magnification, the levels, the
// screen's edges, the ARIB planes and their rectangle states and topology,
// the cursor, the aux unit's copy of the main unit, and qvboard screenshot.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <cstring>
#include <string>

#include "QVClut.h"
#include "QVDisplayList.h"
#include "arib_library.h"
#include "display_unit.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/screen.h"
#include "png_readback.h"

namespace screen = halyard::board::screen;
using halyard::testing::GraphicsTest;
using halyard::testing::PixMap;

namespace {

// The background words hold Y in bits 16 to 23, then Cb, then Cr. Y 0x10 with both chroma bytes at
// 0x80 is black, and Y 0xEB is white, which the checks below expect on the screen as 0xFEFEFE, not
// 0xFFFFFF.
constexpr std::uint32_t kBlack = 0x108080, kWhite = 0xEB8080;  // YCbCr backgrounds
constexpr std::int32_t kWidth = 16, kHeight = 8;

// Each test changes the display state through the driver calls, then takes a picture and reads
// single pixels from it. A picture shows the state at the moment of the Shot call, so a test that
// changes something must compose again before it checks the effect.
class ScreenCompose : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_EQ(GetStandardQVVideoDisplay(SMPTE_296M_StandardDisplay, &display_), noError);
    // This is a copy, so cutting the active size down leaves the standard display's own timing
    // record as it was.
    timing_ = display_->detailedTimings[0];
    timing_.horizontalActivePixels = kWidth;  // a small output keeps pictures readable
    timing_.verticalActiveLines = kHeight;
    ShowMain(kBlack);
  }
  // SetUp calls this with black; a test that needs another background calls it again before it
  // lists its pixmaps.
  void ShowMain(std::uint32_t background) {
    ASSERT_EQ(InitializeMainQVDisplay(display_, &timing_, background, noForceColorSpace, 1), noError);
  }
  // Unit 0 is the main display and unit 1 the aux. The check is an EXPECT because a gtest ASSERT
  // can't be used in a function that returns a value, so after a failure the caller goes on with
  // whatever the picture holds.
  static screen::Picture Shot(std::uint32_t unit = 0) {
    screen::Picture p;
    EXPECT_EQ(screen::Compose(unit, &p), screen::Status::kComposed);
    return p;
  }
  QVVideoDisplay* display_ = nullptr;
  DetailedVideoTiming timing_{};
};

// Channels within one step of rounding.
::testing::AssertionResult Near(std::uint32_t got, std::uint32_t want) {
  // Blue, green and red are compared one by one, so a step of one in a channel can't carry into
  // its neighbour: 0x80007F is near 0x7F0080. Bits 24 and up aren't compared.
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = got >> shift & 0xFF, b = want >> shift & 0xFF;
    if (std::abs(a - b) > 1) {
      char text[64];
      std::snprintf(text, sizeof text, "got 0x%06X, want 0x%06X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// Writes one pixel value into a pixmap's buffer in its layout.
void Put(QVPixMap* p, int col, int row, std::uint32_t v) {
  // The pitch counts 32-bit words, hence the factor of 4 to get bytes.
  auto* line = static_cast<std::uint8_t*>(p->baseAddr) + static_cast<std::size_t>(row) * p->pitch * 4;
  switch (p->psize) {
    case 32: std::memcpy(line + 4 * col, &v, 4); return;
    // 24-bit pixels are stored high byte first: 0x12AB34 becomes the bytes 12, AB, 34. The 32-bit
    // and 16-bit cases copy the value in the host's byte order instead.
    case 24: line[3 * col] = v >> 16; line[3 * col + 1] = v >> 8; line[3 * col + 2] = v; return;
    case 16: { const auto h = static_cast<std::uint16_t>(v); std::memcpy(line + 2 * col, &h, 2); return; }
    case 8: line[col] = static_cast<std::uint8_t>(v); return;
    default: {
      // Pixels smaller than a byte fill it from the top bits down. With 4 bits per pixel, column 0
      // gets shift 4 and column 1 gets shift 0; with 1 bit per pixel, column 3 gets shift 4.
      const int bit = col * p->psize, shift = 8 - p->psize - bit % 8;
      // Only this pixel's bits are cleared and set, so its neighbours in the byte survive. The
      // value isn't masked, so it must fit in psize bits or it would spill into the pixel to its
      // left.
      line[bit / 8] = static_cast<std::uint8_t>((line[bit / 8] & ~(((1 << p->psize) - 1) << shift)) | v << shift);
    }
  }
}

// Every pixel; a YCbCr pixmap takes `v` as the word of each pixel pair.
void FillPixmap(QVPixMap* p, std::uint32_t v) {
  // Bit 7 of the format is a flag on top of the format number (the table below sets it for
  // premultiplied alpha), so it is dropped before the comparison.
  const bool pairs = (p->fmt & 0x7F) == YCbCr;
  for (int r = 0; r < p->h; ++r)
    for (int c = 0; c < p->w; ++c) {
      if (!pairs) Put(p, c, r, v);
      else if (c % 2 == 0) std::memcpy(static_cast<std::uint8_t*>(p->baseAddr) + r * p->pitch * 4 + 2 * c, &v, 4);
    }
}

struct FormatCase {
  const char* name;
  std::uint8_t fmt;
  std::uint32_t value;       // every pixel (an index for the indexed formats)
  std::uint32_t clutIndex;   // the table entry set for the indexed formats
  std::uint32_t clutColour;
  std::uint32_t background;  // YCbCr
  std::uint32_t expected;    // RGB on the screen
};
// gtest finds this by argument lookup and prints the case's name in place of a dump of the
// struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Expected values follow from each format's alpha scale. In RGB32 an alpha of 0x80 is already
// opaque, so 0x40 is half: red 255 x 64 / 128 gives 0x80. Plain 0x80 at half over white gives 64 +
// 127 = 0xBF, while the premultiplied one keeps its full 128 and reaches about 0xFE. AYCbCr counts
// to 255, so 0x80 is about half there. Four-bit alpha counts to 15: RGB12 with 8 gives 255 x 8 /
// 15 = 0x88, and ALPHA4 with 8 leaves 7/15 of white, 0x77.
const FormatCase kFormats[] = {
    {"RGB32 opaque red", RGB32, 0x80FF0000, 0, 0, kBlack, 0xFF0000},
    {"RGB32 alpha above 128 is opaque", RGB32, 0xFF00FF00, 0, 0, kBlack, 0x00FF00},
    {"RGB32 half alpha", RGB32, 0x40FF0000, 0, 0, kBlack, 0x800000},
    {"RGB32 clear", RGB32, 0x00FFFFFF, 0, 0, kBlack, 0x000000},
    {"RGB32 premultiplied half over white", RGB32 | 0x80, 0x40800000, 0, 0, kWhite, 0xFE7F7F},
    {"RGB32 plain half over white", RGB32, 0x40800000, 0, 0, kWhite, 0xBF7F7F},
    {"ALPHA8_RGB16 green", ALPHA8_RGB16, 0x8007E0, 0, 0, kBlack, 0x00FF00},
    {"ALPHA8_RGB8 blue", ALPHA8_RGB8, 0x8003, 0, 0, kBlack, 0x0000FF},
    {"RGB24", RGB24, 0x12AB34, 0, 0, kBlack, 0x12AB34},
    {"RGB16 blue", RGB16, 0x001F, 0, 0, kBlack, 0x0000FF},
    {"RGB8 red", RGB8, 0xE0, 0, 0, kBlack, 0xFF0000},
    {"INDEX8 through the table", INDEX8, 5, 5, 0x8000FF00, kBlack, 0x00FF00},
    {"INDEX8 translucent entry", INDEX8, 6, 6, 0x40FFFFFF, kBlack, 0x808080},
    {"INDEX8 entry alpha 0", INDEX8, 7, 7, 0x00FFFFFF, kWhite, 0xFEFEFE},
    {"INDEX8_ALPHA8 pixel alpha", INDEX8_ALPHA8, 0x4007, 7, 0x80FFFFFF, kBlack, 0x808080},
    {"INDEX4", INDEX4, 3, 3, 0x80FFFF00, kBlack, 0xFFFF00},
    {"INDEX4Cursor", INDEX4Cursor, 2, 2, 0x80FF00FF, kBlack, 0xFF00FF},
    {"INDEX1", INDEX1, 1, 1, 0x800000FF, kBlack, 0x0000FF},
    {"AYCbCr opaque red", AYCbCr, 0xFF515AF0, 0, 0, kBlack, 0xFE0000},
    {"AYCbCr alpha 254 is not opaque", AYCbCr, 0x80EB8080, 0, 0, kBlack, 0x7F7F7F},
    {"ALPHA4 darkens", ALPHA4, 8, 0, 0, kWhite, 0x777777},
    {"YCbCr pixel pairs", YCbCr, 0x5A51F051, 0, 0, kBlack, 0xFE0000},
    {"RGB12 green", RGB12, 0xF0F0, 0, 0, kBlack, 0x00FF00},
    {"RGB12 alpha 8 of 15", RGB12, 0x8F00, 0, 0, kBlack, 0x880000},
    {"RGB15 shown", RGB15, 0x801F, 0, 0, kBlack, 0x0000FF},
    {"RGB15 clear", RGB15, 0x001F, 0, 0, kWhite, 0xFEFEFE},
    {"ARGB_LGM1", ARGB_LGM1, 0x80FFFFFF, 0, 0, kBlack, 0xFFFFFF},
    {"AYCbCr_LGM2", AYCbCr_LGM2, 0xFF515AF0, 0, 0, kBlack, 0xFE0000},
};

class Formats : public ScreenCompose, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, PixmapShowsThroughItsFormatAndTable) {
  const FormatCase& c = GetParam();
  ShowMain(c.background);
  PixMap p(2, 1, 4, 2, c.fmt);
  ASSERT_EQ(p.result, noError);
  FillPixmap(p.p, c.value);
  // Cases that use no table leave both fields zero. The other cases name a nonzero index, so even
  // an entry whose colour were zero would still be written.
  if (c.clutColour != 0 || c.clutIndex != 0) {
    ASSERT_NE(p->clut, nullptr);
    ASSERT_EQ(SetQVClut(p.p, &c.clutColour, 0, c.clutIndex, c.clutIndex), noError);
  }
  // Main unit, no magnification, global alpha 128, which leaves the pixels' own alpha unscaled,
  // and level 1.
  ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  const screen::Picture shot = Shot();
  ASSERT_EQ(shot.width, static_cast<std::uint32_t>(kWidth));
  ASSERT_EQ(shot.height, static_cast<std::uint32_t>(kHeight));
  // The pixmap starts at (2, 1), so this is its second column and row and the next check is its
  // corner. Between them they read both pixels of a YCbCr pair, and both nibbles of a 4-bit
  // format.
  EXPECT_TRUE(Near(shot.At(3, 2), c.expected));
  EXPECT_TRUE(Near(shot.At(2, 1), c.expected));
  const std::uint32_t background = c.background == kBlack ? 0x000000 : 0xFEFEFE;
  EXPECT_TRUE(Near(shot.At(1, 1), background));  // left of the pixmap
  // Right of and below it (the LGM formats are stored larger).
  if (p->w == 4) {
    EXPECT_TRUE(Near(shot.At(6, 2), background));
  }
  if (p->h == 2) {
    EXPECT_TRUE(Near(shot.At(3, 3), background));
  }
}

INSTANTIATE_TEST_SUITE_P(Screen, Formats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& i) {
                           std::string n = i.param.name;
                           // gtest takes only letters, digits and underscores in a parameter's
                           // name, and the names must stay distinct after the replacement.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The planar format keeps its chroma in a second plane after the luma rows.
TEST_F(ScreenCompose, PlanarYCbCrReadsItsChromaPlane) {
  PixMap p(0, 0, 4, 2, YCbCr_PLANAR);
  ASSERT_EQ(p.result, noError);
  auto* base = static_cast<std::uint8_t*>(p->baseAddr);
  const std::size_t pitch = p->pitch * 4;
  std::memset(base, 0x51, pitch * 2);  // luma
  // The chroma plane starts after the two luma rows and holds a Cb and a Cr byte for every two
  // columns. Only its first row is written, so the pixel checked below, in the second column of
  // the first row, turns red from the first pair.
  for (int x = 0; x < 4; x += 2) base[pitch * 2 + x] = 0x5A, base[pitch * 2 + x + 1] = 0xF0;
  ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  EXPECT_TRUE(Near(Shot().At(1, 1), 0xFE0000));
}

struct AlphaCase {
  std::uint32_t alpha;
  std::uint32_t expected;
};

TEST_F(ScreenCompose, GlobalAlphaScalesThePixelsAndZeroLeavesThemAlone) {
  // 128 is full strength: 255 x 64 / 128 rounds to 0x80, and alpha 1 still leaves 255 / 128, about
  // 2. Zero is the exception, since it doesn't hide the pixmap but shows it unscaled.
  const AlphaCase cases[] = {{128, 0xFF0000}, {64, 0x800000}, {32, 0x400000}, {0, 0xFF0000}, {1, 0x020000}};
  PixMap p(0, 0, 4, 4, RGB32);
  FillPixmap(p.p, 0x80FF0000);
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.alpha);
    ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 1, 1, 0, 0, c.alpha, 0, 0, 1), noError);
    EXPECT_TRUE(Near(Shot().At(1, 1), c.expected));
    // The entry is taken off so that the next case lists the same pixmap alone.
    ASSERT_EQ(QVGDL_deletePixMapExtended(p.p, 0, 0), noError);
  }
}

TEST_F(ScreenCompose, FactorsMagnifyFromThePixmapsPlace) {
  PixMap p(1, 1, 2, 1, RGB32);
  Put(p.p, 0, 0, 0x80FF0000);
  Put(p.p, 1, 0, 0x800000FF);
  // Three across and two down turn the 2 by 1 pixmap into columns 1 to 6 and rows 1 to 2. The
  // position itself isn't multiplied, so the left edge stays at column 1.
  ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 3, 2, 0, 0, 128, 0, 0, 1), noError);
  const screen::Picture shot = Shot();
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(shot.At(x, 2), 0xFF0000u) << x;
  for (int x = 4; x <= 6; ++x) EXPECT_EQ(shot.At(x, 1), 0x0000FFu) << x;
  EXPECT_EQ(shot.At(7, 1), 0u);
  EXPECT_EQ(shot.At(2, 3), 0u);
  EXPECT_EQ(shot.At(0, 1), 0u);
}

TEST_F(ScreenCompose, HigherLevelsLieOverLowerOnes) {
  // Red covers columns and rows 0 to 3 and blue 2 to 5, so (3, 3) lies in both and tells which one
  // is on top.
  PixMap red(0, 0, 4, 4, RGB32), blue(2, 2, 4, 4, RGB32);
  FillPixmap(red.p, 0x80FF0000);
  FillPixmap(blue.p, 0x800000FF);
  // Inserted top first: the level decides, not the order.
  ASSERT_EQ(QVGDL_insertPixMapExtended(blue.p, 0, 1, 1, 0, 0, 128, 0, 0, 7), noError);
  ASSERT_EQ(QVGDL_insertPixMapExtended(red.p, 0, 1, 1, 0, 0, 128, 0, 0, 3), noError);
  screen::Picture shot = Shot();
  EXPECT_EQ(shot.At(1, 1), 0xFF0000u);
  EXPECT_EQ(shot.At(3, 3), 0x0000FFu);
  EXPECT_EQ(shot.At(5, 5), 0x0000FFu);
  // Red is listed again in its own place, now at level 9, above blue's 7.
  ASSERT_EQ(QVGDL_replacePixMapExtended(red.p, 0, 1, 1, 0, 0, 128, 0, 0, 9, red.p), noError);
  EXPECT_EQ(Shot().At(3, 3), 0xFF0000u);
}

TEST_F(ScreenCompose, PixmapsReachingPastTheScreenAreClipped) {
  // Of the left pixmap only columns and rows 0 to 1 fall on the screen. The right one is doubled
  // to 16 by 16 when listed, and only columns 14 to 15 and rows 6 to 7 of that remain.
  PixMap left(-2, -1, 4, 3, RGB32), right(14, 6, 8, 8, RGB32);
  FillPixmap(left.p, 0x80FF0000);
  FillPixmap(right.p, 0x8000FF00);
  ASSERT_EQ(QVGDL_insertPixMapExtended(left.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  ASSERT_EQ(QVGDL_insertPixMapExtended(right.p, 0, 2, 2, 0, 0, 128, 0, 0, 1), noError);
  const screen::Picture shot = Shot();
  EXPECT_EQ(shot.At(0, 0), 0xFF0000u);
  EXPECT_EQ(shot.At(1, 1), 0xFF0000u);
  EXPECT_EQ(shot.At(2, 1), 0u);
  EXPECT_EQ(shot.At(0, 2), 0u);
  EXPECT_EQ(shot.At(15, 7), 0x00FF00u);
  EXPECT_EQ(shot.At(13, 7), 0u);
}

// The position a pixmap had when it was listed counts, as the driver keeps
// its own copy: the main menu is moved for the display, listed, and moved
// back in its record.
TEST_F(ScreenCompose, EntryKeepsThePlaceItWasListedAt) {
  PixMap p(0, 0, 2, 2, RGB32);
  FillPixmap(p.p, 0x80FFFFFF);
  p->x = 8;
  p->y = 4;
  ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  p->x = 0;
  p->y = 0;
  const screen::Picture shot = Shot();
  EXPECT_EQ(shot.At(8, 4), 0xFFFFFFu);
  EXPECT_EQ(shot.At(0, 0), 0u);
}

TEST_F(ScreenCompose, BackgroundIsTheUnitsColour) {
  ShowMain(0x515AF0);  // YCbCr red
  EXPECT_TRUE(Near(Shot().At(0, 0), 0xFE0000));
  // The new colour takes effect without initialising the display again.
  ASSERT_EQ(SetQVDisplayBackgroundColor(displayUnit_all, 0x903622), noError);  // green
  EXPECT_TRUE(Near(Shot().At(15, 7), 0x00FF00));
}

TEST_F(ScreenCompose, CursorIsDrawnOnTopWhileShown) {
  PixMap p(0, 0, kWidth, kHeight, RGB32);
  FillPixmap(p.p, 0x80FF0000);
  // Level 30 over the whole screen puts graphics under every cursor pixel, so the checks show that
  // the cursor lies above the list.
  ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 1, 1, 0, 0, 128, 0, 0, 30), noError);
  SetQVCursorPosition(4, 2);
  EXPECT_EQ(Shot().At(4, 2), 0xFF0000u);  // hidden
  ShowQVCursor(1);
  const screen::Picture shot = Shot();
  EXPECT_EQ(shot.At(4, 2), 0x000000u);  // the tip, outlined
  EXPECT_EQ(shot.At(4, 3), 0x000000u);
  EXPECT_EQ(shot.At(5, 4), 0xFFFFFFu);  // inside the arrow
  EXPECT_EQ(shot.At(3, 3), 0xFF0000u);  // left of it
  ShowQVCursor(0);
  EXPECT_EQ(Shot().At(4, 2), 0xFF0000u);
}

// An ARIB plane with a pixmap is stretched over the output above the
// display list; its rectangle states decide where it shows.
TEST_F(ScreenCompose, AribPlaneCoversTheOutputAndItsRectanglesDecide) {
  PixMap under(0, 0, kWidth, kHeight, RGB32);
  FillPixmap(under.p, 0x800000FF);
  ASSERT_EQ(QVGDL_insertPixMapExtended(under.p, 0, 1, 1, 0, 0, 128, 0, 0, 30), noError);
  QVPixMap* plane = nullptr;
  // The plane is half the output's size each way, so one of its pixels covers 2 by 2 on the
  // screen.
  ASSERT_EQ(ARIB5Plane_CreatePlane(3, kWidth / 2, kHeight / 2, RGB32, nullptr, 1, 0, 1, 0, &plane, nullptr, nullptr),
            noError);
  ASSERT_NE(plane, nullptr);
  FillPixmap(plane, 0x40FF0000);  // half red
  screen::Picture shot = Shot();
  EXPECT_TRUE(Near(shot.At(0, 0), 0x80007F));
  EXPECT_TRUE(Near(shot.At(15, 7), 0x80007F));
  // Rectangles are given in the plane's own pixels: columns 0 to 3 here are 0 to 7 on the screen.
  // That makes (7, 3) the last column inside and (8, 3) the first one outside.
  QV_RECT left{0, 0, kWidth / 4, kHeight / 2};
  ARIB5Plane_RectTransparent(&left, 3);
  shot = Shot();
  EXPECT_EQ(shot.At(7, 3), 0x0000FFu);  // the video and graphics below show
  EXPECT_TRUE(Near(shot.At(8, 3), 0x80007F));
  QV_RECT right{kWidth / 4, 0, kWidth / 4, kHeight / 2};
  ARIB5Plane_RectOpaque(&right, 3);
  shot = Shot();
  EXPECT_TRUE(Near(shot.At(8, 3), 0xFF0000));  // the pixels' alpha no longer counts
  // This puts the transparent rectangle back to blending by the pixels' alpha.
  ARIB5Plane_RectModified(&left, 3);
  EXPECT_TRUE(Near(Shot().At(0, 0), 0x80007F));
  ARIB5Plane_HidePlane(3);
  EXPECT_EQ(Shot().At(0, 0), 0x0000FFu);
  // The plane is shown again before it is deleted; otherwise the last check would pass merely
  // because the plane was still hidden.
  ARIB5Plane_ShowPlane(3);
  ARIB5Plane_DeletePlane(3);
  EXPECT_EQ(Shot().At(0, 0), 0x0000FFu);
}

TEST_F(ScreenCompose, AribBlendTopologyOrdersAndPlacesThePlanes) {
  QVPixMap *red = nullptr, *green = nullptr;
  ASSERT_EQ(ARIB5Plane_CreatePlane(1, 4, 4, RGB32, nullptr, 1, 0, 1, 0, &red, nullptr, nullptr), noError);
  ASSERT_EQ(ARIB5Plane_CreatePlane(2, 4, 4, RGB32, nullptr, 1, 0, 1, 0, &green, nullptr, nullptr), noError);
  FillPixmap(red, 0x80FF0000);
  FillPixmap(green, 0x8000FF00);
  EXPECT_EQ(Shot().At(5, 5), 0x00FF00u);  // plane order: 2 over 1
  // Green first (bottom), red over its left half only.
  const std::uint32_t planes[] = {2, 1};
  // Source rectangles are in plane pixels and destination rectangles in output pixels, so the
  // whole 4 by 4 red plane is squeezed into the left half of the screen.
  const QV_RECT from[] = {{0, 0, 4, 4}, {0, 0, 4, 4}};
  const QV_RECT to[] = {{0, 0, kWidth, kHeight}, {0, 0, kWidth / 2, kHeight}};
  ASSERT_EQ(ARIB5Plane_SetBlendTopology(0, 2, planes, from, to), noError);
  const screen::Picture shot = Shot();
  EXPECT_EQ(shot.At(2, 5), 0xFF0000u);
  EXPECT_EQ(shot.At(12, 5), 0x00FF00u);
  ARIB5Plane_DeleteTopology(0, 0);
  // Deleting the topology doesn't bring back the plane order: neither plane shows, and the black
  // background is left.
  EXPECT_EQ(Shot().At(2, 5), 0x000000u);
}

struct AuxCase {
  AuxVideoSetting aux;
  bool graphics;  // the main unit's graphics are copied
};

TEST_F(ScreenCompose, AuxUnitCopiesTheMainUnitBySetting) {
  QVVideoDisplay* ntsc = nullptr;
  ASSERT_EQ(GetStandardQVVideoDisplay(SMPTE_170M_StandardDisplay, &ntsc), noError);
  DetailedVideoTiming small = ntsc->detailedTimings[0];
  small.horizontalActivePixels = kWidth / 2;
  small.verticalActiveLines = kHeight / 2;
  // The aux output is half the main one each way. The single blue pixel is listed on unit 1 and
  // tells the aux unit's own list from what is copied.
  PixMap main(0, 0, kWidth, kHeight, RGB32), own(0, 0, 1, 1, RGB32);
  FillPixmap(main.p, 0x80FF0000);
  FillPixmap(own.p, 0x800000FF);
  ASSERT_EQ(QVGDL_insertPixMapExtended(main.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  ASSERT_EQ(QVGDL_insertPixMapExtended(own.p, 1, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  screen::Picture p;
  // Listing a pixmap on the aux unit doesn't turn it on; it stays off until it is initialised in
  // the loop below.
  EXPECT_EQ(screen::Compose(1, &p), screen::Status::kUnitOff);
  const AuxCase cases[] = {{showAuxVideoAndGraphicsWide, true}, {showAuxVideoPlaneOnlyWide, false},
                           {showExtAuxVideoAndGraphicsNarrowLetterbox, true}};
  for (const AuxCase& c : cases) {
    SCOPED_TRACE(c.aux);
    ASSERT_EQ(InitializeAuxQVDisplay(ntsc, &small, c.aux, 1), noError);
    const screen::Picture shot = Shot(1);
    ASSERT_EQ(shot.width, static_cast<std::uint32_t>(kWidth / 2));
    EXPECT_EQ(shot.At(0, 0), 0x0000FFu);  // the aux unit's own list on top
    // The middle of the 8 by 4 picture is clear of the blue pixel at the corner, so it is red only
    // when the main unit's graphics come along.
    EXPECT_EQ(shot.At(4, 2), c.graphics ? 0xFF0000u : 0u);
  }
}

TEST_F(ScreenCompose, UnitsThatShowNothingAreNotComposed) {
  screen::Picture p;
  EXPECT_EQ(screen::Compose(2, &p), screen::Status::kBadUnit);
  EXPECT_EQ(screen::Compose(1, &p), screen::Status::kUnitOff);
  // SetUp turned the main unit on, so the off status after this comes from the disabling.
  DisableMainQVDisplay();
  EXPECT_EQ(screen::Compose(0, &p), screen::Status::kUnitOff);
}

TEST_F(ScreenCompose, ScreenshotWritesThePictureAsPng) {
  PixMap p(4, 2, 2, 2, RGB32);
  FillPixmap(p.p, 0x8012AB34);
  ASSERT_EQ(QVGDL_insertPixMapExtended(p.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  const std::string file = root().Host("/shot.png");
  std::string out;
  ASSERT_EQ(halyard::testing::RunProgram("qvboard", "screenshot main " + file, &out), 0) << out;
  const halyard::testing::PngFile png = halyard::testing::ReadPngFile(file);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(png.height, static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
  // Three bytes per pixel, so this is column 5 of row 3, the last pixel of the 2 by 2 pixmap at
  // (4, 2).
  const std::uint8_t* px = &png.rows[3][5 * 3];
  EXPECT_EQ(px[0], 0x12);
  EXPECT_EQ(px[1], 0xAB);
  EXPECT_EQ(px[2], 0x34);
  EXPECT_EQ(png.rows[0][0], 0);

  struct Refusal {
    std::string args;
    const char* message;
  };
  // The aux unit is never initialised in this test, "side" is no unit the command knows, and the
  // last path lies in a directory that doesn't exist. Each message is searched for within the
  // output, so other text around it is allowed.
  const Refusal refusals[] = {
      {"screenshot aux " + file, "qvboard: screenshot: the aux display is off\n"},
      {"screenshot side " + file, "qvboard: usage: screenshot main|aux FILE.png\n"},
      {"screenshot main " + root().Host("/no/such/dir/x.png"), "No such file or directory"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_NE(halyard::testing::RunProgram("qvboard", r.args, &out), 0);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
  }
}

// A plain TEST with only a scratch root, as the fixture's SetUp would bring a display up first.
TEST(ScreenshotWithoutBoard, SaysSoAndFails) {
  halyard::testing::ScratchRoot root;
  std::string out;
  EXPECT_NE(halyard::testing::RunProgram("qvboard", "screenshot main " + root.Host("/x.png"), &out), 0);
  EXPECT_NE(out.find("qvboard: screenshot: no board is loaded"), std::string::npos) << out;
}

}  // namespace
