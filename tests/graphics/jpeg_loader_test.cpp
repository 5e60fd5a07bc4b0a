// The JPEG loader: every output format against libjpeg's own decode of the
// fixture, the raw 4:2:0 planes, the alpha mask, and damaged or hostile
// files refused without a crash or a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "QVJpeg.h"
#include "QVPixMapCreate.h"
#include "graphics_fixture.h"
#include "image_files.h"
#include "memory_library.h"
#include "stdout_death.h"

using namespace halyard::testing;

namespace {

// The fixture decoded independently, with the loader's settings.
struct Decoded {
  // These stay 0, and rows stays empty, when the file cannot be opened. A test that asserts the
  // width stops there instead of looping over nothing.
  uint32_t width = 0, height = 0, components = 0;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint32_t> colours;  // quantised: 0x00RRGGBB
};

// Uses libjpeg's standard error handler, which ends the process on a fatal error, so give it only
// pictures that decode.
Decoded DecodeJpeg(const std::string& path, J_COLOR_SPACE space, bool quantise) {
  Decoded out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  // Output settings belong between jpeg_read_header, which fills in defaults, and
  // jpeg_start_decompress, which acts on them.
  c.out_color_space = space;
  // The fast DCT is approximate. Another method would round some samples differently and break the
  // exact comparisons.
  c.dct_method = JDCT_IFAST;
  if (quantise) {
    c.quantize_colors = TRUE;
    c.desired_number_of_colors = 252;
  }
  jpeg_start_decompress(&c);
  out.width = c.output_width;
  out.height = c.output_height;
  out.components = static_cast<uint32_t>(c.output_components);
  while (c.output_scanline < c.output_height) {
    std::vector<uint8_t> row(out.width * out.components);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&c, &p, 1);
    out.rows.push_back(row);
  }
  // The colour map belongs to the decoder and is released by jpeg_finish_decompress, so it is
  // copied first. It is indexed by component and then by colour, and may hold fewer than the 252
  // colours asked for.
  for (int i = 0; quantise && i < c.actual_number_of_colors; ++i)
    out.colours.push_back(uint32_t{c.colormap[0][i]} << 16 | uint32_t{c.colormap[1][i]} << 8 | c.colormap[2][i]);
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return out;
}

class JpegLoader : public GraphicsTest {
 protected:
  // The pixmap is freed while the library is still up, because the base class terminates it.
  void TearDown() override {
    FreeQVPixMap(map_);
    GraphicsTest::TearDown();
  }
  // Frees the previous result first, so a test may load repeatedly. Both output streams are
  // captured round the call: stdout is handed back through printed when that is given, stderr is
  // dropped.
  ErrCode Load(const std::string& path, uint8_t fmt, uint8_t heap = 0, uint8_t alpha = 128,
               std::string* printed = nullptr) {
    FreeQVPixMap(map_);
    map_ = reinterpret_cast<QVPixMap*>(1);  // must be set to 0 first
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ErrCode r = GetJPEG(path.c_str(), &map_, fmt, heap, alpha);
    std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (printed != nullptr) *printed = out;
    return r;
  }
  // pitch counts 32-bit words, so row y starts 4 * pitch * y bytes into the buffer.
  const uint8_t* Row(int y) const { return static_cast<const uint8_t*>(map_->baseAddr) + 4 * map_->pitch * y; }
  // x counts words, which means one pixel in RGB32 but a pair of pixels in YCbCr.
  uint32_t Word(int x, int y) const { return reinterpret_cast<const uint32_t*>(Row(y))[x]; }
  QVPixMap* map_ = nullptr;
};

TEST_F(JpegLoader, RGB32CarriesTheCallersAlpha) {
  const std::string path = ImageFixture("three.jpg");
  Decoded d = DecodeJpeg(path, JCS_RGB, false);
  ASSERT_EQ(d.width, 24u);
  for (uint8_t alpha : {uint8_t(128), uint8_t(7)}) {
    ASSERT_EQ(Load(path, RGB32, 0, alpha), noError);
    ASSERT_NE(map_, nullptr);
    EXPECT_EQ(map_->fmt, RGB32);
    EXPECT_EQ(map_->w, 24);
    EXPECT_EQ(map_->h, 8);
    EXPECT_TRUE(AddressIsInQVPhysMemory(map_->baseAddr, 0, nullptr));
    for (uint32_t y = 0; y < d.height; ++y)
      for (uint32_t x = 0; x < d.width; ++x) {
        const uint8_t* px = &d.rows[y][3 * x];
        ASSERT_EQ(Word(x, y), uint32_t{alpha} << 24 | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2])
            << x << "," << y;
      }
  }
  // The left block is red, the middle green, the right blue.
  EXPECT_GT((Word(2, 2) >> 16) & 0xFF, 240u);
  // Columns 2, 10 and 20 lie in the first, second and third eight of the 24. The limit is 240, not
  // 255, because JPEG is lossy.
  EXPECT_GT((Word(10, 2) >> 8) & 0xFF, 240u);
  EXPECT_GT(Word(20, 2) & 0xFF, 240u);
}

TEST_F(JpegLoader, RGB24RowsAreTheDecodersBytes) {
  const std::string path = ImageFixture("w5.jpg");
  Decoded d = DecodeJpeg(path, JCS_RGB, false);
  ASSERT_EQ(Load(path, RGB24, 1), noError);
  EXPECT_FALSE(AddressIsInQVPhysMemory(map_->baseAddr, 0, nullptr));
  EXPECT_EQ(map_->w, 5);
  for (uint32_t y = 0; y < d.height; ++y) EXPECT_EQ(0, std::memcmp(Row(y), d.rows[y].data(), 15)) << y;
}

TEST_F(JpegLoader, YCbCrPairsAverageTheirChroma) {
  for (const char* name : {"three.jpg", "w5.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = ImageFixture(name);
    Decoded d = DecodeJpeg(path, JCS_YCbCr, false);
    ASSERT_EQ(Load(path, YCbCr), noError);
    EXPECT_EQ(map_->fmt, YCbCr);
    for (uint32_t y = 0; y < d.height; ++y) {
      const uint8_t* r = d.rows[y].data();
      uint32_t k = 0;
      // Decoded bytes run Y, Cb, Cr. Two pixels share a word of mean Cb, first Y, mean Cr and
      // second Y, from the high byte down. Means round down: Y 50 and 60, Cb 100 and 103, Cr 90
      // and 90 give 0x65325A3C.
      for (; k + 1 < d.width; k += 2) {
        const uint32_t want = ((uint32_t{r[3 * k + 1]} + r[3 * k + 4]) >> 1) << 24 | uint32_t{r[3 * k]} << 16 |
                              ((uint32_t{r[3 * k + 2]} + r[3 * k + 5]) >> 1) << 8 | r[3 * k + 3];
        ASSERT_EQ(Word(k / 2, y), want) << k << "," << y;
      }
      // For a width of 5 the loop stops at k = 4. Word 2 then takes that pixel's own chroma and a
      // low byte of 0.
      if (k < d.width) {  // odd width: the last pixel alone, no second luma
        ASSERT_EQ(Word(k / 2, y), uint32_t{r[3 * k + 1]} << 24 | uint32_t{r[3 * k]} << 16 | uint32_t{r[3 * k + 2]} << 8);
      }
    }
  }
}

TEST_F(JpegLoader, Index8TableHoldsTheQuantisedColours) {
  const std::string path = ImageFixture("three.jpg");
  Decoded d = DecodeJpeg(path, JCS_RGB, true);
  ASSERT_FALSE(d.colours.empty());
  ASSERT_EQ(Load(path, INDEX8), noError);
  ASSERT_NE(map_->clut, nullptr);
  for (size_t i = 0; i < d.colours.size(); ++i) EXPECT_EQ(map_->clut[i], 0x80000000u | d.colours[i]) << i;
  // Entries past the colours keep the grey ramp of a new table.
  for (uint32_t i = uint32_t(d.colours.size()); i < 255; ++i) EXPECT_EQ(map_->clut[i], 0x80u << 24 | i * 0x010101u);
  // The last entry departs from the ramp: white with alpha 0, where the ramp would give
  // 0x80FFFFFF.
  EXPECT_EQ(map_->clut[255], 0x00FFFFFFu);
  for (uint32_t y = 0; y < d.height; ++y) EXPECT_EQ(0, std::memcmp(Row(y), d.rows[y].data(), d.width)) << y;
}

TEST_F(JpegLoader, PlanarFourTwoZeroKeepsTheDecodersPlanes) {
  const std::string path = ImageFixture("grad420.jpg");
  Decoded d = DecodeJpeg(path, JCS_YCbCr, false);
  ASSERT_EQ(Load(path, YCbCr_PLANAR), noError);
  EXPECT_EQ(map_->fmt, YCbCr_PLANAR);
  // The pixmap covers whole 16 x 16 MCUs, so a width of 100 becomes 112 and a height of 50 becomes
  // 64.
  EXPECT_EQ(map_->w, 112);
  EXPECT_EQ(map_->h, 64);
  const auto* base = static_cast<const uint8_t*>(map_->baseAddr);
  // Luma is not resampled: it is the decoder's Y channel.
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x) ASSERT_EQ(base[y * 112 + x], d.rows[y][3 * x]) << x << "," << y;
  // Luma takes 112 * 64 = 7168 bytes and a chroma plane 56 * 32 = 1792, so Cr starts at 7168 +
  // 1792 = 8960.
  const uint8_t* cb = base + 7168;
  const uint8_t* cr = base + 8960;
  // Red at the top, blue at the bottom; chroma rows of 56 bytes.
  EXPECT_GT(cr[0], 200);
  EXPECT_LT(cb[0], 128);
  // Chroma row 24 stands for luma rows 48 and 49, the last two of the picture's 50, so the padding
  // below is not sampled.
  EXPECT_GT(cb[56 * 24], 200);
  EXPECT_LT(cr[56 * 24], 128);
}

// A progressive 4:2:0 picture of w x h written by libjpeg: a gradient, so
// that every MCU differs.
void WriteProgressive420(const std::string& path, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion leaves this helper but not the calling test, which then stops on the width
  // of the failed decode.
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Picks the JPEG colour space from in_color_space, so that must be set by now. The sampling
  // factors and the progression adjust these defaults and have to follow.
  jpeg_set_defaults(&c);
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(3 * static_cast<size_t>(w));
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x) {
      // For 97 x 61 the largest values are 192 and 240, so neither gradient wraps.
      row[3 * x] = static_cast<uint8_t>(x * 2);
      row[3 * x + 1] = static_cast<uint8_t>(c.next_scanline * 4);
      row[3 * x + 2] = 128;
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

TEST_F(JpegLoader, PlanarProgressivePictureHasTheFramesSize) {
  // Whole 16 x 16 MCUs of the frame, not of the last (luma only) scan.
  const std::string path = root().path() + "/progressive.jpg";
  // 97 is six MCUs and one column, 61 is three MCUs and 13 rows. Both edges need a partial MCU,
  // which gives 7 * 16 = 112 by 4 * 16 = 64.
  WriteProgressive420(path, 97, 61);
  Decoded d = DecodeJpeg(path, JCS_YCbCr, false);
  ASSERT_EQ(d.width, 97u);
  ASSERT_EQ(Load(path, YCbCr_PLANAR), noError);
  EXPECT_EQ(map_->w, 112);
  EXPECT_EQ(map_->h, 64);
  const auto* base = static_cast<const uint8_t*>(map_->baseAddr);
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x) ASSERT_EQ(base[y * 112 + x], d.rows[y][3 * x]) << x << "," << y;
}

// The bytes of a load that are pixels: a row's pixels (not the tail up to
// the pitch), every byte of the three planes.
std::vector<uint8_t> PixelBytes(const QVPixMap* p) {
  const auto* base = static_cast<const uint8_t*>(p->baseAddr);
  if (p->fmt == YCbCr_PLANAR) return {base, base + size_t(p->w) * p->h * 3 / 2};
  const size_t w = size_t(p->w);
  // For a width of 5 this gives 20 bytes in RGB32, 15 in RGB24, 12 in YCbCr (three words, the last
  // one half used) and 5 in INDEX8.
  const size_t n = p->fmt == RGB32 ? 4 * w : p->fmt == RGB24 ? 3 * w : p->fmt == YCbCr ? 4 * ((w + 1) / 2) : w;
  std::vector<uint8_t> out;
  for (int y = 0; y < p->h; ++y) {
    const uint8_t* row = base + size_t(4) * p->pitch * y;
    out.insert(out.end(), row, row + n);
  }
  return out;
}

TEST_F(JpegLoader, EveryPixelIsWrittenWhateverTheMemoryHeld) {
  // Pictures of whole MCUs and of parts of MCUs (100 x 50, 5 x 3).
  for (const char* name : {"testsrc420.jpg", "grad420.jpg", "w5.jpg"}) {
    for (uint8_t fmt : {uint8_t(RGB32), uint8_t(RGB24), uint8_t(INDEX8), uint8_t(YCbCr), uint8_t(YCbCr_PLANAR)}) {
      SCOPED_TRACE(std::string(name) + " format " + std::to_string(fmt));
      const std::string path = ImageFixture(name);
      std::vector<uint8_t> seen[2];
      for (int pass = 0; pass < 2; ++pass) {
        // This first load serves to learn the buffer's shape and address, which are saved before
        // the pixmap is freed.
        ASSERT_EQ(Load(path, fmt), noError);
        QVPixMap shape = *map_;
        void* where = map_->baseAddr;
        FreeQVPixMap(map_);
        // Load frees map_ at its start, so the stale pointer must be cleared or it would be freed
        // twice.
        map_ = nullptr;
        // The same device memory again, holding 0x00 or 0xFF this time.
        PixMap filled(0, 0, shape.w, shape.h, shape.fmt, kQVPixMapInDeviceMemory, false);
        ASSERT_EQ(filled.result, noError);
        // The test depends on the allocator handing out the same block again; otherwise the fill
        // would miss the memory under the next load.
        ASSERT_EQ(filled->baseAddr, where);
        std::memset(where, pass == 0 ? 0x00 : 0xFF, size_t(QVGDLEBufferSize(filled.p)));
        FreeQVPixMap(filled.p);
        // Keeps the destructor of filled from freeing the pixmap a second time.
        filled.p = nullptr;
        ASSERT_EQ(Load(path, fmt), noError);
        ASSERT_EQ(map_->baseAddr, where);
        seen[pass] = PixelBytes(map_);
      }
      // A pixel byte the loader left unwritten would be 0x00 in one pass and 0xFF in the other.
      EXPECT_TRUE(seen[0] == seen[1]);
    }
  }
}

TEST_F(JpegLoader, PlanarNeedsAFourTwoZeroYCbCrPicture) {
  EXPECT_EQ(Load(ImageFixture("grey.jpg"), YCbCr_PLANAR), badFormatError);
  EXPECT_EQ(map_, nullptr);
  EXPECT_EQ(Load(ImageFixture("white.jpg"), YCbCr_PLANAR), badFormatError);  // 4:4:4
  EXPECT_EQ(map_, nullptr);
}

TEST_F(JpegLoader, AlphaMaskFromLuminance) {
  struct {
    const char* name;
    // The mask runs from 0 to 128 for luminance 0 to 255. Red has a luminance of about 0.299 * 255
    // = 76, which comes to 38.
    uint32_t alpha;
  } cases[] = {{"white.jpg", 128}, {"black.jpg", 0}, {"red.jpg", 38}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreeQVPixMap(map_);
    map_ = nullptr;
    ASSERT_EQ(GetJPEGAlpha(ImageFixture(c.name).c_str(), &map_), noError);
    for (int y = 0; y < map_->h; ++y)
      for (int x = 0; x < map_->w; ++x) ASSERT_EQ(Word(x, y) >> 24, c.alpha) << x << "," << y;
  }
  FreeQVPixMap(map_);
  map_ = nullptr;
  ::testing::internal::CaptureStdout();
  // Two lines are expected for one failure: GetJPEG reports the open, then GetJPEGAlpha the error
  // it got back.
  const std::string missing = ImageFixture("none.jpg");
  EXPECT_EQ(GetJPEGAlpha(missing.c_str(), &map_), notFoundError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "GetJPEG: can't open " + missing + "\nGetJPEGAlpha: error:notFoundError\n");
}

TEST_F(JpegLoader, MissingFileAndUnsupportedFormat) {
  std::string printed;
  const std::string missing = ImageFixture("none.jpg");
  EXPECT_EQ(Load(missing, RGB32, 0, 128, &printed), notFoundError);
  EXPECT_EQ(printed, "GetJPEG: can't open " + missing + "\n");
  EXPECT_EQ(map_, nullptr);
  QVPixMap* p = nullptr;
  // An unsupported format ends the process instead of returning an error code. The second call
  // shows that a supported code with bit 0x80 added is refused as well.
  EXPECT_LIB_DEATH(GetJPEG(ImageFixture("white.jpg").c_str(), &p, RGB16, 0, 128), "GetJPEG: Format not supported");
  EXPECT_LIB_DEATH(GetJPEG(ImageFixture("white.jpg").c_str(), &p, RGB32 | 0x80, 0, 128),
                   "GetJPEG: Format not supported");
}

// Offset of the first marker 0xFF `code`.
size_t Marker(const Bytes& b, uint8_t code) {
  // Bytes are scanned without parsing segments. Comparing i + 1 with the size keeps empty input
  // out of the loop, and a marker that is not found gives the size.
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return b.size();
}

Bytes SetSize(Bytes b, uint16_t w, uint16_t h) {
  // Counted from the 0xFF byte, the frame header has two marker bytes, two of length and one of
  // precision, then the height at 5 and the width at 7, high byte first. With no baseline frame
  // marker, at() throws.
  const size_t sof = Marker(b, 0xC0);
  b.at(sof + 5) = uint8_t(h >> 8), b.at(sof + 6) = uint8_t(h);
  b.at(sof + 7) = uint8_t(w >> 8), b.at(sof + 8) = uint8_t(w);
  return b;
}

TEST_F(JpegLoader, DamagedFilesAreRefused) {
  // The header cut keeps the frame marker and its length but no dimensions. The huge case uses
  // 65500, the largest side libjpeg accepts, so the header passes and it is the buffer for some
  // 4.29 billion pixels that cannot be had.
  struct Case {
    const char* what;
    Bytes (*make)(Bytes);
    ErrCode want;
  } cases[] = {
      {"empty", [](Bytes) { return Bytes{}; }, badFormatError},
      {"not a JPEG", [](Bytes b) { b[0] = 0; return b; }, badFormatError},
      {"cut in the header", [](Bytes b) { b.resize(std::min(b.size(), Marker(b, 0xC0) + 4)); return b; }, badFormatError},
      {"cut in the scan", [](Bytes b) { b.resize(std::min(b.size(), Marker(b, 0xDA) + 40)); return b; }, badFormatError},
      {"no end marker", [](Bytes b) { b.resize(b.size() > 2 ? b.size() - 2 : 0); return b; }, badFormatError},
      {"height 0", [](Bytes b) { return SetSize(b, 100, 0); }, badFormatError},
      {"huge", [](Bytes b) { return SetSize(b, 65500, 65500); }, outOfQVPhysMemoryError},
  };
  const std::string path = root().path() + "/bad.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the intact fixture again, so damage from one case does not carry into the next.
    WriteBytes(path, c.make(ReadBytes(ImageFixture("grad420.jpg"))));
    for (uint8_t fmt : {uint8_t(RGB32), uint8_t(YCbCr_PLANAR), uint8_t(INDEX8)}) {
      SCOPED_TRACE(int(fmt));
      EXPECT_EQ(Load(path, fmt), c.want);
      EXPECT_EQ(map_, nullptr);
    }
  }
}

}  // namespace
