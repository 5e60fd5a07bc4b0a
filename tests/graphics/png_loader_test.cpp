// The PNG loader: each fixture against libpng's own reading of it, the
// truecolour to AYCbCr values, colour tables and their transparency,
// header-only and heap loads, the alpha mask, and damaged files refused
// without a crash or a leak.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QVClut.h"
#include "QVPng.h"
#include "image_files.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "png_readback.h"

using namespace halyard::testing;

namespace {

class PngLoader : public LibraryTest {
 protected:
  void TearDown() override {
    // The pixmap is freed before the base class tears down, so a test may end, or stop at a failed
    // ASSERT, with a picture still in map_. This also means map_ must hold either a loaded picture
    // or null pointers by then.
    FreePNG(&map_);
    LibraryTest::TearDown();
  }
  // Loads into map_ without freeing what it held, so a test that loads twice calls FreePNG in
  // between. Standard output is captured on each load and handed back through printed when a test
  // wants the message.
  ErrCode Load(const char* name, uint8_t image = 1, uint8_t heap = 0, std::string* printed = nullptr) {
    ::testing::internal::CaptureStdout();
    ErrCode r = GetPNG(ImageFixture(name).c_str(), &map_, image, heap);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed != nullptr) *printed = out;
    return r;
  }
  // The pitch is in 32-bit words, so a row starts 4 * pitch * y bytes in; x then counts whole
  // words, which suits the 32-bit formats.
  uint32_t Word(int x, int y) const {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(map_.baseAddr) + 4 * map_.pitch * y)[x];
  }
  // The same row start as bytes, for the INDEX and RGB24 formats whose pixels are not whole words.
  const uint8_t* Row(int y) const { return static_cast<const uint8_t*>(map_.baseAddr) + 4 * map_.pitch * y; }
  bool InDevice(const void* p) { return AddressIsInQVPhysMemory(p, 0, nullptr) != 0; }
  QVPixMap map_{};
};

TEST_F(PngLoader, TruecolourBecomesAYCbCrWithTheKnownValues) {
  for (const char* name : {"rgb8.png", "rgb8_interlaced.png"}) {
    SCOPED_TRACE(name);
    // The first file's picture is released before map_ is cleared, as clearing alone would lose
    // its buffer. The clearing keeps values of the first load from satisfying the checks on the
    // second.
    FreePNG(&map_);
    map_ = QVPixMap{};
    ASSERT_EQ(Load(name), noError);
    EXPECT_EQ(map_.fmt, AYCbCr);
    EXPECT_EQ(map_.x, 0);
    EXPECT_EQ(map_.w, 4);
    EXPECT_EQ(map_.h, 2);
    EXPECT_EQ(map_.psize, 32);
    // Four 32-bit pixels need 4 words, and the pitch is rounded up to 16.
    EXPECT_EQ(map_.pitch, 16u);
    EXPECT_EQ(map_.clut, nullptr);
    EXPECT_EQ(map_.baseAddr2, nullptr);
    EXPECT_TRUE(InDevice(map_.baseAddr));
    EXPECT_EQ(Word(0, 0), 0x80EB8080u);  // white: Y 235, Cb 128, Cr 128
    EXPECT_EQ(Word(1, 0), 0x80108080u);  // black: Y 16
    EXPECT_EQ(Word(2, 0), 0x80525AF0u);  // red: Y 82, Cb 90, Cr 240
    // Every pixel against libpng's own decode of the file.
    PngFile f = ReadPngFile(ImageFixture(name));
    ASSERT_TRUE(f.ok);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t* px = &f.rows[y][3 * x];
        // RGBtoCbYCrY packs a pair of pixels as Cb, Y, Cr, Y from the top byte down, while the
        // pixmap wants alpha, Y, Cb, Cr. For red the pair is 0x5A52F052; the low byte 0x52 moves
        // to Y, the top byte 0x5A to Cb and 0xF0 stays Cr, which with alpha 0x80 gives 0x80525AF0.
        const uint32_t c = RGBtoCbYCrY(px[0], px[1], px[2]);
        const uint32_t want = 0x80u << 24 | (c & 0xFF) << 16 | (c >> 24) << 8 | ((c >> 8) & 0xFF);
        EXPECT_EQ(Word(x, y), want) << x << "," << y;
      }
  }
}

TEST_F(PngLoader, AlphaIsKeptAndZeroAlphaIsBlack) {
  for (const char* name : {"rgba8.png", "rgba16.png"}) {
    SCOPED_TRACE(name);
    FreePNG(&map_);
    map_ = QVPixMap{};
    ASSERT_EQ(Load(name), noError);
    EXPECT_EQ(map_.fmt, AYCbCr);
    EXPECT_EQ(Word(0, 0), 0x00108080u);  // red at alpha 0: black
    // Alpha from the file is passed on unscaled for AYCbCr: 200 stays 200 and 255 stays 0xFF,
    // unlike the tRNS values of a palette, which are halved.
    EXPECT_EQ(Word(1, 0) >> 24, 200u);
    EXPECT_EQ(Word(1, 0) & 0xFFFFFFu, 0x903622u);  // green: Y 144, Cb 54, Cr 34
    EXPECT_EQ(Word(2, 0), 0xFFEB8080u);
    EXPECT_EQ(Word(3, 0) >> 24, 1u);
  }
}

TEST_F(PngLoader, SixteenBitTruecolourLoadsAsRGB24) {
  ASSERT_EQ(Load("rgb16.png"), noError);
  EXPECT_EQ(map_.fmt, RGB24);
  EXPECT_EQ(map_.psize, 24);
  PngFile f = ReadPngFile(ImageFixture("rgb16.png"));
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.bitDepth, 16);
  // PNG stores 16-bit samples high byte first, so byte 2 * k of the file's row is the high half of
  // sample k, and that half is what the loader keeps. Four pixels of three samples give the 12
  // bytes compared.
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < 12; ++k) EXPECT_EQ(Row(y)[k], f.rows[y][2 * k]) << k << "," << y;
  EXPECT_EQ(Row(0)[6], 255);  // pixel 2 is red
  EXPECT_EQ(Row(0)[7], 0);
}

struct PaletteCase {
  const char* name;
  uint8_t fmt;
  uint32_t tableSize;
};

TEST_F(PngLoader, PalettedPicturesKeepTheirIndicesAndGetTheirTable) {
  const PaletteCase cases[] = {{"pal1.png", INDEX1, 2}, {"pal4.png", INDEX4, 16},
                               {"pal8_w5.png", INDEX8, 256}, {"pal8_17.png", INDEX8, 256}};
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreePNG(&map_);
    map_ = QVPixMap{};
    ASSERT_EQ(Load(c.name), noError);
    PngFile f = ReadPngFile(ImageFixture(c.name));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(map_.fmt, c.fmt);
    EXPECT_EQ(map_.w, int32_t(f.width));
    ASSERT_NE(map_.clut, nullptr);
    EXPECT_TRUE(InDevice(map_.baseAddr));
    // The address tested lies 24 bytes ahead of the first entry, so the space in front of the
    // table must be device memory as well.
    EXPECT_TRUE(InDevice(reinterpret_cast<uint8_t*>(map_.clut) - 24));
    // The flags word follows the last entry, and its place depends on the table's size and not on
    // the number of colours in the file: a 17-colour INDEX8 picture has it at clut[256].
    const uint32_t n = std::max<uint32_t>(c.tableSize, uint32_t(f.palette.size()));
    EXPECT_EQ(map_.clut[n], 1u) << "flags word of a device table";
    for (size_t i = 0; i < f.palette.size(); ++i) {
      uint32_t alpha = 0x80;
      // The file's 0 to 255 is halved to the 0 to 128 scale, with 127 lifted to 128 so that full
      // opacity survives: 255 >> 1 is 127 and becomes 128, while 128 becomes 64. Entries without a
      // tRNS value are opaque at 0x80.
      if (i < f.trns.size()) alpha = (f.trns[i] >> 1) == 127 ? 128 : f.trns[i] >> 1;
      const uint32_t want = alpha << 24 | uint32_t{f.palette[i].red} << 16 | uint32_t{f.palette[i].green} << 8 |
                            f.palette[i].blue;
      EXPECT_EQ(map_.clut[i], want) << "entry " << i;
    }
    // The converted half was made from the entries.
    EXPECT_NE(GetAYCbCrClutCRC(&map_), 0u);
    // The readback leaves indices packed as in the file, so equal bytes show that the 1-bit and
    // 4-bit rows were neither unpacked nor reordered.
    for (uint32_t y = 0; y < f.height; ++y)
      EXPECT_EQ(0, std::memcmp(Row(y), f.rows[y].data(), f.rows[y].size())) << "row " << y;
  }
}

// pal8_17.png with a tRNS chunk of the given values before its image data.
Bytes WithTransparency(const Bytes& trns) {
  Bytes b = ReadBytes(ImageFixture("pal8_17.png"));
  Bytes chunk = Chunk("tRNS", trns);
  // FindChunk gives the offset where the chunk starts, so the new chunk lands whole between the
  // palette and the image data, where PNG expects a tRNS.
  b.insert(b.begin() + static_cast<long>(FindChunk(b, "IDAT")), chunk.begin(), chunk.end());
  return b;
}

TEST_F(PngLoader, TransparencyEntriesMapOntoTheChipScale) {
  Bytes file = WithTransparency({255, 128, 0, 1, 254, 127});
  ASSERT_EQ(GetPNGfromMemory(file.data(), &map_, 1, 0, file.size()), noError);
  // Halving loses the lowest bit, so 1 becomes fully transparent, 127 becomes 63, and 254 becomes
  // 128 just as 255 does.
  const uint32_t want[] = {128, 64, 0, 0, 128, 63};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(map_.clut[i] >> 24, want[i]) << "entry " << i;
  for (int i = 6; i < 17; ++i) EXPECT_EQ(map_.clut[i] >> 24, 128u) << "entry " << i;
  // The converted half sees the alphas: entry 2 is transparent there too.
  EXPECT_EQ(GetAYCbCrClutAddr(&map_)[2] >> 24, 0u);
  FreePNG(&map_);

  // A tRNS longer than the palette is cut to the palette: it applies to
  // every palette entry and never reaches past them.
  map_ = QVPixMap{};
  file = WithTransparency(Bytes(20, 128));
  ::testing::internal::CaptureStderr();
  ErrCode r = GetPNGfromMemory(file.data(), &map_, 1, 0, file.size());
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(r, noError);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(map_.clut[i] >> 24, 64u) << "entry " << i;
  // The palette has 17 colours, so entries 17 to 19 must stay zero even though the chunk had
  // values for them.
  for (int i = 17; i < 20; ++i) EXPECT_EQ(map_.clut[i], 0u) << "entry " << i;
  FreePNG(&map_);

  // An empty tRNS changes nothing.
  map_ = QVPixMap{};
  file = WithTransparency({});
  ASSERT_EQ(GetPNGfromMemory(file.data(), &map_, 1, 0, file.size()), noError);
  EXPECT_EQ(map_.clut[0] >> 24, 128u);
  FreePNG(&map_);

  // A second tRNS is ignored, as is a tRNS before the palette.
  map_ = QVPixMap{};
  file = WithTransparency({0, 0});
  Bytes second = Chunk("tRNS", {128, 128, 128});
  // This goes in front of IDAT again and so behind the tRNS already there, which makes it the
  // second one. Had it been applied, entry 2 would read 64 and not 128.
  file.insert(file.begin() + static_cast<long>(FindChunk(file, "IDAT")), second.begin(), second.end());
  ASSERT_EQ(GetPNGfromMemory(file.data(), &map_, 1, 0, file.size()), noError);
  EXPECT_EQ(map_.clut[0] >> 24, 0u);
  EXPECT_EQ(map_.clut[2] >> 24, 128u);
  FreePNG(&map_);
  map_ = QVPixMap{};
  file = ReadBytes(ImageFixture("pal8_17.png"));
  Bytes early = Chunk("tRNS", {0, 0});
  file.insert(file.begin() + static_cast<long>(FindChunk(file, "PLTE")), early.begin(), early.end());
  ASSERT_EQ(GetPNGfromMemory(file.data(), &map_, 1, 0, file.size()), noError);
  EXPECT_EQ(map_.clut[0] >> 24, 128u);
}

TEST_F(PngLoader, NarrowIndex8RowsRepeatTheirLastIndex) {
  ASSERT_EQ(Load("pal8_w5.png"), noError);
  // A pitch of 16 words is 64 bytes, of which the picture uses 5, so bytes 5 to 63 are the padding
  // that must repeat byte 4.
  ASSERT_EQ(map_.pitch, 16u);
  for (int y = 0; y < 2; ++y)
    for (int k = 5; k < 64; ++k) ASSERT_EQ(Row(y)[k], Row(y)[4]) << k << "," << y;
}

TEST_F(PngLoader, HeaderOnlyLoadsAllocateNothing) {
  // Marker values show which fields a header-only load touches. Truecolour sets the size and
  // clears clut but leaves fmt, baseAddr and pitch alone; a paletted file also sets fmt.
  int sentinel = 0;
  map_.fmt = 0x55;
  map_.baseAddr = &sentinel;
  map_.pitch = 99;
  EXPECT_EQ(Load("rgb8.png", 0), noError);
  EXPECT_EQ(map_.w, 4);
  EXPECT_EQ(map_.h, 2);
  EXPECT_EQ(map_.fmt, 0x55);
  EXPECT_EQ(map_.clut, nullptr);
  EXPECT_EQ(map_.baseAddr, &sentinel);
  EXPECT_EQ(map_.pitch, 99u);
  EXPECT_EQ(Load("pal4.png", 0), noError);
  EXPECT_EQ(map_.fmt, INDEX4);
  EXPECT_EQ(map_.clut, nullptr);
  EXPECT_EQ(Load("pal2.png", 0), badFormatError);
  // The marker is a stack address, which FreePNG in TearDown must not be given.
  map_.baseAddr = nullptr;
}

TEST_F(PngLoader, HeapModeTakesOnlyEightBitPalettes) {
  ASSERT_EQ(Load("pal8_w5.png", 1, 1), noError);
  EXPECT_FALSE(InDevice(map_.baseAddr));
  EXPECT_FALSE(InDevice(map_.clut));
  // Device tables have 1 in this word and heap tables 0, so the word tells the two kinds of table
  // apart.
  EXPECT_EQ(map_.clut[256], 0u) << "flags word of a heap table";
  FreePNG(&map_);
  EXPECT_EQ(map_.baseAddr, nullptr);
  EXPECT_EQ(map_.clut, nullptr);

  std::string printed;
  EXPECT_EQ(Load("rgb8.png", 1, 1, &printed), badFormatError);
  EXPECT_EQ(printed, "GetPNG: Incorrect pixmap format (requires INDEX8)");
  EXPECT_EQ(map_.baseAddr, nullptr);
  // INDEX4 in the heap: the table was made, the pixels refused.
  EXPECT_EQ(Load("pal4.png", 1, 1, &printed), badFormatError);
  // A failed load can leave a table attached to the pixmap, so the caller still owes it a FreePNG;
  // here TearDown does that.
  EXPECT_NE(map_.clut, nullptr);
  EXPECT_EQ(map_.baseAddr, nullptr);
}

TEST_F(PngLoader, RefusedKindsAndMissingFiles) {
  std::string printed;
  EXPECT_EQ(Load("grey.png"), badFormatError);
  EXPECT_EQ(map_.clut, nullptr);
  EXPECT_EQ(map_.baseAddr, nullptr);
  EXPECT_EQ(Load("pal2.png"), badFormatError);
  EXPECT_EQ(Load("none.png", 1, 0, &printed), notFoundError);
  EXPECT_EQ(printed, "Could not open " + ImageFixture("none.png") + "\n");
  EXPECT_EQ(map_.baseAddr, nullptr);
  // A null pixmap is accepted and ignored.
  FreePNG(nullptr);
}

TEST_F(PngLoader, MemoryStreamLoadsLikeTheFile) {
  Bytes file = ReadBytes(ImageFixture("pal8_17.png"));
  ASSERT_EQ(GetPNGfromMemory(file.data(), &map_, 1, 0, file.size()), noError);
  QVPixMap fromFile{};
  ASSERT_EQ(GetPNG(ImageFixture("pal8_17.png").c_str(), &fromFile, 1, 0), noError);
  EXPECT_EQ(map_.w, fromFile.w);
  EXPECT_EQ(map_.fmt, fromFile.fmt);
  // The comparison covers both halves of 256 entries and the four further words, so the converted
  // colours and the flags word must match too.
  EXPECT_EQ(0, std::memcmp(map_.clut, fromFile.clut, 4 * (2 * 256 + 4)));
  EXPECT_EQ(0, std::memcmp(map_.baseAddr, fromFile.baseAddr, 4 * map_.pitch * map_.h));
  FreePNG(&fromFile);
}

TEST_F(PngLoader, AlphaMaskFromLuminance) {
  ::testing::internal::CaptureStdout();
  ErrCode r = GetPNGAlpha(ImageFixture("rgb8.png").c_str(), &map_);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(r, noError);
  EXPECT_EQ(map_.fmt, RGB32);
  // The mask puts the pixel's luminance, on a scale where white is 128, in the top byte and keeps
  // the colour below it. Red carries about 0.3 of white's luminance, and 0.3 * 128 is about 38, or
  // 0x26.
  EXPECT_EQ(Word(0, 0), 0x80FFFFFFu);  // white 128
  EXPECT_EQ(Word(1, 0), 0x00000000u);  // black 0
  EXPECT_EQ(Word(2, 0), 0x26FF0000u);  // red 38
  EXPECT_EQ(Word(2, 1), 0x40808080u);  // grey 64
  FreePNG(&map_);
  ::testing::internal::CaptureStdout();
  r = GetPNGAlpha(ImageFixture("pal8_w5.png").c_str(), &map_);
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, badFormatError);
  EXPECT_EQ(printed, "GetPNGAlpha only supports 24 bit pixmaps\n");
  // Unlike the refused heap load of an INDEX4 file, this refusal leaves neither pixels nor a table
  // behind.
  EXPECT_EQ(map_.baseAddr, nullptr);
  EXPECT_EQ(map_.clut, nullptr);
}

TEST_F(PngLoader, WrittenPixmapsLoadBack) {
  // An INDEX8 pixmap through the writer and back: indices as they were,
  // colours kept, alphas 128 and 0x40 surviving the file's 0 to 255 scale.
  std::vector<uint32_t> clut(2 * 256 + 4, 0), pixels(16 * 3, 0);
  // Alternating alphas test both ends of the scale change. The writer doubles 0x40 to 128 and the
  // loader halves it back to 64; 0x80 is written as 254, halves to 127 and is lifted to 128 again.
  for (uint32_t i = 0; i < 256; ++i) clut[i] = (i % 2 ? 0x80u : 0x40u) << 24 | (i * 0x010203u & 0xFFFFFFu);
  QVPixMap src{};
  src.fmt = INDEX8;
  src.w = 7;
  src.h = 3;
  src.pitch = 16;
  src.baseAddr = pixels.data();
  src.clut = clut.data();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) reinterpret_cast<uint8_t*>(pixels.data() + 16 * y)[x] = uint8_t(37 * y + x);
  const std::string path = root().path() + "/dump.png";
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(PutPNG(&src, path.c_str()), 0);
  ErrCode r = GetPNG(path.c_str(), &map_, 1, 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(r, noError);
  EXPECT_EQ(map_.fmt, INDEX8);
  EXPECT_EQ(map_.w, 7);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Row(y)[x], 37 * y + x) << x << "," << y;
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(map_.clut[i], clut[i]) << "entry " << i;
}

// Damaged and hostile files, each through a file and the bounded stream.
struct BadCase {
  const char* what;
  const char* base;
  Bytes (*make)(Bytes);
  ErrCode want;
};

// Overwrites the width and height, the first two fields of the header data, which starts 8 bytes
// into the chunk. The checksum is renewed so that the load is judged on the size and does not stop
// at a CRC error.
Bytes SetSize(Bytes b, uint32_t w, uint32_t h) {
  const size_t at = FindChunk(b, "IHDR");
  PutBE32(b, at + 8, w);
  PutBE32(b, at + 12, h);
  FixCrc(b, at);
  return b;
}

// The cuts are measured from a chunk's start, whose first 8 bytes are length and type: IDAT + 12
// keeps 4 data bytes, and PLTE + 10 ends inside the first colour. The header CRC follows 13 data
// bytes, hence 8 + 13. The 30000x30000 palette picture is about 900 MB, a size that still fits in
// 32 bits, so it gets as far as the allocation and reports a memory error instead of a format
// error.
const BadCase kBad[] = {
    {"signature only", "rgb8.png", [](Bytes b) { b.resize(8); return b; }, badFormatError},
    {"cut in the header", "rgb8.png", [](Bytes b) { b.resize(20); return b; }, badFormatError},
    {"cut in the image data", "rgb8.png", [](Bytes b) { b.resize(FindChunk(b, "IDAT") + 12); return b; },
     badFormatError},
    {"cut in a palette", "pal8_w5.png", [](Bytes b) { b.resize(FindChunk(b, "PLTE") + 10); return b; },
     badFormatError},
    {"header CRC", "rgb8.png", [](Bytes b) { b[FindChunk(b, "IHDR") + 8 + 13] ^= 1; return b; }, badFormatError},
    {"image data CRC", "rgb8.png", [](Bytes b) { b[FindChunk(b, "IDAT") + 8] ^= 0x10; return b; },
     badFormatError},
    {"not a PNG", "rgb8.png", [](Bytes b) { b[1] = 'X'; return b; }, badFormatError},
    {"width 0", "rgb8.png", [](Bytes b) { return SetSize(b, 0, 2); }, badFormatError},
    {"huge truecolour", "rgb8.png", [](Bytes b) { return SetSize(b, 1000000, 1000000); }, badFormatError},
    {"beyond the format", "rgb8.png", [](Bytes b) { return SetSize(b, 0x7FFFFFFF, 0x7FFFFFFF); },
     badFormatError},
    {"more rows than data", "rgb8.png", [](Bytes b) { return SetSize(b, 4, 200); }, badFormatError},
    {"palette larger than device memory", "pal8_w5.png", [](Bytes b) { return SetSize(b, 30000, 30000); },
     outOfQVPhysMemoryError},
};

TEST_F(PngLoader, DamagedFilesAreRefused) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.make(ReadBytes(ImageFixture(c.base)));
    const std::string path = root().path() + "/bad.png";
    WriteBytes(path, bytes);
    // Both entry points must give the same error for the same bytes, so a fault cannot pass as a
    // different failure depending on the source.
    for (int viaMemory = 0; viaMemory < 2; ++viaMemory) {
      SCOPED_TRACE(viaMemory ? "memory" : "file");
      // A clean map for each attempt means FreePNG below sees only what this load attached.
      map_ = QVPixMap{};
      ::testing::internal::CaptureStdout();
      ErrCode r = viaMemory ? GetPNGfromMemory(bytes.data(), &map_, 1, 0, bytes.size())
                            : GetPNG(path.c_str(), &map_, 1, 0);
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(r, c.want);
      FreePNG(&map_);  // whatever the failed load attached
    }
  }
}

}  // namespace
