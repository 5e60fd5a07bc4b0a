#include "QVScaleYCbCrSimd.h"

#if HALYARD_SCALE_SIMD

#include <emmintrin.h>
#include <tmmintrin.h>

#include <new>

namespace halyard::scaling {

namespace {

// In memory a word Cb<<24 | Y0<<16 | Cr<<8 | Y1 is the bytes Y1, Cr, Y0, Cb.
constexpr int kY1 = 0, kCr = 1, kY0 = 2, kCb = 3;

constexpr int Byte(int word, int at) { return 4 * word + at; }

}  // namespace

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// --- H4to3 ---------------------------------------------------------------------
//
// A block of 4 words is four groups of four samples (luma of words 0-1,
// luma of words 2-3, Cb, Cr), each giving three: (3 s0 + s1 + 2) >> 2,
// (2 s1 + 2 s2 + 2) >> 2, (s2 + 3 s3 + 2) >> 2. Each of the 12 output bytes
// is one pair of source bytes times one pair of weights, which pshufb and
// pmaddubsw do eight at a time. Output bytes 0-7 of a block come from its
// own 16 bytes, 8-11 with 0-3 of the next block from the 16 bytes that
// straddle the two, and 4-11 of the next block from its own 16 bytes again.

namespace {

// Source byte pairs and the phase (0, 1, 2) of each output byte of a block.
struct OutputByte {
  int x, y, phase;
};
// Luma samples of a block: s0..s3 of the first group, s4..s7 of the second.
constexpr int kLuma[8] = {Byte(0, kY0), Byte(0, kY1), Byte(1, kY0), Byte(1, kY1),
                          Byte(2, kY0), Byte(2, kY1), Byte(3, kY0), Byte(3, kY1)};
constexpr int Cb(int i) { return Byte(i, kCb); }
constexpr int Cr(int i) { return Byte(i, kCr); }
// Output word j: Cb'j, luma 2j, Cr'j, luma 2j + 1; in memory luma 2j + 1,
// Cr'j, luma 2j, Cb'j. Luma output q of group g = q / 3, phase q % 3.
constexpr OutputByte LumaOut(int q) {
  return {kLuma[4 * (q / 3) + q % 3], kLuma[4 * (q / 3) + q % 3 + 1], q % 3};
}
constexpr OutputByte kBlockOut[12] = {
    LumaOut(1), {Cr(0), Cr(1), 0}, LumaOut(0), {Cb(0), Cb(1), 0},
    LumaOut(3), {Cr(1), Cr(2), 1}, LumaOut(2), {Cb(1), Cb(2), 1},
    LumaOut(5), {Cr(2), Cr(3), 2}, LumaOut(4), {Cb(2), Cb(3), 2},
};
constexpr int kPhaseWeights[3][2] = {{3, 1}, {2, 2}, {1, 3}};

// Shuffle and weights for eight output bytes: output bytes first..first+7
// of the block sequence, read from a 16-byte window starting `window`
// bytes into the first block.
struct EightOut {
  __m128i shuffle, weights;
};
EightOut MakeEight(int first, int window) {
  alignas(16) int8_t s[16], w[16];
  for (int k = 0; k < 8; ++k) {
    const int o = first + k, block = o / 12;
    const OutputByte& b = kBlockOut[o % 12];
    s[2 * k] = static_cast<int8_t>(16 * block + b.x - window);
    s[2 * k + 1] = static_cast<int8_t>(16 * block + b.y - window);
    w[2 * k] = static_cast<int8_t>(kPhaseWeights[b.phase][0]);
    w[2 * k + 1] = static_cast<int8_t>(kPhaseWeights[b.phase][1]);
  }
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(s)), _mm_load_si128(reinterpret_cast<const __m128i*>(w))};
}

__attribute__((target("ssse3"))) inline __m128i Weigh4(__m128i window, const EightOut& e) {
  const __m128i sums = _mm_maddubs_epi16(_mm_shuffle_epi8(window, e.shuffle), e.weights);
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}

}  // namespace

__attribute__((target("ssse3"))) void H4to3Row(const uint32_t* src, uint32_t* dst, uint32_t blocks) {
  // Outputs 0-7 of block 0; 8-11 of block 0 and 0-3 of block 1 (window at
  // byte 8); 4-11 of block 1 (window at block 1).
  static const EightOut kFirst = MakeEight(0, 0), kStraddle = MakeEight(8, 8), kLast = MakeEight(16, 16);
  auto* out = reinterpret_cast<__m128i*>(dst);
  for (uint32_t b = 0; b + 4 <= blocks; b += 4, src += 16, out += 3) {
    const __m128i* in = reinterpret_cast<const __m128i*>(src);
    const __m128i b0 = _mm_loadu_si128(in), b1 = _mm_loadu_si128(in + 1), b2 = _mm_loadu_si128(in + 2),
                  b3 = _mm_loadu_si128(in + 3);
    const __m128i o0 = Weigh4(b0, kFirst), o1 = Weigh4(_mm_alignr_epi8(b1, b0, 8), kStraddle),
                  o2 = Weigh4(b1, kLast), o3 = Weigh4(b2, kFirst),
                  o4 = Weigh4(_mm_alignr_epi8(b3, b2, 8), kStraddle), o5 = Weigh4(b3, kLast);
    _mm_storeu_si128(out, _mm_packus_epi16(o0, o1));
    _mm_storeu_si128(out + 1, _mm_packus_epi16(o2, o3));
    _mm_storeu_si128(out + 2, _mm_packus_epi16(o4, o5));
  }
}

// --- V4to3 -----------------------------------------------------------------------
//
// Every byte on its own: (3 a + b + 2) >> 2, (b + c + 1) >> 1,
// (c + 3 d + 2) >> 2 of the four rows' bytes.

namespace {

inline __m128i ThreeOneQuarter(__m128i three, __m128i one) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  auto half = [&](__m128i a, __m128i b) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a, _mm_slli_epi16(a, 1)), b), two), 2);
  };
  return _mm_packus_epi16(half(_mm_unpacklo_epi8(three, zero), _mm_unpacklo_epi8(one, zero)),
                          half(_mm_unpackhi_epi8(three, zero), _mm_unpackhi_epi8(one, zero)));
}

}  // namespace

void V4to3Rows(const uint32_t* const (&src)[4], uint32_t* const (&dst)[3], uint32_t words) {
  for (uint32_t w = 0; w + 4 <= words; w += 4) {
    auto at = [w](const uint32_t* row) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + w)); };
    const __m128i a = at(src[0]), b = at(src[1]), c = at(src[2]), d = at(src[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + w), ThreeOneQuarter(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + w), _mm_avg_epu8(b, c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + w), ThreeOneQuarter(d, c));
  }
}

// --- generic down-samplers ---------------------------------------------------

namespace {

// Byte k of rows weighed: pairs of 16-bit samples times pairs of weights.
template <int N>
void WeighRowsOf(const uint8_t* const* rows, const uint16_t* weights, uint8_t* out, size_t bytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w01 = _mm_set1_epi32(static_cast<int>(uint32_t{weights[0]} | uint32_t{weights[1]} << 16));
  const __m128i w2 = _mm_set1_epi32(N == 3 ? weights[2] : 0);
  size_t k = 0;
  for (; k + 16 <= bytes; k += 16) {
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + k));
    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + k));
    __m128i sum[4];
    const __m128i lo0 = _mm_unpacklo_epi8(r0, zero), hi0 = _mm_unpackhi_epi8(r0, zero);
    const __m128i lo1 = _mm_unpacklo_epi8(r1, zero), hi1 = _mm_unpackhi_epi8(r1, zero);
    sum[0] = _mm_madd_epi16(_mm_unpacklo_epi16(lo0, lo1), w01);
    sum[1] = _mm_madd_epi16(_mm_unpackhi_epi16(lo0, lo1), w01);
    sum[2] = _mm_madd_epi16(_mm_unpacklo_epi16(hi0, hi1), w01);
    sum[3] = _mm_madd_epi16(_mm_unpackhi_epi16(hi0, hi1), w01);
    if constexpr (N == 3) {
      const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + k));
      const __m128i lo2 = _mm_unpacklo_epi8(r2, zero), hi2 = _mm_unpackhi_epi8(r2, zero);
      sum[0] = _mm_add_epi32(sum[0], _mm_madd_epi16(_mm_unpacklo_epi16(lo2, zero), w2));
      sum[1] = _mm_add_epi32(sum[1], _mm_madd_epi16(_mm_unpackhi_epi16(lo2, zero), w2));
      sum[2] = _mm_add_epi32(sum[2], _mm_madd_epi16(_mm_unpacklo_epi16(hi2, zero), w2));
      sum[3] = _mm_add_epi32(sum[3], _mm_madd_epi16(_mm_unpackhi_epi16(hi2, zero), w2));
    }
    for (__m128i& s : sum) s = _mm_srli_epi32(s, 10);
    const __m128i lo = _mm_packs_epi32(sum[0], sum[1]), hi = _mm_packs_epi32(sum[2], sum[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
  }
  for (; k < bytes; ++k) {
    uint32_t s = 0;
    for (int t = 0; t < N; ++t) s += uint32_t{weights[t]} * rows[t][k];
    out[k] = static_cast<uint8_t>(s >> 10);
  }
}

}  // namespace

void WeighRows(const uint8_t* const* rows, const uint16_t* weights, int taps, uint8_t* out, size_t bytes) {
  if (taps == 3) {
    WeighRowsOf<3>(rows, weights, out, bytes);
  } else {
    WeighRowsOf<2>(rows, weights, out, bytes);
  }
}

__attribute__((target("ssse3"))) void PlanarizeLine(const uint32_t* words, uint32_t pixels, uint8_t* y, uint8_t* cb,
                                                    uint8_t* cr) {
  const uint32_t count = (pixels + 1) / 2;
  const __m128i luma = _mm_setr_epi8(kY0, kY1, Byte(1, kY0), Byte(1, kY1), Byte(2, kY0), Byte(2, kY1), Byte(3, kY0),
                                     Byte(3, kY1), -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i chroma = _mm_setr_epi8(kCb, Byte(1, kCb), Byte(2, kCb), Byte(3, kCb), kCr, Byte(1, kCr), Byte(2, kCr),
                                       Byte(3, kCr), -1, -1, -1, -1, -1, -1, -1, -1);
  uint32_t w = 0;
  for (; w + 8 <= count; w += 8) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + w));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + w + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 2 * w),
                     _mm_unpacklo_epi64(_mm_shuffle_epi8(v0, luma), _mm_shuffle_epi8(v1, luma)));
    // Cb of both in the low half, Cr in the high.
    const __m128i c = _mm_unpacklo_epi32(_mm_shuffle_epi8(v0, chroma), _mm_shuffle_epi8(v1, chroma));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + w), c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + w), _mm_unpackhi_epi64(c, c));
  }
  for (; w < count; ++w) {
    const uint32_t v = words[w];
    y[2 * w] = static_cast<uint8_t>(v >> 16);
    y[2 * w + 1] = static_cast<uint8_t>(v);
    cb[w] = static_cast<uint8_t>(v >> 24);
    cr[w] = static_cast<uint8_t>(v >> 8);
  }
}

// A group: eight destination pixels from a 16-sample window of each plane.
struct TapGroups::Group {
  __m128i luma[4], chroma[4];  // shuffles: pairs (c, c + 1) and (c + 2, -) of pixels 0-3, then 4-7
  __m128i weights[4];          // (a, b) and (d, 0) of pixels 0-3, then 4-7
  uint32_t lumaAt, chromaAt;
  bool vector;
};

TapGroups::TapGroups(const Tap3* taps, uint32_t first, uint32_t count)
    : taps_(taps), first_(first), count_(count), groups_(count / 8), group_(new Group[count / 8]) {
  for (uint32_t g = 0; g < groups_; ++g) {
    Group& G = group_[g];
    const Tap3* t = taps + 8 * g;
    G.lumaAt = t[0].c;
    G.chromaAt = t[0].c / 2;
    G.vector = true;
    alignas(16) int8_t luma[4][16], chroma[4][16];
    alignas(16) int16_t weights[4][8];
    for (int k = 0; k < 8; ++k) {
      const int half = k / 4, lane = k % 4;
      const uint32_t c = t[k].c;
      if (c < G.lumaAt || c + 2 - G.lumaAt > 15) G.vector = false;
      auto sample = [](uint32_t index, uint32_t at) { return static_cast<int8_t>(index - at); };
      int8_t* l = luma[2 * half] + 4 * lane;
      int8_t* ld = luma[2 * half + 1] + 4 * lane;
      int8_t* ch = chroma[2 * half] + 4 * lane;
      int8_t* chd = chroma[2 * half + 1] + 4 * lane;
      l[0] = sample(c, G.lumaAt), l[1] = -1, l[2] = sample(c + 1, G.lumaAt), l[3] = -1;
      ld[0] = sample(c + 2, G.lumaAt), ld[1] = ld[2] = ld[3] = -1;
      ch[0] = sample(c / 2, G.chromaAt), ch[1] = -1, ch[2] = sample((c + 1) / 2, G.chromaAt), ch[3] = -1;
      chd[0] = sample((c + 2) / 2, G.chromaAt), chd[1] = chd[2] = chd[3] = -1;
      int16_t* w = weights[2 * half] + 2 * lane;
      int16_t* wd = weights[2 * half + 1] + 2 * lane;
      w[0] = static_cast<int16_t>(t[k].a), w[1] = static_cast<int16_t>(t[k].b);
      wd[0] = static_cast<int16_t>(t[k].d), wd[1] = 0;
    }
    for (int i = 0; i < 4; ++i) {
      G.luma[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(luma[i]));
      G.chroma[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(chroma[i]));
      G.weights[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(weights[i]));
    }
  }
}

TapGroups::~TapGroups() { delete[] group_; }

namespace {

// One pixel's three sums by its taps.
inline void OnePixel(const Tap3& t, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* oy,
                     uint8_t* ocb, uint8_t* ocr) {
  auto weigh = [&t](const uint8_t* p, uint32_t i0, uint32_t i1, uint32_t i2) {
    return static_cast<uint8_t>((uint32_t{t.a} * p[i0] + uint32_t{t.b} * p[i1] + uint32_t{t.d} * p[i2]) >> 10);
  };
  *oy = weigh(y, t.c, t.c + 1, t.c + 2);
  *ocb = weigh(cb, t.c / 2, (t.c + 1) / 2, (t.c + 2) / 2);
  *ocr = weigh(cr, t.c / 2, (t.c + 1) / 2, (t.c + 2) / 2);
}

// Eight sums of one plane's window, as bytes in the low half.
__attribute__((target("ssse3"))) inline __m128i EightSums(__m128i window, const __m128i* shuffles,
                                                          const __m128i* weights) {
  __m128i half[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i pairs = _mm_madd_epi16(_mm_shuffle_epi8(window, shuffles[2 * h]), weights[2 * h]);
    const __m128i third = _mm_madd_epi16(_mm_shuffle_epi8(window, shuffles[2 * h + 1]), weights[2 * h + 1]);
    half[h] = _mm_srli_epi32(_mm_add_epi32(pairs, third), 10);
  }
  const __m128i words = _mm_packs_epi32(half[0], half[1]);
  return _mm_packus_epi16(words, words);
}

}  // namespace

__attribute__((target("ssse3"))) void TapGroups::Apply(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                       uint8_t* oy, uint8_t* ocb, uint8_t* ocr) const {
  for (uint32_t g = 0; g < groups_; ++g) {
    const Group& G = group_[g];
    const uint32_t o = first_ + 8 * g;
    if (!G.vector) {
      for (uint32_t k = 0; k < 8; ++k) OnePixel(taps_[8 * g + k], y, cb, cr, oy + o + k, ocb + o + k, ocr + o + k);
      continue;
    }
    auto window = [](const uint8_t* p, uint32_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    };
    _mm_storel_epi64(reinterpret_cast<__m128i*>(oy + o), EightSums(window(y, G.lumaAt), G.luma, G.weights));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ocb + o), EightSums(window(cb, G.chromaAt), G.chroma, G.weights));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ocr + o), EightSums(window(cr, G.chromaAt), G.chroma, G.weights));
  }
  for (uint32_t k = 8 * groups_; k < count_; ++k)
    OnePixel(taps_[k], y, cb, cr, oy + first_ + k, ocb + first_ + k, ocr + first_ + k);
}

namespace {

inline uint32_t Mean(uint32_t a, uint32_t b) { return (a + b + 1) / 2; }

}  // namespace

__attribute__((target("ssse3"))) void PairLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                               uint32_t pixels, uint32_t* words) {
  const __m128i even = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i odd = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  uint32_t o = 0;
  for (; o + 16 <= pixels; o += 16) {
    auto at = [o](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + o)); };
    const __m128i Y = at(y), B = at(cb), R = at(cr);
    const __m128i mb = _mm_avg_epu8(_mm_shuffle_epi8(B, even), _mm_shuffle_epi8(B, odd));
    const __m128i mr = _mm_avg_epu8(_mm_shuffle_epi8(R, even), _mm_shuffle_epi8(R, odd));
    // Bytes Y1, Cr, Y0, Cb of each word.
    const __m128i high = _mm_unpacklo_epi8(_mm_shuffle_epi8(Y, odd), mr);
    const __m128i low = _mm_unpacklo_epi8(_mm_shuffle_epi8(Y, even), mb);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + o / 2), _mm_unpacklo_epi16(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + o / 2 + 4), _mm_unpackhi_epi16(high, low));
  }
  for (; o + 1 < pixels; o += 2)
    words[o / 2] = Mean(cb[o], cb[o + 1]) << 24 | uint32_t{y[o]} << 16 | Mean(cr[o], cr[o + 1]) << 8 | y[o + 1];
  if (pixels % 2 != 0) {
    uint32_t& w = words[pixels / 2];
    w = Mean(cb[o], w >> 24) << 24 | uint32_t{y[o]} << 16 | Mean(cr[o], (w >> 8) & 0xFF) << 8 | (w & 0xFF);
  }
}

}  // namespace halyard::scaling

#endif  // HALYARD_SCALE_SIMD
