// MB/s of CalculateCRC, of the plain byte-at-a-time table CRC of the same
// polynomial, and of libavutil's av_crc (AV_CRC_32_IEEE: the same
// polynomial, most significant bit first), over the same buffers; and the
// CRC row: CalculateCRC over 1 MiB buffers that come from memory, not from
// the cache, against reading the same buffers.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/bswap.h>
#include <libavutil/crc.h>
}

#include "psi_library.h"
#include "ratio_main.h"

namespace {

std::vector<std::uint8_t> Data(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

std::uint32_t BytewiseCrc(const std::uint8_t* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[(crc >> 24) ^ p[i]];
  return crc;
}

std::uint32_t AvCrc(const std::uint8_t* p, std::size_t n) {
  // av_crc keeps the register byte-swapped on little-endian hosts.
  static const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
  return av_bswap32(av_crc(table, 0xFFFFFFFFu, p, n));
}

template <std::uint32_t (*Fn)(const std::uint8_t*, std::size_t)>
void Crc(benchmark::State& state) {
  auto data = Data(static_cast<std::size_t>(state.range(0)));
  // The three must agree before they are timed.
  if (Fn(data.data(), data.size()) != CalculateCRC(data.data(), static_cast<std::uint32_t>(data.size())))
    state.SkipWithError("CRC differs from CalculateCRC");
  for (auto _ : state) benchmark::DoNotOptimize(Fn(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

std::uint32_t Library(const std::uint8_t* p, std::size_t n) { return CalculateCRC(p, static_cast<std::uint32_t>(n)); }

BENCHMARK(Crc<Library>)->Name("CalculateCRC")->Arg(184)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Crc<BytewiseCrc>)->Name("BytewiseTableCRC")->Arg(184)->Arg(1024)->Arg(1 << 20);
BENCHMARK(Crc<AvCrc>)->Name("av_crc")->Arg(184)->Arg(1024)->Arg(1 << 20);

// 1 MiB buffers, 96 MiB in all (three times a last-level cache of 32 MiB):
// each timed pass takes the next one, which the passes before have pushed
// out of the cache, as a caller's fresh data would be.
class FreshBuffers {
 public:
  static constexpr std::size_t kSize = 1 << 20;
  FreshBuffers() : data_(kCount * kSize) {
    std::mt19937 rng(3);
    for (auto& b : data_) b = static_cast<std::uint8_t>(rng());
  }
  const std::uint8_t* Next() {
    const std::uint8_t* p = data_.data() + next_ * kSize;
    next_ = (next_ + 1) % kCount;
    return p;
  }

 private:
  static constexpr std::size_t kCount = 96;
  std::vector<std::uint8_t> data_;
  std::size_t next_ = 0;
};

FreshBuffers& Buffers() {
  static FreshBuffers buffers;
  return buffers;
}

template <bool kCrc>
void FreshMiB(benchmark::State& state) {
  FreshBuffers& buffers = Buffers();
  std::vector<std::uint8_t> copy(FreshBuffers::kSize);
  for (auto _ : state) {
    const std::uint8_t* p = buffers.Next();
    if constexpr (kCrc) {
      benchmark::DoNotOptimize(CalculateCRC(p, FreshBuffers::kSize));
    } else {
      std::memcpy(copy.data(), p, FreshBuffers::kSize);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FreshBuffers::kSize));
}

// The CRC row: ours is CalculateCRC, the peer memcpy of the same buffers,
// memory's speed as a program sees it. The target, half of memcpy's speed,
// is the 8 GB/s asked for where memcpy moves 16 GB/s.
const int registered = [] {
  benchmark::RegisterBenchmark("CalculateCRC 1 MiB from memory/ours", FreshMiB<true>);
  benchmark::RegisterBenchmark("CalculateCRC 1 MiB from memory/peer", FreshMiB<false>);
  halyard::bench::Targets()["CalculateCRC 1 MiB from memory"] = 0.5;
  return 0;
}();

}  // namespace
