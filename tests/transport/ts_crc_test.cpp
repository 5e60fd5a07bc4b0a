#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "halyard/ts/ts_crc.h"
#include "ts_builder.h"

namespace {

using halyard::ts::Crc32Mpeg;
using halyard::ts::Crc32MpegTables;

// Bit at a time, straight from the polynomial: the oracle for the fast code.
std::uint32_t BitwiseStep(std::uint32_t crc, std::uint8_t byte) {
  crc ^= std::uint32_t{byte} << 24;
  for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}

std::uint32_t BitwiseCrc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) crc = BitwiseStep(crc, p[i]);
  return crc;
}

TEST(Crc32Mpeg, KnownValues) {
  EXPECT_EQ(Crc32Mpeg("123456789", 9), 0x0376E6E7u);
  EXPECT_EQ(Crc32Mpeg("", 0), 0xFFFFFFFFu);
  // The PAT ffmpeg wrote into mpeg2_ac3_1080i.ts (program 3 on PID 0x200).
  const std::uint8_t pat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                              0x00, 0x03, 0xE2, 0x00, 0x99, 0xA3, 0x58, 0xA0};
  EXPECT_EQ(Crc32Mpeg(pat, sizeof pat), 0u);
}

TEST(Crc32Mpeg, WholeSectionGivesZero) {
  tsb::Bytes s = tsb::PatSection(7, 3, 0, 0, {{1, 0x100}, {2, 0x200}});
  EXPECT_EQ(Crc32Mpeg(s.data(), s.size()), 0u);
  s[9] ^= 0x01;
  EXPECT_NE(Crc32Mpeg(s.data(), s.size()), 0u);
}

TEST(Crc32Mpeg, MatchesBitwiseAtEveryLengthAndAlignment) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> data(300);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t n = 0; n + start <= 80; ++n) {
      ASSERT_EQ(Crc32Mpeg(data.data() + start, n), BitwiseCrc(data.data() + start, n))
          << "start " << start << " length " << n;
    }
  }
  EXPECT_EQ(Crc32Mpeg(data.data(), data.size()), BitwiseCrc(data.data(), data.size()));
  // Continuing over two pieces gives the CRC of the whole, short and long
  // pieces alike.
  std::uint32_t part = Crc32Mpeg(data.data(), 101);
  EXPECT_EQ(Crc32Mpeg(data.data() + 101, 199, part), BitwiseCrc(data.data(), 300));
  for (std::size_t split = 0; split <= 70; ++split)
    ASSERT_EQ(Crc32Mpeg(data.data() + split, 70 - split, Crc32Mpeg(data.data(), split)), BitwiseCrc(data.data(), 70))
        << "split " << split;
}

// Both implementations (the one chosen at run time and the tables that CPUs
// without carry-less multiplies run) against the bit-at-a-time register,
// kept up byte by byte, at every length up to a few thousand from every
// alignment of a cache line: the short runs, the lanes and their tails.
TEST(Crc32Mpeg, BothImplementationsMatchBitwiseUpToThousandsOfBytes) {
  struct Impl {
    const char* name;
    std::uint32_t (*crc)(const void*, std::size_t, std::uint32_t);
  };
  const Impl impls[] = {{"chosen", Crc32Mpeg}, {"tables", Crc32MpegTables}};
  constexpr std::size_t kMax = 3000;
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(kMax + 64);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (const Impl& impl : impls) {
    for (std::size_t start = 0; start < 64; ++start) {
      const std::uint8_t* p = data.data() + start;
      std::uint32_t want = 0xFFFFFFFFu;
      for (std::size_t n = 0; n <= kMax; ++n) {
        ASSERT_EQ(impl.crc(p, n, 0xFFFFFFFFu), want) << impl.name << " start " << start << " length " << n;
        want = BitwiseStep(want, p[n]);
      }
    }
  }
}

// Long buffers: the same value from both, and from pieces split anywhere
// (the register going into the lanes mid-run).
TEST(Crc32Mpeg, LongBuffersAndTheirPieces) {
  std::mt19937 rng(9);
  std::vector<std::uint8_t> data((1u << 20) + 77);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  const std::uint32_t whole = BitwiseCrc(data.data(), data.size());
  EXPECT_EQ(Crc32Mpeg(data.data(), data.size()), whole);
  EXPECT_EQ(Crc32MpegTables(data.data(), data.size()), whole);
  for (std::size_t split : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}, std::size_t{65537},
                            data.size() - 70, data.size() - 5}) {
    ASSERT_EQ(Crc32Mpeg(data.data() + split, data.size() - split, Crc32Mpeg(data.data(), split)), whole)
        << "split " << split;
  }
  // All zeros and all ones, where a lost carry would not show in random data.
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    std::vector<std::uint8_t> same(5000, fill);
    EXPECT_EQ(Crc32Mpeg(same.data(), same.size()), BitwiseCrc(same.data(), same.size())) << int{fill};
  }
}

}  // namespace
