// Colour tables and colour conversions: known values of the single-colour
// conversions, the CLUT's two halves kept consistent with their CRC, the
// range rules, the premultiplied form, and CLUTs in device memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QVClut.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "stdout_death.h"
#include "sysinit.h"

using halyard::testing::LibraryTest;

namespace {

// An independent bitwise MPEG-2 CRC of the AYCbCr half, byte order A Y Cb Cr.
uint32_t ReferenceCrc(const uint32_t* words, uint32_t n) {
  // The register starts at all ones, takes bits from the top and gets no final inversion. Bytes
  // are picked by shifting, so the result doesn't depend on how the host stores words.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < n; ++i)
    for (int shift = 24; shift >= 0; shift -= 8) {
      crc ^= ((words[i] >> shift) & 0xFFu) << 24;
      for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  return crc;
}

// Builds a 4x4 pixmap with its table and frees the table on scope exit. The table is one block of
// words: n RGB32 entries, four words read as ClutFlags, then n AYCbCr entries. For INDEX8 the
// second half therefore starts at word 256 + 4 = 260.
struct Clutted {
  explicit Clutted(uint8_t fmt, uint32_t flags = 0, const uint32_t* colours = nullptr) {
    map.fmt = fmt;
    map.w = map.h = 4;
    result = CreateQVClut(&map, colours, flags);
  }
  ~Clutted() { FreeQVClut(&map); }
  uint32_t n() const { return QVClutSize(map.fmt); }
  uint32_t rgb(uint32_t i) const { return map.clut[i]; }
  uint32_t ycc(uint32_t i) const { return map.clut[n() + 4 + i]; }
  const ClutFlags& flags() const { return *reinterpret_cast<const ClutFlags*>(map.clut + n()); }
  ::testing::AssertionResult CrcHolds() const {
    // Recomputes the sum from the entries now in the table, so an update that changes entries but
    // leaves the stored sum stale is caught.
    uint32_t want = ReferenceCrc(map.clut + n() + 4, n());
    if (flags().AYCbCrClutCRC32Value == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "stored CRC " << std::hex << flags().AYCbCrClutCRC32Value
                                         << " want " << want;
  }
  QVPixMap map{};
  // Kept because a constructor can't return it; tests assert on it before they read the table.
  ErrCode result;
};

TEST(Colour, SingleConversionsGiveTheKnownValues) {
  struct {
    // Each word holds Cb, Y, Cr, Y from the top byte down, with the same luma twice. Red gives Cb
    // 5A, Y 52, Cr F0. The last row reduces to red as well, since 0x1FF keeps FF and 0x100 keeps
    // 0.
    uint32_t r, g, b, word;
  } toYcc[] = {{0, 0, 0, 0x80108010},       {255, 255, 255, 0x80EB80EB},
               {255, 0, 0, 0x5A52F052},     {0x1FF, 0x100, 0x100, 0x5A52F052}};  // modulo 256
  for (auto& c : toYcc) EXPECT_EQ(RGBtoCbYCrY(c.r, c.g, c.b), c.word) << c.r << "," << c.g << "," << c.b;
  struct {
    uint32_t word;
    // Picks which of the two lumas to convert: in 0x80EB8010, 0 takes EB and gives near white, 1
    // takes 10 and gives black. Other values give 0 for the whole word, alpha included.
    uint8_t second;
    uint32_t rgb;
  } toRgb[] = {{0x80EB8010, 0, 0x80FEFEFE}, {0x80EB8010, 1, 0x80000000},
               {0x5A52F052, 0, 0x80FF0000}, {0x5A52F052, 2, 0}, {0x80EB8010, 0xFF, 0}};
  for (auto& c : toRgb) EXPECT_EQ(CbYCrYtoRGB(c.word, c.second), c.rgb) << std::hex << c.word;
  EXPECT_EQ(AYCbCrtoRGB(0x40108080), 0x40000000u);
  // Clipping at both ends: extreme chroma saturates instead of wrapping.
  EXPECT_EQ(AYCbCrtoRGB(0x00FFFFFF) & 0x00FF0000u, 0x00FF0000u);
  // Green is masked out because zero chroma drives it up, while red and blue fall below zero and
  // must clip.
  EXPECT_EQ(AYCbCrtoRGB(0x00000000) & 0x00FF00FFu, 0u);
  // Round trips through studio range stay within one step per channel.
  for (uint32_t v = 0; v < 256; v += 15) {
    uint32_t w = RGBtoCbYCrY(v, 255 - v, v / 2);
    uint32_t back = CbYCrYtoRGB(w, 0);
    // Accepts a difference of up to 3. Subtracting the smaller from the larger keeps the unsigned
    // result from wrapping.
    auto near = [](uint32_t a, uint32_t b) { return a > b ? a - b <= 3 : b - a <= 3; };
    EXPECT_TRUE(near((back >> 16) & 0xFF, v) && near((back >> 8) & 0xFF, 255 - v) && near(back & 0xFF, v / 2))
        << v << " -> " << std::hex << back;
  }
}

TEST(Clut, DefaultRampAndRgbEntries) {
  Clutted c(INDEX8);
  ASSERT_EQ(c.result, noError);
  struct {
    // The first and last entries have alpha 0, and their AYCbCr form is transparent black whatever
    // the colour, so white at 255 still becomes 0x00108080. In between, alpha 0x80 becomes 0xFF.
    uint32_t i, rgb, ycc;
  } ramp[] = {{0, 0x00000000, 0x00108080}, {1, 0x80010101, 0xFF118080},
              {254, 0x80FEFEFE, 0xFFEA8080}, {255, 0x00FFFFFF, 0x00108080}};
  for (auto& e : ramp) {
    EXPECT_EQ(c.rgb(e.i), e.rgb) << e.i;
    EXPECT_EQ(c.ycc(e.i), e.ycc) << e.i;
  }
  EXPECT_EQ(c.flags().flags, 0u);
  EXPECT_EQ(c.flags().opflags, 0u);
  EXPECT_EQ(std::memcmp(&c.flags().mark, "buuQ", 4), 0);
  EXPECT_TRUE(c.CrcHolds());
  EXPECT_EQ(GetAYCbCrClutCRC(&c.map), c.flags().AYCbCrClutCRC32Value);
  EXPECT_EQ(GetAYCbCrClutAddr(&c.map), c.map.clut + 260);

  const uint32_t colours[] = {0x80FF0000, 0x4000FF00, 0x000000FF, 0xFF123456};
  // Alpha doubles on the way to AYCbCr: 0x80 gives FF, 0x40 gives 80, and FF stays FF. The third
  // colour has alpha 0, so its blue is dropped.
  const uint32_t want[] = {0xFF525AF0, 0x80903622, 0x00108080, 0xFF37946F};
  // Both ends of a range are included, so 10 to 13 takes four colours.
  ASSERT_EQ(SetQVClut(&c.map, colours, 0, 10, 13), noError);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.ycc(10 + i), want[i]) << i;
  EXPECT_TRUE(c.CrcHolds());
  uint32_t back[4] = {};
  uint32_t flagsCopy = 0xDEAD;
  ASSERT_EQ(GetQVClut(&c.map, back, 0, 13, 10, &flagsCopy), noError);  // reversed range
  EXPECT_EQ(std::memcmp(back, colours, sizeof back), 0);
  EXPECT_EQ(flagsCopy, 0u);
  ASSERT_EQ(GetQVClut(&c.map, back, kQVClutColoursAreAYCbCr, 10, 13, nullptr), noError);
  EXPECT_EQ(std::memcmp(back, want, sizeof back), 0);
}

TEST(Clut, AycbcrColoursPremultipliedForm) {
  const uint32_t white[] = {0xFF515AF0};
  Clutted plain(INDEX4);
  ASSERT_EQ(SetQVClut(&plain.map, white, kQVClutColoursAreAYCbCr, 3, 3), noError);
  EXPECT_EQ(plain.rgb(3), 0xFFFE0000u);  // alpha 255, not 128
  EXPECT_EQ(plain.ycc(3), 0xFF515AF0u);
  EXPECT_TRUE(plain.CrcHolds());
  // Going back to RGB32, alpha 0x40 is halved to 0x20 but FF is kept. AYCbCrtoRGB on its own
  // leaves alpha alone.
  const uint32_t some[] = {0x40108080, 0xFFEB8080};
  ASSERT_EQ(SetQVClut(&plain.map, some, kQVClutColoursAreAYCbCr, 0, 1), noError);
  EXPECT_EQ(plain.rgb(0), 0x20000000u);
  EXPECT_EQ(plain.rgb(1), 0xFFFEFEFEu);

  Clutted pre(INDEX4, kQVClutKeepPremultiplied);
  ASSERT_EQ(SetQVClut(&pre.map, white, kQVClutColoursAreAYCbCr, 3, 3), noError);
  EXPECT_EQ(pre.ycc(3), 0x00515AF0u);
  const uint32_t plainColours[] = {0x80902236, 0xFE808080, 0x00000000};
  // Alpha is stored inverted, luma is scaled by alpha, and chroma is scaled around 0x80. For
  // 0x80902236, alpha 128 becomes 127, Y is 144 * 128 / 255 = 72 (48), and Cb is 128 - 94 * 128 /
  // 255 = 81 (51).
  const uint32_t premult[] = {0x7F48515B, 0x017F8080, 0xFF008080};
  ASSERT_EQ(SetQVClut(&pre.map, plainColours, kQVClutColoursAreAYCbCr, 5, 7), noError);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pre.ycc(5 + i), premult[i]) << i;
  EXPECT_TRUE(pre.CrcHolds());
  uint8_t inDevice = 7, isPremult = 7;
  EXPECT_EQ(GetQVClutStatus(&pre.map, nullptr, &isPremult), noError);
  EXPECT_EQ(isPremult, 1);
  EXPECT_EQ(inDevice, 7);

  // Given premultiplied colours go in as they are; the RGB32 half stays.
  const uint32_t given[] = {0x11223344};
  const uint32_t rgbBefore = pre.rgb(9);
  ASSERT_EQ(SetQVPremultClut(&pre.map, given, kQVClutColoursAreAYCbCr, 9, 9), noError);
  EXPECT_EQ(pre.ycc(9), 0x11223344u);
  EXPECT_EQ(pre.rgb(9), rgbBefore);
  EXPECT_TRUE(pre.CrcHolds());
  // Two conditions are needed: the colours must be flagged as AYCbCr, and the table must have been
  // made premultiplied.
  EXPECT_EQ(SetQVPremultClut(&pre.map, given, 0, 9, 9), illegalOperationError);
  EXPECT_EQ(SetQVPremultClut(&plain.map, given, kQVClutColoursAreAYCbCr, 9, 9), illegalOperationError);
  EXPECT_EQ(ConvertAYCbCrClutToPremultiplied(&plain.map, 0, 15), illegalOperationError);
}

TEST(Clut, RangeRulesAndRefusals) {
  Clutted c(INDEX4);
  std::vector<uint32_t> colours(40);
  for (uint32_t i = 0; i < 40; ++i) colours[i] = 0x80000000u | (i + 1);
  // An end past the table is clipped: only entries 14 and 15 are written, from the first two
  // colours.
  ASSERT_EQ(SetQVClut(&c.map, colours.data(), 0, 14, 40), noError);
  EXPECT_EQ(c.rgb(14), 0x80000001u);
  EXPECT_EQ(c.rgb(15), 0x80000002u);
  // A reversed range is put in order first, so the first colour lands in entry 5, not entry 10.
  ASSERT_EQ(SetQVClut(&c.map, colours.data(), 0, 10, 5), noError);
  for (uint32_t k = 5; k <= 10; ++k) EXPECT_EQ(c.rgb(k), 0x80000001u + (k - 5));
  EXPECT_EQ(c.rgb(4), 0x80040404u);  // the ramp, untouched
  // Saved to show that the refused calls below leave the stored sum as it was.
  const uint32_t crc = c.flags().AYCbCrClutCRC32Value;
  EXPECT_EQ(SetQVClut(&c.map, colours.data(), 0, 16, 16), illegalOperationError);
  EXPECT_EQ(SetQVClut(&c.map, nullptr, 0, 0, 1), illegalOperationError);
  EXPECT_EQ(GetQVClut(&c.map, nullptr, 0, 0, 1, nullptr), illegalOperationError);
  // A first index beyond the table is refused even though the other end is valid.
  EXPECT_EQ(ConvertClutToRGB32(&c.map, 16, 0), illegalOperationError);
  EXPECT_EQ(c.flags().AYCbCrClutCRC32Value, crc);

  // Formats without entries and pixmaps without a table.
  QVPixMap direct{};
  direct.fmt = RGB32;
  EXPECT_EQ(CreateQVClut(&direct, nullptr, 0), noError);
  EXPECT_EQ(direct.clut, nullptr);
  EXPECT_EQ(GetQVClutFlag(&direct), 0u);
  EXPECT_EQ(GetAYCbCrClutAddr(&direct), nullptr);
  EXPECT_EQ(ResetQVClut(&direct, nullptr, 0), noError);
  QVPixMap bits{};
  bits.fmt = INDEX1;
  EXPECT_EQ(CreateQVClut(&bits, nullptr, 0), noError);  // CPU INDEX1: no table
  EXPECT_EQ(bits.clut, nullptr);
  FreeQVClut(nullptr);
  EXPECT_LIB_DEATH(SetQVClut(nullptr, colours.data(), 0, 0, 0), "SetQVClut: called with NULL map.");
  EXPECT_LIB_DEATH(CreateQVClut(nullptr, nullptr, 0), "CreateQVClut: called with NULL map.");
}

TEST(Clut, ResetKeepsTheStoredBitsItDoesNotOwn) {
  Clutted c(INDEX8);
  ASSERT_EQ(ResetQVClut(&c.map, nullptr, 0x18), noError);
  EXPECT_EQ(c.flags().flags, 0x18u);
  EXPECT_EQ(c.ycc(1), Clutted(INDEX8, 0x10).ycc(1));  // premultiplied ramp
  EXPECT_TRUE(c.CrcHolds());
  // Word 256 is the flags word of an INDEX8 table, just after the RGB32 half.
  c.map.clut[256] |= 0x01;  // a bit reset does not own
  ASSERT_EQ(ResetQVClut(&c.map, nullptr, 0x01), noError);
  // The 0x18 bits from the earlier reset are gone, and the ramp is back in its plain form.
  EXPECT_EQ(c.flags().flags, 0x01u);
  EXPECT_EQ(c.ycc(1), 0xFF118080u);
  // Tables created with 0x01 live in device memory and this one doesn't, so the bit is cleared
  // before the destructor frees the table.
  c.map.clut[256] &= ~0x01u;
}

TEST(Clut, TexWarpRepair) {
  Clutted c(INDEX8);
  const uint32_t colours[] = {0x00FF8080, 0xFF00C8FF, 0x01FE8180, 0x80808081};
  ASSERT_EQ(SetQVClut(&c.map, colours, kQVClutColoursAreAYCbCr, 0, 3), noError);
  // Bytes go up by one, except that 00 and FF stay and so does chroma of exactly 80. In
  // 0x01FE8180, alpha, luma and Cb rise while Cr stays, giving 0x02FF8280.
  ASSERT_EQ(repairTexWarpClut(&c.map, 0, 0), noError);
  EXPECT_EQ(c.ycc(0), 0x00FF8080u);
  EXPECT_EQ(c.ycc(1), 0xFF00C9FFu);
  EXPECT_EQ(c.ycc(2), 0x02FF8280u);
  EXPECT_EQ(c.ycc(3), 0x81818082u);
  EXPECT_TRUE(c.CrcHolds());
  EXPECT_EQ(repairTexWarpClut(nullptr, 0, 1), noError);
  Clutted four(INDEX4);
  EXPECT_EQ(repairTexWarpClut(&four.map, 0, 0), illegalOperationError);
}

// Brings the library up after the base fixture and shuts it down before it. Tables held by locals
// in a test body are freed before TearDown runs.
class DeviceClut : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    ASSERT_EQ(QVSys_Inited, 1);
  }
  void TearDown() override {
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
};

TEST_F(DeviceClut, LivesInDeviceMemoryBehindItsHeader) {
  // Either 0x01 or 0x02 is enough to place the table in device memory; 0x10, present only in 0x19,
  // makes it premultiplied.
  for (uint32_t flags : {0x01u, 0x05u, 0x19u, 0x02u, 0x06u}) {
    SCOPED_TRACE(flags);
    Clutted c(INDEX4, flags);
    ASSERT_EQ(c.result, noError);
    ASSERT_NE(c.map.clut, nullptr);
    uint8_t inDevice = 0, premult = 9;
    EXPECT_EQ(GetQVClutStatus(&c.map, &inDevice, &premult), noError);
    EXPECT_EQ(inDevice, 1);
    EXPECT_EQ(premult, (flags & 0x10) != 0);
    // The header ends where the clut pointer begins, so it is reached by stepping back. Its bytes
    // 8 to 23 hold the identity sequence 0 to 15.
    const auto* header = reinterpret_cast<const uint8_t*>(c.map.clut) - QV_CLUT_DEVICE_HEADER_BYTES;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(header[8 + i], i);
    EXPECT_EQ(c.flags().flags, flags);
    EXPECT_TRUE(c.CrcHolds());
  }
  // A device INDEX1 pixmap has its two-entry table.
  QVPixMap bits{};
  bits.fmt = INDEX1;
  ASSERT_EQ(CreateQVClut(&bits, nullptr, 0x01), noError);
  ASSERT_NE(bits.clut, nullptr);
  EXPECT_EQ(bits.clut[0], 0u);
  EXPECT_EQ(bits.clut[1], 0x80010101u);
  FreeQVClut(&bits);
  EXPECT_EQ(bits.clut, nullptr);
  // CPU tables are not device memory.
  Clutted cpu(INDEX8);
  uint8_t inDevice = 9;
  EXPECT_EQ(GetQVClutStatus(&cpu.map, &inDevice, nullptr), noError);
  EXPECT_EQ(inDevice, 0);
}

TEST_F(DeviceClut, FreedBlocksAreReused) {
  // Creating and freeing many device tables must not use up the pool.
  for (int i = 0; i < 2000; ++i) {
    // Destroyed at the end of each pass, so only one table is alive at a time. At 516 words each,
    // the loop requests about 4 MB in total.
    Clutted c(INDEX8, 0x01);
    ASSERT_EQ(c.result, noError) << i;
  }
}

}  // namespace
