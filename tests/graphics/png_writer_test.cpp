// The PNG writer: every accepted format read back pixel by pixel, the
// transparency table of paletted pixmaps, refused formats and paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "QVClut.h"
#include "QVPng.h"
#include "halyard/testing/board_fixture.h"
#include "png_readback.h"

using halyard::testing::PngFile;
using halyard::testing::ReadPngFile;
using halyard::testing::ScratchRoot;

namespace {

// A heap pixmap with a roomy pitch, so that bytes past a row must not leak
// into the file.
struct HeapPixMap {
  // The pitch is w + 16 words whatever the format, which is more than enough for the narrower ones
  // too. baseAddr points into this object's own vector, so a copy would still refer to the words
  // of the first object; tests pass it by reference.
  HeapPixMap(uint8_t fmt, int32_t w, int32_t h) : words((w + 16) * h + 1) {
    map.fmt = fmt;
    map.w = w;
    map.h = h;
    map.pitch = w + 16;
    map.baseAddr = words.data();
    for (auto& v : words) v = 0xDEADBEEFu;  // garbage beyond the picture
  }
  // Rows are stepped in words, so a test that writes byte indices casts the result.
  uint32_t* row(int r) { return words.data() + map.pitch * r; }
  QVPixMap map{};
  std::vector<uint32_t> words;
};

struct Rgba {
  int r, g, b, a;
};

Rgba PixelOf(const PngFile& f, int x, int y) {
  const auto& row = f.rows.at(y);
  return {row.at(4 * x), row.at(4 * x + 1), row.at(4 * x + 2), row.at(4 * x + 3)};
}

class PngWriter : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return root_.path() + "/" + name; }
  int Put(HeapPixMap& p, const std::string& path, std::string* printed = nullptr) {
    ::testing::internal::CaptureStdout();
    int r = PutPNG(&p.map, path.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    return r;
  }
  // pngExtAlpha is a global that one test switches off; setting it to 1 here keeps that from
  // changing the alphas seen by the next test, even after a failed ASSERT.
  void TearDown() override { pngExtAlpha = 1; }
  ScratchRoot root_;
};

TEST_F(PngWriter, Index8GoesOutAsPaletteWithFullTransparencyTable) {
  HeapPixMap p(INDEX8, 5, 3);
  std::vector<uint32_t> clut(2 * 256 + 4, 0);
  // Red, green and blue follow different rules, so swapped channels or shifted entries show up:
  // entry 1 is 0x8001FE54.
  for (uint32_t i = 0; i < 256; ++i) clut[i] = 0x80u << 24 | i << 16 | (255 - i) << 8 | (i ^ 0x55);
  // These entries probe the alpha scale, which limits a value to 127 and then doubles it. 0x60 is
  // 96 and becomes 192; 0x7F, 0x80 and 0xFF all end as 254.
  clut[5] = 0x60u << 24 | 0x112233;
  clut[6] = 0x00u << 24 | 0x445566;
  clut[7] = 0x7Fu << 24;
  clut[8] = 0xFFu << 24;
  p.map.clut = clut.data();
  for (int y = 0; y < 3; ++y) {
    auto* bytes = reinterpret_cast<uint8_t*>(p.row(y));
    for (int x = 0; x < 5; ++x) bytes[x] = static_cast<uint8_t>(y * 50 + x);
  }
  const std::string path = Path("index8.png");
  ASSERT_EQ(Put(p, path), 0);
  PngFile f = ReadPngFile(path);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.width, 5u);
  EXPECT_EQ(f.height, 3u);
  EXPECT_EQ(f.colorType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(f.bitDepth, 8);
  ASSERT_EQ(f.palette.size(), 256u);
  ASSERT_EQ(f.trns.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.palette[i].red, (clut[i] >> 16) & 0xFF);
    EXPECT_EQ(f.palette[i].green, (clut[i] >> 8) & 0xFF);
    EXPECT_EQ(f.palette[i].blue, clut[i] & 0xFF);
  }
  EXPECT_EQ(f.trns[0], 254);  // alpha 128 is written as 254, not 255
  EXPECT_EQ(f.trns[5], 192);
  EXPECT_EQ(f.trns[6], 0);
  EXPECT_EQ(f.trns[7], 254);
  EXPECT_EQ(f.trns[8], 254);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(f.rows[y][x], y * 50 + x) << x << "," << y;
}

TEST_F(PngWriter, RGB32AlphaIsDoubledWhileTheSwitchIsSet) {
  // With the switch set, alpha is limited to 127 and doubled, so 0x40 becomes 128 and 0x80 becomes
  // 254. With it clear the limit still holds but the doubling is left out: 0x80 becomes 127 and
  // 0x40 stays 64.
  struct Case {
    uint8_t ext;
    uint32_t word;
    Rgba want;
  } cases[] = {
      {1, 0x80FF0000u, {255, 0, 0, 254}}, {1, 0x7F00FF00u, {0, 255, 0, 254}},
      {1, 0x40102030u, {0x10, 0x20, 0x30, 128}}, {1, 0x00FFFFFFu, {255, 255, 255, 0}},
      {1, 0xFF000001u, {0, 0, 1, 254}}, {0, 0x80FF0000u, {255, 0, 0, 127}},
      {0, 0x40102030u, {0x10, 0x20, 0x30, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.word << " ext " << int(c.ext));
    pngExtAlpha = c.ext;
    HeapPixMap p(RGB32, 3, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) p.row(y)[x] = c.word;
    const std::string path = Path("rgb32.png");
    ASSERT_EQ(Put(p, path), 0);
    PngFile f = ReadPngFile(path);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(f.bitDepth, 8);
    // Three pixels of 4 bytes make 12, although the pixmap's rows are 19 words wide.
    EXPECT_EQ(f.rows[0].size(), 12u);  // only w pixels of the wide rows
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        Rgba got = PixelOf(f, x, y);
        EXPECT_EQ(got.r, c.want.r);
        EXPECT_EQ(got.g, c.want.g);
        EXPECT_EQ(got.b, c.want.b);
        EXPECT_EQ(got.a, c.want.a);
      }
  }
}

TEST_F(PngWriter, RGB12NibblesScaleAndOddWidthTakesTheNextHighHalf) {
  HeapPixMap p(RGB12, 3, 1);
  // Two pixels share a word, the left one in the high half, each as alpha, red, green and blue
  // nibbles. 0x8F84 gives red 15 * 16 = 240, green 128 and blue 64; its alpha 128 is limited to
  // 127 and doubled to 254. In 0x3123 alpha 48 doubles to 96.
  p.row(0)[0] = 0x8F84u << 16 | 0x3123u;  // pixels 0 and 1
  // The low half differs from the high one, so taking the wrong half would give 16 for green
  // instead of 240.
  p.row(0)[1] = 0xF0F0u << 16 | 0x1111u;  // pixel 2 is the high half
  const std::string path = Path("rgb12.png");
  ASSERT_EQ(Put(p, path), 0);
  PngFile f = ReadPngFile(path);
  ASSERT_TRUE(f.ok);
  Rgba a = PixelOf(f, 0, 0), b = PixelOf(f, 1, 0), c = PixelOf(f, 2, 0);
  EXPECT_EQ(a.r, 240); EXPECT_EQ(a.g, 128); EXPECT_EQ(a.b, 64); EXPECT_EQ(a.a, 254);
  EXPECT_EQ(b.r, 16);  EXPECT_EQ(b.g, 32);  EXPECT_EQ(b.b, 48); EXPECT_EQ(b.a, 96);
  EXPECT_EQ(c.r, 0);   EXPECT_EQ(c.g, 240); EXPECT_EQ(c.b, 0);  EXPECT_EQ(c.a, 254);
}

TEST_F(PngWriter, YCbCrPairsOfOddWidthEndWithTheLeftHalfOfTheNextWord) {
  HeapPixMap p(YCbCr, 5, 1);
  const uint32_t words[3] = {0x80EB80EBu, 0x5A52F0A0u, 0x30406070u};
  for (int i = 0; i < 3; ++i) p.row(0)[i] = words[i];
  const std::string path = Path("ycbcr.png");
  ASSERT_EQ(Put(p, path), 0);
  PngFile f = ReadPngFile(path);
  ASSERT_TRUE(f.ok);
  for (int x = 0; x < 5; ++x) {
    SCOPED_TRACE(x);
    // Each word holds Cb, Y0, Cr, Y1 for two pixels, so x / 2 picks the word and x % 2 the
    // luminance; both pixels share the same Cb and Cr.
    const uint32_t rgb = CbYCrYtoRGB(words[x / 2], static_cast<uint8_t>(x % 2));
    Rgba got = PixelOf(f, x, 0);
    EXPECT_EQ(got.r, int((rgb >> 16) & 0xFF));
    EXPECT_EQ(got.g, int((rgb >> 8) & 0xFF));
    EXPECT_EQ(got.b, int(rgb & 0xFF));
    EXPECT_EQ(got.a, 254);
  }
  // Pixel 4 is Y0 of the third word (0x40), not its Y1 (0x70).
  EXPECT_EQ(PixelOf(f, 4, 0).g, int((CbYCrYtoRGB(words[2], 0) >> 8) & 0xFF));
  // The two halves must give different greens, otherwise the equality before this would hold for
  // either pixel and prove nothing.
  EXPECT_NE(PixelOf(f, 4, 0).g, int((CbYCrYtoRGB(words[2], 1) >> 8) & 0xFF));
}

TEST_F(PngWriter, AYCbCrPassesAlphaAndPremultipliedIsWrittenAlike) {
  for (uint8_t fmt : {uint8_t(AYCbCr), uint8_t(AYCbCr | QV_PREMULTIPLIED_FORMAT)}) {
    SCOPED_TRACE(int(fmt));
    HeapPixMap p(fmt, 2, 2);
    const uint32_t words[2] = {0xC8EB8080u, 0x10515AF0u};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) p.row(y)[x] = words[x];
    const std::string path = Path("aycbcr.png");
    ASSERT_EQ(Put(p, path), 0);
    PngFile f = ReadPngFile(path);
    ASSERT_TRUE(f.ok);
    for (int x = 0; x < 2; ++x) {
      const uint32_t rgb = AYCbCrtoRGB(words[x]);
      // Row 1 is read rather than row 0, so the writer must also have stepped by the pitch
      // correctly.
      Rgba got = PixelOf(f, x, 1);
      // Alpha is neither limited nor doubled here: 0xC8 comes out as 200, where the RGB32 rule
      // would have made it 254.
      EXPECT_EQ(got.a, int(words[x] >> 24));
      EXPECT_EQ(got.r, int((rgb >> 16) & 0xFF));
      EXPECT_EQ(got.g, int((rgb >> 8) & 0xFF));
      EXPECT_EQ(got.b, int(rgb & 0xFF));
    }
  }
}

TEST_F(PngWriter, RefusedFormatsLeaveAnEmptyFile) {
  for (uint8_t fmt : {uint8_t(RGB16), uint8_t(INDEX4), uint8_t(RGB24), uint8_t(INDEX1)}) {
    SCOPED_TRACE(int(fmt));
    HeapPixMap p(fmt, 4, 4);
    const std::string path = Path("refused.png");
    std::string printed;
    EXPECT_EQ(Put(p, path, &printed), 1);
    EXPECT_EQ(printed, "wrong input format \n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The output is opened before the format is checked, so a refused pixmap still creates the
    // file, or empties an existing one, and writes nothing to it.
    EXPECT_EQ(st.st_size, 0);
  }
}

TEST_F(PngWriter, FailuresAreReportedNotCrashed) {
  std::string printed;
  HeapPixMap p(RGB32, 2, 2);
  const std::string bad = Path("no/such/dir/x.png");
  EXPECT_EQ(Put(p, bad, &printed), 1);
  EXPECT_EQ(printed, "Could not open output file " + bad + "\n");

  // A paletted pixmap without its table.
  HeapPixMap noClut(INDEX8, 2, 2);
  // The colours of an INDEX8 pixmap come from its table, so a null clut must end in an error
  // return and not in a read through the pointer.
  EXPECT_EQ(Put(noClut, Path("noclut.png"), &printed), 1);

  // Sizes the format cannot hold: the library's own error, caught.
  HeapPixMap empty(RGB32, 0, 2);
  // PNG does not allow a width of 0, and libpng reports that through its error jump, which the
  // writer has to turn into a return value of 1.
  EXPECT_EQ(Put(empty, Path("empty.png")), 1);

  // A full disk: the written file must not pass for a picture.
  if (::access("/dev/full", W_OK) == 0) {
    // Every write to /dev/full fails for lack of space. Output is buffered and this even picture
    // compresses to very little, so the failure may not show until the buffer is flushed, and that
    // late error has to reach the return value too.
    HeapPixMap big(RGB32, 64, 64);
    EXPECT_EQ(Put(big, "/dev/full"), 1);
  }
  // fpout is shared state of the writer; it must be null again after this run of failures, or a
  // later call could meet a stale stream.
  EXPECT_EQ(fpout, nullptr);
}

}  // namespace
