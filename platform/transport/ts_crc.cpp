#include "halyard/ts/ts_crc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace halyard::ts {
namespace {

// Eight tables for slicing by eight bytes: table[0] is the classic
// byte-at-a-time table, table[k][i] the register after i followed by k zero
// bytes. Built once at first use (a function-local static is thread-safe).
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables BuildTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = t[k - 1][i];
      t[k][i] = (c << 8) ^ t[0][c >> 24];
    }
  }
  return t;
}

const Tables& CrcTables() {
  static const Tables tables = BuildTables();
  return tables;
}

#if defined(__x86_64__)
// Runs shorter than 64 bytes (PAT and PMT sections are mostly a few dozen)
// with carry-less multiplies instead of tables, which a stream of packets
// passing through the cache pushes out between two sections. The run is
// taken as if it began with `pad` zero bytes, up to whole eight-byte chunks
// (leading zeros leave a CRC as it is once the register is added into the
// message bytes where the run begins), so no byte waits on a table. Each of
// the n chunks m_i is taken times x^(64 (n - 1 - i) + 32) mod P, all at
// once, and the sum reduced mod P by Barrett's method: for N of 96 bits,
// with mu = x^96 / P less its x^64 term and P' = P less its x^32 term, the
// quotient is q = (N >> 32) * mu >> 64 ^ (N >> 32) and the remainder the
// low 32 bits of N ^ q * P'.
constexpr std::uint64_t kMu = 0x04D101DF481B4E5Aull;
constexpr std::uint64_t kPoly = 0x04C11DB7ull;
constexpr std::uint64_t kFold[8] = {0x04C11DB7, 0xF200AA66, 0x17D3315D, 0xCD8C54B5,
                                    0xAB40B71E, 0xC053585D, 0x766F1B78, 0xD3504EC7};
constexpr std::size_t kShortRun = 64;

// `length` from 8 to kShortRun - 1.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t ShortRun(const std::uint8_t* p, std::size_t length,
                                                                 std::uint32_t crc) {
  const std::size_t pad = (8 - length % 8) % 8;
  const std::size_t chunks = (length + pad) / 8;
  auto load = [](const std::uint8_t* at) {
    std::uint64_t d;
    std::memcpy(&d, at, 8);
    return __builtin_bswap64(d);
  };
  // Chunk 0 is the zeros and the run's first 8 - pad bytes; chunk i > 0
  // ends 8 (i + 1) - pad bytes into the run.
  auto chunk = [&](std::size_t i) { return i == 0 ? load(p) >> (8 * pad) : load(p + 8 * i - pad); };
  std::uint64_t first = chunk(0), second = chunks > 1 ? chunk(1) : 0;
  // The register over the run's first four bytes, into the second chunk
  // for the part past the first.
  if (pad <= 4) {
    first ^= std::uint64_t{crc} << (32 - 8 * pad);
  } else {
    first ^= crc >> (8 * pad - 32);
    second ^= std::uint64_t{crc} << (96 - 8 * pad);
  }
  auto vec = [](std::uint64_t v) { return _mm_cvtsi64_si128(static_cast<long long>(v)); };
  __m128i sum = _mm_clmulepi64_si128(vec(first), vec(kFold[chunks - 1]), 0x00);
  if (chunks > 1) sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(vec(second), vec(kFold[chunks - 2]), 0x00));
  for (std::size_t i = 2; i < chunks; ++i)
    sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(vec(chunk(i)), vec(kFold[chunks - 1 - i]), 0x00));
  const std::uint64_t high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(sum, 4)));
  const std::uint64_t q =
      static_cast<std::uint64_t>(_mm_extract_epi64(_mm_clmulepi64_si128(vec(high), vec(kMu), 0x00), 1)) ^ high;
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum)) ^
         static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_clmulepi64_si128(vec(q), vec(kPoly), 0x00)));
}

bool HavePclmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}
#endif

}  // namespace

std::uint32_t Crc32Mpeg(const void* data, std::size_t length, std::uint32_t crc) {
  auto p = static_cast<const std::uint8_t*>(data);
#if defined(__x86_64__)
  if (length >= 8 && length < kShortRun && HavePclmul()) return ShortRun(p, length, crc);
#endif
  const Tables& t = CrcTables();
  while (length >= 8) {
    std::uint32_t hi = crc ^ ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                              (std::uint32_t{p[2]} << 8) | p[3]);
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
  return crc;
}

}  // namespace halyard::ts
