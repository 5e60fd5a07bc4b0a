// Pixel formats: buffer sizing by both rule sets, the size lookups, the
// transparency rules and the printable names.
#include <gtest/gtest.h>

#include <string>

#include "QVPixMap.h"
#include "stdout_death.h"

namespace {

// Everything but the format and size starts at zero, so a pitch, psize or pointer found later was
// set by the test or by the call it makes.
QVPixMap Map(uint8_t fmt, int32_t w, int32_t h) {
  QVPixMap p{};
  p.fmt = fmt;
  p.w = w;
  p.h = h;
  return p;
}

TEST(PixMap, BufferSizesOfBothRuleSets) {
  // Pitches count 32-bit words. INDEX8 at 720 wide needs 180 words: the blitter keeps 180, the
  // display list rounds up to 192, a multiple of 16, and 192 * 4 * 360 gives 276480 bytes. INDEX1
  // takes 2 bits a pixel in the display list but 1 in the blitter. The ARGB_LGM1 rows fit a width
  // rounded to 8 and a height and pitch rounded to 64, so 100x100 becomes 104x128 with pitch 128.
  // The planar row comes to one and a half times pitch * 4 * height.
  struct Case {
    uint8_t fmt;
    int32_t w, h;
    // display list: psize, pitch, bytes, stored w and h
    int gPsize, gPitch, gBytes, gW, gH;
    // blitter: psize, pitch, bytes
    int bPsize, bPitch, bBytes;
  } cases[] = {
      {INDEX8, 720, 360, 8, 192, 276480, 720, 360, 8, 180, 259200},
      {RGB32, 100, 10, 32, 112, 4480, 100, 10, 32, 100, 4000},
      {INDEX1, 100, 10, 2, 16, 640, 100, 10, 1, 4, 160},
      {ARGB_LGM1, 100, 100, 32, 128, 65536, 104, 128, 32, 100, 40000},
      {ARGB_LGM1, 8, 480, 32, 64, 131072, 8, 512, 32, 8, 15360},
      {ARGB_LGM1, 8, 481, 32, 64, 131072, 8, 512, 32, 8, 15392},
      {AYCbCr_LGM1, 1920, 1080, 32, 1920, 8355840, 1920, 1088, 32, 1920, 8294400},
      {YCbCr_PLANAR, 720, 480, 8, 192, 552960, 720, 480, 8, 192, 552960},
      {INDEX4, 129, 1, 4, 32, 128, 129, 1, 4, 17, 68},
      {INDEX4, 1, 1, 4, 16, 64, 1, 1, 4, 1, 4},
      {0x80 | RGB32, 100, 10, 32, 112, 4480, 100, 10, 32, 100, 4000},  // premultiplied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fmt " << int(c.fmt) << " " << c.w << "x" << c.h);
    QVPixMap g = Map(c.fmt, c.w, c.h);
    EXPECT_EQ(QVGDLEBufferSize(&g), c.gBytes);
    EXPECT_EQ(g.psize, c.gPsize);
    EXPECT_EQ(g.pitch, uint32_t(c.gPitch));
    EXPECT_EQ(g.w, c.gW);
    EXPECT_EQ(g.h, c.gH);
    // Sizing writes psize and pitch into the pixmap and may round w and h, so the blitter needs a
    // fresh one rather than the map the display list call has altered.
    QVPixMap b = Map(c.fmt, c.w, c.h);
    EXPECT_EQ(QVBLTBufferSize(&b), c.bBytes);
    EXPECT_EQ(b.psize, c.bPsize);
    EXPECT_EQ(b.pitch, uint32_t(c.bPitch));
    // Blitter sizing must leave w and h as they were; the planar format is exempt from this check.
    if (c.fmt != YCbCr_PLANAR) {
      EXPECT_EQ(b.w, c.w);
      EXPECT_EQ(b.h, c.h);
    }
  }
}

TEST(PixMap, SizesThatDoNotFitAreRefused) {
  // An image header can claim any size; the answer must not wrap to a small buffer.
  QVPixMap huge = Map(RGB32, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(QVGDLEBufferSize(&huge), -1);
  // 65536 * 65536 pixels of 4 bytes make 2^34 bytes, which cut to 32 bits would read as 0.
  huge = Map(RGB32, 0x10000, 0x10000);
  EXPECT_EQ(QVBLTBufferSize(&huge), -1);
  // A negative width counts as an empty picture of size 0, distinct from the -1 given for a size
  // that does not fit.
  QVPixMap none = Map(RGB32, -5, 10);
  EXPECT_EQ(QVBLTBufferSize(&none), 0);
}

TEST(PixMap, SizeLookups) {
  // Bit 7 is the premultiplied flag and does not change the size, so 0x87 is looked up as format
  // 7, INDEX8.
  EXPECT_EQ(QVPixelSize(0x87), 8u);
  EXPECT_EQ(QVPixelSize(int(0xFF000007u)), 8u);
  EXPECT_EQ(QVPixelSize(ALPHA8_RGB16), 24u);
  EXPECT_EQ(QVPixelSize(ALPHA4), 4u);
  EXPECT_EQ(QVAlphaSize(QV3xx_420), 0u);
  EXPECT_EQ(QVClutSize(QV3xx_420), 0u);
  EXPECT_EQ(QVAlphaSize(RGB15), 1u);
  EXPECT_EQ(QVClutSize(INDEX4Cursor), 16u);
  EXPECT_EQ(QVClutSize(INDEX1), 2u);
  EXPECT_EQ(QVClutSize(INDEX8_ALPHA8), 256u);
  // Bit 8 is not masked off: 0x107 is a bad format, although its low byte alone would be INDEX8.
  EXPECT_LIB_DEATH(QVPixelSize(0x107), "Bad fmt in QVPixelSize");
  EXPECT_LIB_DEATH(QVPixelSize(WRMASK), "Bad fmt in QVPixelSize");
  // QV3xx_420 has an alpha size and a table size, both 0, but no pixel size, so this lookup
  // refuses what the other two accept.
  EXPECT_LIB_DEATH(QVPixelSize(QV3xx_420), "Bad fmt in QVPixelSize");
  EXPECT_LIB_DEATH(QVAlphaSize(17), "Bad fmt in QVAlphaSize");
  EXPECT_LIB_DEATH(QVClutSize(WRMASK), "Bad fmt in QVClutSize");
  QVPixMap lgm = Map(QV3xx_420, 10, 10);
  // The message names QVPixelSize because the buffer sizing asks that lookup for the pixel size
  // and fails inside it.
  EXPECT_LIB_DEATH(QVGDLEBufferSize(&lgm), "Bad fmt in QVPixelSize");
}

TEST(PixMap, TransparencyRules) {
  // Entry 0 has alpha 0, entry 1 has 0x80 and entry 2 has 0x7F; the INDEX4 cases look these up and
  // are judged by the alpha found there. The other entries are zero.
  uint32_t clut[16] = {0x00FFFFFF, 0x80000000, 0x7F123456};
  struct Case {
    uint8_t fmt;
    uint32_t v;
    bool transparent, opaque;
  } cases[] = {
      {RGB32, 0x80000000, false, true},   {RGB32, 0xFE000000, false, true},
      {RGB32, 0x7FFFFFFF, false, false},  {RGB32, 0x00FFFFFF, true, false},
      {AYCbCr, 0xFE000000, false, false}, {AYCbCr, 0xFF000000, false, true},
      {AYCbCr_LGM2, 0x00FFFFFF, true, false},
      {RGB12, 0x0FFF, true, false},       {RGB12, 0x1000, false, false},
      {RGB12, 0xF000, false, true},       {RGB12, 0xE000, false, false},
      {RGB15, 0x7FFF, true, false},       {RGB15, 0x8000, false, true},
      {ALPHA4, 0, true, false},           {ALPHA4, 15, false, true},
      {ALPHA4, 7, false, false},          {RGB24, 0, false, true},
      {YCbCr_PLANAR, 0, false, true},
      {INDEX4, 0, true, false},           {INDEX4, 1, false, true},
      {INDEX4, 2, false, false},
      {INDEX4, 16, false, false},  // beyond the table: neither
      {0x80 | INDEX4, 1, false, true},
  };
  for (const Case& c : cases) {
    QVPixMap p = Map(c.fmt, 4, 4);
    p.clut = clut;
    EXPECT_EQ(QVColorIsTransparent(&p, c.v) != 0, c.transparent) << int(c.fmt) << " " << std::hex << c.v;
    EXPECT_EQ(QVColorIsOpaque(&p, c.v) != 0, c.opaque) << int(c.fmt) << " " << std::hex << c.v;
  }
  // Without a table an index has no alpha to judge, so both questions answer no instead of reading
  // through a null pointer.
  QVPixMap noClut = Map(INDEX8, 4, 4);
  EXPECT_FALSE(QVColorIsTransparent(&noClut, 0));
  EXPECT_FALSE(QVColorIsOpaque(&noClut, 0));
  QVPixMap frame = Map(QV2x_422, 4, 4);
  EXPECT_LIB_DEATH(QVColorIsOpaque(&frame, 0), "Bad fmt in QVColorIsOpaque");
  EXPECT_LIB_DEATH(QVColorIsTransparent(nullptr, 0), "Bad fmt in QVColorIsTransparent");
}

TEST(PixMap, FormatNamesAndPrinting) {
  // The tabs and spaces around each name are part of the string, so they must match exactly.
  EXPECT_EQ(std::string(PixmapFormatString(0x80)), " Premultiplied-RGB32\t\t ");
  EXPECT_EQ(std::string(PixmapFormatString(7)), " NonPremultiplied-INDEX8\t\t ");
  EXPECT_EQ(std::string(PixmapFormatString(33)), " NonPremultiplied-QV2x_420_AMR2");
  EXPECT_EQ(std::string(PixmapFormatString(0x80 | 45)), " Premultiplied-AYCbCr_LGM2\t ");
  EXPECT_LIB_DEATH(PixmapFormatString(17), "PixmapFormatString: bad format");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(printQVPixMap(nullptr), noDataError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "printQVPixMap: NULL! \n");

  uint32_t clut[16];
  // Each entry carries its own index in the low bits, so the printed text shows where a row of the
  // dump breaks: the first row ends after entry 6.
  for (uint32_t i = 0; i < 16; ++i) clut[i] = 0x80000000u | i;
  QVPixMap p = Map(INDEX4, 3, 2);
  p.x = -1;
  p.pitch = 16;
  p.psize = 4;
  p.clut = clut;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(printQVPixMap(&p), noError);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(": x=-1 y=0, w=3, h=2  pitch=16, psize=4, fmt= NonPremultiplied-INDEX4\t     \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   baseAddr@ 0x00000000, baseAddr2@ 0x00000000, ext@ 0x00000000 \n"), std::string::npos);
  EXPECT_NE(out.find("   clut[16] = { \n     0x80000000, "), std::string::npos) << out;
  EXPECT_NE(out.find("0x80000006, \n     0x80000007, "), std::string::npos) << out;
  EXPECT_NE(out.find("0x8000000f,  }; \n"), std::string::npos) << out;

  ::testing::internal::CaptureStdout();
  // A bad selector returns 0 and prints a message that starts with a newline and ends without one.
  EXPECT_EQ(GetGraphicsInformation(graphicsInfoARIBPixmapReplaced), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nGetGraphicsInformation : bad selector");
}

}  // namespace
