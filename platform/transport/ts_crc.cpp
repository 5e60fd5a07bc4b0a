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
// Carry-less multiplies, for CPUs that have them. A run is a polynomial over
// GF(2), its first bit the highest term; the register is added into its
// first four bytes, and the CRC is then the run times x^32 mod P. Pieces far
// from the end are moved towards it by multiplying with x^d mod P, which
// keeps them congruent while they shrink, so no byte waits on a table.
//
// A 96-bit N is reduced mod P by Barrett's method: with mu = x^96 / P less
// its x^64 term and P' = P less its x^32 term, the quotient is
// q = (N >> 32) * mu >> 64 ^ (N >> 32) and the remainder the low 32 bits of
// N ^ q * P'.
constexpr std::uint64_t kMu = 0x04D101DF481B4E5Aull;
constexpr std::uint64_t kPoly = 0x04C11DB7ull;
// x^(64 k + 32) mod P.
constexpr std::uint64_t kFold[8] = {0x04C11DB7, 0xF200AA66, 0x17D3315D, 0xCD8C54B5,
                                    0xAB40B71E, 0xC053585D, 0x766F1B78, 0xD3504EC7};
// x^d mod P, the pair for a 128-bit lane moved d bits on: x^d for its low
// half, x^(d + 64) for its high half.
constexpr std::uint64_t kX96 = kFold[1];
constexpr std::uint64_t kLane128[2] = {0xE8A45605, 0xC5B9CD4C};
constexpr std::uint64_t kLane256[2] = {0x75BE46B7, 0x569700E5};
constexpr std::uint64_t kLane384[2] = {0x8C3828A8, 0x64BF7A9B};
constexpr std::uint64_t kLane512[2] = {0xE6228B11, 0x8833794C};
constexpr std::size_t kShortRun = 64;

#define HALYARD_CLMUL __attribute__((target("pclmul,ssse3,sse4.1")))

HALYARD_CLMUL inline __m128i Vec(std::uint64_t v) { return _mm_cvtsi64_si128(static_cast<long long>(v)); }

HALYARD_CLMUL inline std::uint32_t Reduce96(__m128i n) {
  const __m128i high = _mm_srli_si128(n, 4);
  const std::uint64_t q =
      static_cast<std::uint64_t>(_mm_extract_epi64(_mm_clmulepi64_si128(high, Vec(kMu), 0x00), 1)) ^
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(high));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(n)) ^
         static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_clmulepi64_si128(Vec(q), Vec(kPoly), 0x00)));
}

// `length` from 8 to kShortRun - 1 (PAT and PMT sections are mostly a few
// dozen bytes). The run is taken as if it began with `pad` zero bytes, up to
// whole eight-byte chunks (leading zeros leave a CRC as it is once the
// register is added where the run begins); chunk m_i of n is taken times
// x^(64 (n - 1 - i) + 32) mod P, all at once, and the sum reduced.
HALYARD_CLMUL std::uint32_t ShortRun(const std::uint8_t* p, std::size_t length, std::uint32_t crc) {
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
  __m128i sum = _mm_clmulepi64_si128(Vec(first), Vec(kFold[chunks - 1]), 0x00);
  if (chunks > 1) sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(Vec(second), Vec(kFold[chunks - 2]), 0x00));
  for (std::size_t i = 2; i < chunks; ++i)
    sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(Vec(chunk(i)), Vec(kFold[chunks - 1 - i]), 0x00));
  return Reduce96(sum);
}

// Sixteen bytes as a 128-bit polynomial, the first byte highest.
HALYARD_CLMUL inline __m128i Lane(const std::uint8_t* p) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// A lane moved on by the distance whose pair `k` is: a product of at most
// 95 bits, congruent to the lane times x^d.
HALYARD_CLMUL inline __m128i Move(__m128i lane, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

HALYARD_CLMUL inline __m128i Pair(const std::uint64_t (&k)[2]) {
  return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

// `length` a multiple of 16, kShortRun or more: four lanes go along the run
// 64 bytes at a time and are moved onto the last one, which takes the
// remaining lanes; gives the register after them.
HALYARD_CLMUL std::uint32_t Lanes(const std::uint8_t* p, std::size_t length, std::uint32_t crc) {
  __m128i x0 = _mm_xor_si128(Lane(p), _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(crc)), 12));
  __m128i x1 = Lane(p + 16), x2 = Lane(p + 32), x3 = Lane(p + 48);
  p += 64;
  length -= 64;
  const __m128i k512 = Pair(kLane512);
  while (length >= 64) {
    x0 = _mm_xor_si128(Move(x0, k512), Lane(p));
    x1 = _mm_xor_si128(Move(x1, k512), Lane(p + 16));
    x2 = _mm_xor_si128(Move(x2, k512), Lane(p + 32));
    x3 = _mm_xor_si128(Move(x3, k512), Lane(p + 48));
    p += 64;
    length -= 64;
  }
  const __m128i k128 = Pair(kLane128);
  x3 = _mm_xor_si128(x3, _mm_xor_si128(Move(x0, Pair(kLane384)), _mm_xor_si128(Move(x1, Pair(kLane256)),
                                                                               Move(x2, k128))));
  for (; length > 0; length -= 16, p += 16) x3 = _mm_xor_si128(Move(x3, k128), Lane(p));
  // The lane times x^32: its high half times x^96 mod P, its low half
  // shifted up 32 bits, 96 bits in all.
  return Reduce96(
      _mm_xor_si128(_mm_clmulepi64_si128(x3, Vec(kX96), 0x01), _mm_slli_si128(_mm_move_epi64(x3), 4)));
}

#undef HALYARD_CLMUL

bool HavePclmul() {
  // The first call may come from a static initializer, before the CPU
  // model is read for the program.
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  }();
  return have;
}
#endif

}  // namespace

std::uint32_t Crc32Mpeg(const void* data, std::size_t length, std::uint32_t crc) {
#if defined(__x86_64__)
  if (length >= 8 && HavePclmul()) {
    auto p = static_cast<const std::uint8_t*>(data);
    if (length >= kShortRun) {
      const std::size_t lanes = length & ~std::size_t{15};
      crc = Lanes(p, lanes, crc);
      p += lanes;
      length -= lanes;
    }
    if (length >= 8) return ShortRun(p, length, crc);
    data = p;
  }
#endif
  return Crc32MpegTables(data, length, crc);
}

std::uint32_t Crc32MpegTables(const void* data, std::size_t length, std::uint32_t crc) {
  auto p = static_cast<const std::uint8_t*>(data);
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
