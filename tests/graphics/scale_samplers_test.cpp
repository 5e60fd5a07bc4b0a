// Generic samplers (RGB32/INDEX8 into RGB32, YCbCr lines and columns) and
// the same-size copies, against area-weight references and the telling cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "QVScaleRGB32.h"
#include "QVScaleYCbCrGeneric.h"
#include "stdout_death.h"

namespace {

// Channel 0 is the top byte and channel 3 the lowest.
uint32_t Ch(uint32_t v, int i) { return (v >> (24 - 8 * i)) & 0xFF; }
// Puts one value in all four bytes, so a single number checks every channel.
uint32_t Grey(uint32_t c) { return c << 24 | c << 16 | c << 8 | c; }

// Pseudo-random words from a wrapping 32-bit recurrence. The same n and seed give the same words,
// so a failing case can be repeated.
std::vector<uint32_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint32_t> v(n);
  uint32_t s = seed * 747796405u + 1;
  for (auto& w : v) {
    s = s * 1664525u + 1013904223u;
    w = s;
  }
  return v;
}

// Down-sampling reference: samples t = 0.. (the skip lead-in, then the
// portion) cover [tF, (t+1)F); destination cell c covers [1024c, 1024(c+1)).
// Cells completed inside the portion are written, in order; the rest repeat
// the last one written.
std::vector<uint32_t> DownReference(const std::vector<uint32_t>& lead,
                                    const std::vector<uint32_t>& portion, uint32_t F,
                                    uint32_t dstCount) {
  // Lead-in and portion share one index, so a cell may take part of its weight from the lead-in.
  std::vector<uint32_t> all = lead;
  all.insert(all.end(), portion.begin(), portion.end());
  std::vector<uint32_t> out;
  for (uint64_t c = 0; out.size() < dstCount; ++c) {
    const uint64_t lo = 1024 * c, hi = lo + 1024;
    // Rounds hi / F up and steps back one. With F = 683, cell 0 ends at 1024: sample 0 reaches 683
    // and sample 1 reaches 1366, so lastT = 1.
    const uint64_t lastT = (hi + F - 1) / F - 1;  // the sample that completes the cell
    // The samples run out before this cell is full; a partial cell is dropped, not written with
    // less weight.
    if (lastT >= all.size()) break;
    // The cell was finished during the lead-in, so it lies before the portion and yields no
    // output.
    if (lastT < lead.size()) continue;
    uint32_t px = 0;
    for (int ch = 0; ch < 4; ++ch) {
      uint64_t sum = 0;
      for (uint64_t t = 0; t <= lastT; ++t) {
        const uint64_t a = std::max(lo, t * F), b = std::min(hi, (t + 1) * F);
        if (b > a) sum += (b - a) * Ch(all[t], ch);
      }
      // The overlaps of a full cell add up to 1024, so the shift is a truncating mean: 10 and 13
      // at 512 each give 11776 >> 10 = 11.
      px |= static_cast<uint32_t>(sum >> 10) << (24 - 8 * ch);
    }
    out.push_back(px);
  }
  // With no finished cell the fill is 0. The YCbCr references below differ: they fall back to the
  // last source pixel.
  const uint32_t last = out.empty() ? 0 : out.back();
  while (out.size() < dstCount) out.push_back(last);
  return out;
}

// Up-sampling reference (S <= D): pixel i covers [S*i, S*i + S) where a
// source pixel is D long; the covered lengths weight at most two pixels.
std::vector<uint32_t> UpReference(const std::vector<uint32_t>& src, uint32_t S, uint32_t D,
                                  uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t lo = S * i, hi = lo + S;
    uint32_t px = 0;
    for (int ch = 0; ch < 4; ++ch) {
      uint32_t sum = 0;
      // Walks the source pixels under [lo, hi). For S = 2, D = 3, i = 1 the span [2, 4) takes 1
      // from pixel 0 and 1 from pixel 1, so 10 and 20 blend to 15. Indices past the end reuse the
      // last pixel.
      for (uint32_t k = lo / D; k * D < hi; ++k)
        sum += (std::min(hi, (k + 1) * D) - std::max(lo, k * D)) * Ch(src[std::min<size_t>(k, src.size() - 1)], ch);
      px |= (sum / S) << (24 - 8 * ch);
    }
    out.push_back(px);
  }
  return out;
}

TEST(GenericRGB32, DownSamplerMatchesTheAreaReference) {
  struct Case {
    // F is the length of a source sample in 1/1024 of a destination pixel. The cases include an
    // empty portion (srcCount 0), sources too short for dstCount, and F = 1024, where samples map
    // one to one.
    uint32_t F, skip, srcCount, dstCount;
  } cases[] = {
      {512, 0, 8, 4},  {683, 0, 9, 6},   {768, 0, 12, 9},  {910, 0, 18, 16}, {341, 0, 9, 3},
      {768, 5, 8, 6},  {576, 7, 16, 9},  {1, 0, 4, 1},     {1023, 3, 5, 5},  {512, 3, 4, 4},
      {683, 1, 1, 1},  {768, 0, 4, 7},   {910, 9, 0, 2},   {1024, 2, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "F " << c.F << " skip " << c.skip << " n " << c.srcCount);
    // Along a line (step 1) and down a column (step 3) of the same samples.
    for (uint32_t step : {1u, 3u}) {
      // Only multiples of step are samples; with step 3 the words between them hold other data, so
      // a wrong stride changes the result.
      const std::vector<uint32_t> line = Pattern((c.skip + c.srcCount + 1) * step, c.F + c.skip);
      std::vector<uint32_t> lead, portion;
      for (uint32_t t = 0; t < c.skip; ++t) lead.push_back(line[t * step]);
      for (uint32_t t = 0; t < c.srcCount; ++t) portion.push_back(line[(c.skip + t) * step]);
      // Destination stride 2 leaves a gap word after each pixel, and the gaps must keep their
      // fill.
      std::vector<uint32_t> dst(c.dstCount * 2 + 1, 0xABABABAB);
      EXPECT_EQ(GenDownSample_RGB32_RGB32(c.srcCount, line.data() + c.skip * step, dst.data(),
                                          nullptr, c.F, step, 2, line.data(), c.skip, c.dstCount),
                0u);
      const std::vector<uint32_t> want = DownReference(lead, portion, c.F, c.dstCount);
      for (uint32_t o = 0; o < c.dstCount; ++o) ASSERT_EQ(dst[o * 2], want[o]) << "pixel " << o;
      for (uint32_t o = 0; o < c.dstCount; ++o) ASSERT_EQ(dst[o * 2 + 1], 0xABABABABu);
      ASSERT_EQ(dst.back(), 0xABABABABu);
    }
  }
}

TEST(GenericRGB32, DownSamplerTellingValues) {
  uint32_t out[3] = {};
  const uint32_t four[] = {Grey(10), Grey(13), Grey(200), Grey(0)};
  // 11.5 truncates to 11, and 200 with 0 gives 100.
  GenDownSample_RGB32_RGB32(4, four, out, nullptr, 512, 1, 1, four, 0, 2);
  EXPECT_EQ(out[0], Grey(11));
  EXPECT_EQ(out[1], Grey(100));
  // Nothing to read: every destination pixel is 0.
  uint32_t zeros[3] = {7, 7, 7};
  GenDownSample_RGB32_RGB32(0, four, zeros, nullptr, 512, 1, 1, four, 0, 3);
  EXPECT_EQ(zeros[0] | zeros[1] | zeros[2], 0u);
  // A step above 1024 never carries one channel into the next.
  const uint32_t white[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  GenDownSample_RGB32_RGB32(4, white, out, nullptr, 1900, 1, 1, white, 0, 3);
  for (uint32_t v : out) EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST(GenericRGB32, UpSamplerMatchesTheAreaReference) {
  struct Case {
    uint32_t S, D, count;
  } cases[] = {{2, 3, 9}, {3, 4, 8}, {8, 9, 9}, {1, 2, 6}, {5, 7, 7}, {9, 16, 16}, {3, 3, 3},
               {1, 1, 4}, {719, 1920, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.S << " -> " << c.D);
    // The last pixel starts in source sample S * (count - 1) / D and may blend with the next one,
    // so this many samples must be readable.
    const uint32_t need = (c.S * (c.count - 1)) / c.D + 2;
    // Two passes of a column-wise layout: step = pitch 5, one element between passes.
    const uint32_t pitch = 5;
    const std::vector<uint32_t> src = Pattern(need * pitch + 2, c.S * 31 + c.D);
    std::vector<uint32_t> dst(c.count * pitch + 2, 0xABABABAB);
    EXPECT_EQ(GenUpSample_RGB32_RGB32(c.S, c.D, 2, c.count, src.data(), nullptr, dst.data(), pitch,
                                      pitch, 1, 1, 0),
              0u);
    for (uint32_t pass = 0; pass < 2; ++pass) {
      std::vector<uint32_t> column;
      // Each pass reads its own column, one word to the right of the previous, and has its own
      // reference.
      for (uint32_t k = 0; k < need; ++k) column.push_back(src[k * pitch + pass]);
      const std::vector<uint32_t> want = UpReference(column, c.S, c.D, c.count);
      for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(dst[i * pitch + pass], want[i]) << i;
    }
    // Word 2 of the first row lies beside the two columns written and must keep its fill.
    ASSERT_EQ(dst[2], 0xABABABABu);
  }
}

TEST(GenericRGB32, UpSamplerTellingValues) {
  const uint32_t two[] = {Grey(10), Grey(20), Grey(99)};
  uint32_t out[3];
  GenUpSample_RGB32_RGB32(2, 3, 1, 3, two, nullptr, out, 1, 1, 0, 0, 0);
  EXPECT_EQ(out[0], Grey(10));
  EXPECT_EQ(out[1], Grey(15));
  EXPECT_EQ(out[2], Grey(20));
  // A footprint over three pixels blends only the first two, weights adding to S.
  const uint32_t five[] = {Grey(0), Grey(0), Grey(10), Grey(60), Grey(200)};
  GenUpSample_RGB32_RGB32(5, 2, 1, 2, five, nullptr, out, 1, 1, 0, 0, 0);
  // Pixel 0 covers samples 0 and 1. Pixel 1 covers [5, 10) with samples 2 long: sample 2 gets 1,
  // and sample 3 gets the remaining 4, so the 200 of sample 4 plays no part and the result is 250
  // / 5 = 50.
  EXPECT_EQ(out[0], Grey(0));
  EXPECT_EQ(out[1], Grey((1 * 10 + 4 * 60) / 5));
  // Bounded: a blend past the last readable sample takes that sample again.
  GenUpSampleBounded(false, 2, 3, 1, 3, two, nullptr, out, 1, 1, 0, 0, 0, 1);
  // With the bound at 1 just the 10 is readable, so the pixels that were 15 and 20 above both
  // become 10.
  EXPECT_EQ(out[1], Grey(10));
  EXPECT_EQ(out[2], Grey(10));
}

TEST(GenericRGB32, IndexedSamplersLookUpTheClut) {
  std::vector<uint32_t> clut(256);
  for (uint32_t i = 0; i < 256; ++i) clut[i] = Pattern(1, i)[0];
  const uint8_t idx[] = {3, 250, 7, 7, 128, 0, 255, 19, 44};
  // The looked-up colours go through the RGB32 samplers as the reference. Equal results mean that
  // the lookup comes before the blend; blending the indices would give unrelated colours.
  std::vector<uint32_t> words;
  for (uint8_t i : idx) words.push_back(clut[i]);
  uint32_t a[9], b[9];
  GenDownSample_INDEX8_RGB32(7, idx + 2, a, clut.data(), 683, 1, 1, idx, 2, 4);
  GenDownSample_RGB32_RGB32(7, words.data() + 2, b, nullptr, 683, 1, 1, words.data(), 2, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]);
  GenUpSample_INDEX8_RGB32(3, 4, 1, 9, idx, clut.data(), a, 1, 1, 0, 0, 0);
  GenUpSample_RGB32_RGB32(3, 4, 1, 9, words.data(), nullptr, b, 1, 1, 0, 0, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], b[i]);
}

// A pixmap with its own patterned buffer. Copying a Map copies the words, but the copy's
// pm.baseAddr still points into the original's buffer, so the copies in these tests serve as
// snapshots read through Word or buffer and are not passed to a copy routine.
struct Map {
  std::vector<uint32_t> buffer;
  QVPixMap pm{};
  Map(uint8_t fmt, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pitch, uint32_t seed) {
    // The pitch counts 32-bit words for all formats, so an INDEX8 row takes pitch * 4 bytes; Byte
    // relies on this.
    buffer = Pattern(size_t(pitch) * size_t(h), seed);
    pm.x = x, pm.y = y, pm.w = w, pm.h = h, pm.pitch = pitch, pm.fmt = fmt;
    pm.baseAddr = buffer.data();
  }
  // col and row count from the start of the buffer; pm.x and pm.y are not subtracted, so callers
  // do that themselves.
  uint32_t Word(int32_t col, int32_t row) const { return buffer[size_t(row) * pm.pitch + col]; }
  uint8_t Byte(int32_t col, int32_t row) const {
    return reinterpret_cast<const uint8_t*>(buffer.data())[size_t(row) * pm.pitch * 4 + col];
  }
};

TEST(GenericCopies, CopyRectanglesBetweenPixmapOffsets) {
  std::vector<uint32_t> clut = Pattern(256, 4);
  Map idx(INDEX8, 100, 50, 13, 7, 4, 1), rgb(RGB32, 100, 50, 9, 7, 11, 2);
  idx.pm.clut = clut.data();
  Map out(RGB32, -4, 10, 20, 12, 21, 3);
  const Map before = out;
  // Rectangles use the pixmaps' own coordinates: s starts at column 103 - 100 = 3, row 2 of idx,
  // and d at column -2 - (-4) = 2, row 5 of out.
  const QV_RECT s{103, 52, 9, 4}, d{-2, 15, 9, 4};
  EXPECT_EQ(CopyINDEX8toRGB32(&idx.pm, &out.pm, &s, &d), 0u);
  for (int32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 21; ++c) {
      const bool in = r >= 5 && r < 9 && c >= 2 && c < 11;
      // Undo the destination offset (2, 5), then add the source offset (3, 2). Words outside the
      // rectangle are compared with the snapshot, which catches writes past an edge.
      ASSERT_EQ(out.Word(c, r), in ? clut[idx.Byte(c - 2 + 3, r - 5 + 2)] : before.Word(c, r));
    }
  const QV_RECT s2{101, 50, 8, 7}, d2{0, 10, 8, 7};
  EXPECT_EQ(CopyRGB32toRGB32(&rgb.pm, &out.pm, &s2, &d2), 0u);
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 8; ++c) ASSERT_EQ(out.Word(c + 4, r), rgb.Word(c + 1, r));
  // A height of 0 is accepted and reported as success, not treated as an error.
  const QV_RECT none{0, 10, 8, 0};
  EXPECT_EQ(CopyRGB32toRGB32(&rgb.pm, &out.pm, &none, &none), 0u);
}

// A size mismatch in these two copies ends the process with a message, unlike CopyYCbCrtoYCbCr,
// which returns an error code. The two texts differ in the space before the colon.
TEST(GenericCopiesDeathTest, DifferentSizesStop) {
  Map idx(INDEX8, 0, 0, 8, 8, 2, 1), rgb(RGB32, 0, 0, 8, 8, 8, 2);
  const QV_RECT s{0, 0, 5, 5}, d{0, 0, 4, 5};
  EXPECT_LIB_DEATH(CopyINDEX8toRGB32(&idx.pm, &rgb.pm, &s, &d),
                   "CopyINDEX8toRGB32 : Rects dimensions are not same");
  EXPECT_LIB_DEATH(CopyRGB32toRGB32(&rgb.pm, &rgb.pm, &s, &d),
                   "CopyRGB32toRGB32: Rects dimensions are not same");
}

// ---- YCbCr ----

uint32_t Pair(uint32_t cb, uint32_t y0, uint32_t cr, uint32_t y1) {
  // One word holds two pixels that share one Cb and one Cr. An even pixel has its luma in Y0 and
  // an odd one in Y1.
  return cb << 24 | y0 << 16 | cr << 8 | y1;
}
uint32_t Y0(uint32_t w) { return (w >> 16) & 0xFF; }
uint32_t Y1(uint32_t w) { return w & 0xFF; }
uint32_t Cb(uint32_t w) { return w >> 24; }
uint32_t Cr(uint32_t w) { return (w >> 8) & 0xFF; }

// A line of luma values with chroma (cb, cr) in every word.
std::vector<uint32_t> LumaLine(const std::vector<uint32_t>& y, uint32_t cb = 128, uint32_t cr = 128) {
  std::vector<uint32_t> w;
  // An odd count leaves the last word's second luma at 0.
  for (size_t i = 0; i < y.size(); i += 2) w.push_back(Pair(cb, y[i], cr, i + 1 < y.size() ? y[i + 1] : 0));
  return w;
}
std::vector<uint32_t> Lumas(const std::vector<uint32_t>& words, size_t n) {
  std::vector<uint32_t> y;
  // Reads luma in pixel order; n must not exceed twice the number of words.
  for (size_t i = 0; i < n; ++i) y.push_back(i % 2 ? Y1(words[i / 2]) : Y0(words[i / 2]));
  return y;
}

TEST(GenericYCbCr, UpSamplerThreeToFour) {
  // Two groups of three pixels, since the weights repeat after three source and four destination
  // pixels. The second group checks that the phase starts again.
  const std::vector<uint32_t> src = LumaLine({0, 1, 2, 30, 60, 90});
  std::vector<uint32_t> dst(4, 0);
  EXPECT_EQ(GenUpSample_YCbCr_YCbCr_H(3, 4, 1, 6, 8, src.data(), dst.data(), 0, 0, 0, 0), 0u);
  // 1 x p0 + 2 x p1 over 3, truncated: (0 + 2) / 3 = 0.
  const std::vector<uint32_t> want = {0, 0, 1, 2, 30, (30 + 2 * 60) / 3, (2 * 60 + 90) / 3, 90};
  EXPECT_EQ(Lumas(dst, 8), want);
}

TEST(GenericYCbCr, UpSamplerMatchesTheAreaReferenceOverLines) {
  for (auto [S, D] : {std::pair{2u, 3u}, std::pair{5u, 7u}, std::pair{8u, 9u}, std::pair{1u, 2u}}) {
    // The lengths come to 15, 14, 11 and 20 pixels, so both odd and even lines are run. The pitch
    // of 12 words is wider than any of these lines.
    const uint32_t srcLen = 10, dstLen = srcLen * D / S, pitch = 12;
    const std::vector<uint32_t> src = Pattern(pitch * 3, S + D);
    std::vector<uint32_t> dst(pitch * 3, 0x01010101);
    GenUpSample_YCbCr_YCbCr_H(S, D, 3, srcLen, dstLen, src.data(), dst.data(), pitch, pitch, 0, 0);
    for (uint32_t line = 0; line < 3; ++line) {
      // Pixels as Y, Cb, Cr words: the RGB32 reference blends bytes the same way.
      std::vector<uint32_t> px;
      for (uint32_t i = 0; i < srcLen; ++i) {
        const uint32_t w = src[line * pitch + i / 2];
        // Both pixels of a word take its chroma, so chroma is blended per pixel before being
        // paired again.
        px.push_back((i % 2 ? Y1(w) : Y0(w)) << 24 | Cb(w) << 16 | Cr(w) << 8);
      }
      const std::vector<uint32_t> ref = UpReference(px, S, D, dstLen);
      // Compares whole pairs; the last pixel of an odd line is left out here.
      for (uint32_t o = 0; o + 1 < dstLen; o += 2) {
        const uint32_t a = ref[o], b = ref[o + 1], got = dst[line * pitch + o / 2];
        // Luma is taken as blended, while the pair's chroma is the mean of both pixels' chroma,
        // rounded up.
        ASSERT_EQ(got, Pair((Ch(a, 1) + Ch(b, 1) + 1) / 2, Ch(a, 0), (Ch(a, 2) + Ch(b, 2) + 1) / 2, Ch(b, 0)))
            << S << "->" << D << " line " << line << " word " << o / 2;
      }
    }
  }
}

TEST(GenericYCbCr, DownSamplerPhases) {
  std::vector<uint32_t> dst(4, 0);
  // Factor 512: truncated means of pairs.
  std::vector<uint32_t> src = LumaLine({10, 13, 100, 201, 0, 255, 7, 8});
  GenDnSample_YCbCr_YCbCr_H(8, 4, src.data(), dst.data(), 512, 1, 1, 1, 0, 0, src.data(), 0);
  EXPECT_EQ(Lumas(dst, 4), (std::vector<uint32_t>{11, 150, 127, 7}));
  // Factor 768 without lead-in.
  const std::vector<uint32_t> p = {40, 80, 120, 160, 200, 240, 16, 32};
  src = LumaLine(p);
  GenDnSample_YCbCr_YCbCr_H(8, 6, src.data(), dst.data(), 768, 1, 1, 1, 0, 0, src.data(), 0);
  // At 768 four source pixels make three outputs, with weights 768 + 256, 512 + 512 and 256 + 768;
  // the second four repeat the cycle.
  const std::vector<uint32_t> want768 = {(768 * p[0] + 256 * p[1]) / 1024, (512 * p[1] + 512 * p[2]) / 1024,
                                         (256 * p[2] + 768 * p[3]) / 1024, (768 * p[4] + 256 * p[5]) / 1024,
                                         (512 * p[5] + 512 * p[6]) / 1024, (256 * p[6] + 768 * p[7]) / 1024};
  EXPECT_EQ(Lumas(dst, 6), want768);
  // One lead-in pixel q = 100: the correction turns 768 x q into 256 x q.
  const std::vector<uint32_t> shifted = LumaLine({100, 0});
  const std::vector<uint32_t> portion = LumaLine({40, 80, 120, 160});
  GenDnSample_YCbCr_YCbCr_H(4, 3, portion.data(), dst.data(), 768, 1, 1, 1, 0, 0, shifted.data(), 1);
  // PixelWalk below traces this: the lead-in leaves f = 768, Correct makes it 256 with acc = 100 *
  // 256, and the first portion pixel fills the cell: (25600 + 30720) >> 10 = 55.
  EXPECT_EQ(Y0(dst[0]), (256 * 100 + 768 * 40) / 1024);
  // The phase of the line follows: 80 then 120 at 768 and 256.
  EXPECT_EQ(Y1(dst[0]), (768 * 80 + 256 * 120) / 1024);
}

TEST(GenericYCbCr, ShortSourceRepeatsItsLastPixelAndOddEndsMerge) {
  std::vector<uint32_t> src = LumaLine({10, 30, 50, 70});
  // The fill is distinct in all four bytes, so the merge at the odd end shows which parts of the
  // old word are kept.
  std::vector<uint32_t> dst(4, Pair(100, 1, 200, 222));
  // 4 pixels at factor 512 give 2; the third pixel repeats, merged into word 1.
  GenDnSample_YCbCr_YCbCr_H(4, 3, src.data(), dst.data(), 512, 1, 1, 1, 0, 0, src.data(), 0);
  EXPECT_EQ(Y0(dst[0]), 20u);
  EXPECT_EQ(Y1(dst[0]), 60u);
  // The third pixel owns the left luma alone: the right luma 222 stays, and chroma becomes the
  // mean of new and old, (128 + 100 + 1) / 2 = 114 and (128 + 200 + 1) / 2 = 164.
  EXPECT_EQ(dst[1], Pair((128 + 100 + 1) / 2, 60, (128 + 200 + 1) / 2, 222));
  EXPECT_EQ(dst[2], Pair(100, 1, 200, 222));  // beyond the line: untouched
  // Chroma of a new pair is the mean of its pixels' chroma, rounded up.
  src = {Pair(10, 5, 20, 5), Pair(11, 5, 21, 5)};
  GenUpSample_YCbCr_YCbCr_H(1, 1, 1, 4, 4, src.data(), dst.data(), 0, 0, 0, 0);
  EXPECT_EQ(Cb(dst[0]), 10u);
  EXPECT_EQ(Cb(dst[1]), 11u);
  GenDnSample_YCbCr_YCbCr_H(4, 2, src.data(), dst.data(), 512, 1, 1, 1, 0, 0, src.data(), 0);
  // (10 + 11 + 1) / 2 = 11; a truncating mean would give 10.
  EXPECT_EQ(Cb(dst[0]), 11u);  // pixels carry 10 and 11
  EXPECT_EQ(Cr(dst[0]), 21u);
}

TEST(GenericYCbCr, VerticalDownSamplerColumnsAndOddWidth) {
  const uint32_t pitch = 3, rows = 4;
  std::vector<uint32_t> src(pitch * rows);
  // Chroma varies with the column and all components with the row, so a mixed-up column or row
  // changes the result.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < pitch; ++c) src[r * pitch + c] = Pair(10 * r + c, 20 * r, 30 * r + c, 40 * r);
  std::vector<uint32_t> dst(pitch * 2, Pair(200, 201, 100, 203));
  // Width 5: two whole pairs and the left pixel of the third word.
  EXPECT_EQ(GenDnSample_YCbCr_YCbCr_V(4, 2, src.data(), dst.data(), 512, pitch, pitch, 5, pitch,
                                      pitch, src.data(), 0),
            0u);
  for (uint32_t o = 0; o < 2; ++o) {
    for (uint32_t c = 0; c < 2; ++c) {
      const uint32_t a = src[2 * o * pitch + c], b = src[(2 * o + 1) * pitch + c];
      EXPECT_EQ(dst[o * pitch + c], Pair((Cb(a) + Cb(b)) / 2, (Y0(a) + Y0(b)) / 2,
                                         (Cr(a) + Cr(b)) / 2, (Y1(a) + Y1(b)) / 2));
    }
    const uint32_t a = src[2 * o * pitch + 2], b = src[(2 * o + 1) * pitch + 2];
    // The vertical mean is taken first and merged second. For o = 0, Cb is (2 + 12) / 2 = 7, then
    // (7 + 200 + 1) / 2 = 104; the old right luma 203 stays.
    EXPECT_EQ(dst[o * pitch + 2], Pair(((Cb(a) + Cb(b)) / 2 + 200 + 1) / 2, (Y0(a) + Y0(b)) / 2,
                                       ((Cr(a) + Cr(b)) / 2 + 100 + 1) / 2, 203));
  }
  // Lead-in lines set the phase: factor 768 with one lead row.
  std::vector<uint32_t> col = {Grey(100), Grey(40), Grey(80)};
  uint32_t out[2] = {};
  // The portion starts one row below the lead-in's top, and the result is 55, as for lines.
  GenDnSample_YCbCr_YCbCr_V(2, 1, col.data() + 1, out, 768, 1, 1, 2, 1, 1, col.data(), 1);
  EXPECT_EQ(out[0], Grey((256 * 100 + 768 * 40) / 1024));
}

TEST(GenericYCbCr, LinesBeyondTheBuffersAreRefused) {
  // 1100 words hold 2200 pixels, so the vectors themselves are large enough and the refusal comes
  // from the samplers' own line limit.
  std::vector<uint32_t> src(1100, 0), dst(1100, 7);
  EXPECT_EQ(GenUpSample_YCbCr_YCbCr_H(1, 2, 1, 1100, 2200, src.data(), dst.data(), 0, 0, 0, 0),
            YCBCR_LINE_TOO_LONG);
  EXPECT_EQ(GenDnSample_YCbCr_YCbCr_H(2100, 1050, src.data(), dst.data(), 512, 1, 1, 1, 0, 0,
                                      src.data(), 0),
            YCBCR_LINE_TOO_LONG);
  // Both refusals must come before the first write.
  for (uint32_t v : dst) ASSERT_EQ(v, 7u);
  // A destination line of 2048 pixels is still accepted.
  EXPECT_EQ(GenUpSample_YCbCr_YCbCr_H(1, 2, 1, 1024, 2048, src.data(), dst.data(), 0, 0, 0, 0), 0u);
}

TEST(GenericYCbCr, CopyWorksInWholeWords) {
  // 12 pixels fill 6 words, so dst with pitch 7 has a spare word at each row's end that must stay
  // as it was.
  Map src(YCbCr, 10, 20, 12, 4, 6, 1), dst(YCbCr, 0, 0, 12, 4, 7, 2);
  const Map before = dst;
  const QV_RECT s{13, 21, 5, 2}, d{4, 1, 5, 2};
  EXPECT_EQ(CopyYCbCrtoYCbCr(&src.pm, &dst.pm, &s, &d), 0u);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 7; ++c) {
      // Two words a row, from the word holding x = 13 (pixel 12 comes along).
      const bool in = r >= 1 && r < 3 && c >= 2 && c < 4;
      // Source x = 13 is pixel 3, held by word 1, and destination x = 4 is word 2. The row index
      // needs no shift, as both rectangles start at row 1 of their pixmaps.
      ASSERT_EQ(dst.Word(c, r), in ? src.Word(c - 2 + 1, r) : before.Word(c, r)) << c << "," << r;
    }
  const QV_RECT other{4, 1, 4, 2};
  const Map kept = dst;
  // Widths 5 and 4 cover two words each, yet the copy is refused, so the comparison is made in
  // pixels; nothing may be written.
  EXPECT_EQ(CopyYCbCrtoYCbCr(&src.pm, &dst.pm, &s, &other), 0xFFFFFFFFu);
  EXPECT_EQ(dst.buffer, kept.buffer);
}

}  // namespace

// The down-samplers' walk pixel by pixel as the phase rules state it, kept
// as the reference for the samplers, which apply one walk to all lines (or
// columns) at once. Components are given at their bit positions.
struct PixelWalk {
  // f is how much of the open destination cell is covered, in 1/1024, and acc is the weighted sum
  // gathered for it. The order is Lead for each lead-in pixel, Correct once if there were any,
  // then Step for each portion pixel.
  uint32_t factor, f = 0;
  uint32_t acc[4] = {};
  void Lead(const uint32_t (&c)[4], int n) {
    f += factor;
    const bool restart = f >= 1024;
    // A cell ends inside this pixel: its result is thrown away, and the new cell starts with the
    // part left over. At factor 768 the second lead-in pixel gives 1536 - 1024 = 512, so acc = c *
    // 512.
    if (restart) f -= 1024;
    for (int i = 0; i < n; ++i) acc[i] = restart ? c[i] * f : acc[i] + c[i] * factor;
  }
  void Correct(const uint32_t (&c)[4], int n) {
    // Acts when the next pixel would finish the cell. The phase is then mirrored to 1024 - f, and
    // the sum is rebuilt from the last lead-in pixel alone. DownReference for RGB32 has no such
    // step, so the two kinds of sampler treat a lead-in differently.
    if (f + factor < 1024) return;
    f = 1024 - f;
    for (int i = 0; i < n; ++i) acc[i] = c[i] * f;
  }
  // Adds one pixel and returns true when it finishes a cell. One cell at most ends per call, since
  // 1024 is taken off once, so factor must not exceed 1024 if f is to stay below 1024.
  bool Step(const uint32_t (&c)[4], int n, uint32_t (&out)[4]) {
    f += factor;
    if (f < 1024) {
      for (int i = 0; i < n; ++i) acc[i] += c[i] * factor;
      return false;
    }
    f -= 1024;
    for (int i = 0; i < n; ++i) {
      // factor - f is the part the cell still lacked, and f opens the next one. At factor 683 the
      // second pixel gives f = 342 and adds weight 341, and 683 + 341 = 1024.
      out[i] = std::min<uint32_t>((acc[i] + c[i] * (factor - f)) >> 10, 255);
      acc[i] = c[i] * f;
    }
    return true;
  }
};

// Pixel j of a line as Y, Cb, Cr.
void LinePixel(const uint32_t* words, uint32_t j, uint32_t (&c)[4]) {
  const uint32_t w = words[j / 2];
  c[0] = j % 2 ? Y1(w) : Y0(w);
  c[1] = Cb(w);
  c[2] = Cr(w);
  // Lines walk three components; the fourth is set so that the array holds no undefined value.
  c[3] = 0;
}

void ReferenceDownLines(uint32_t srcLength, uint32_t dstLength, const uint32_t* src, uint32_t* dst,
                        uint32_t factor, uint32_t lines, uint32_t srcPitch, uint32_t dstPitch,
                        const uint32_t* lineStart, uint32_t lead) {
  for (uint32_t line = 0; line < lines; ++line) {
    // A fresh walk for each line: phase and sums must not carry over.
    PixelWalk walk{factor};
    uint32_t c[4], out[4];
    for (uint32_t j = 0; j < lead; ++j) {
      LinePixel(lineStart, j, c);
      walk.Lead(c, 3);
    }
    // Without lead-in pixels there is nothing to correct, and lead - 1 would wrap around.
    if (lead != 0) {
      LinePixel(lineStart, lead - 1, c);
      walk.Correct(c, 3);
    }
    std::vector<std::array<uint32_t, 3>> px;
    // Stops once the line is full, even if source pixels remain.
    for (uint32_t i = 0; i < srcLength && px.size() < dstLength; ++i) {
      LinePixel(src, i, c);
      if (walk.Step(c, 3, out)) px.push_back({out[0], out[1], out[2]});
    }
    std::array<uint32_t, 3> fill{};
    if (!px.empty()) {
      // A short source repeats its last output. If no cell was finished, the last source pixel
      // stands in unscaled, and an empty source gives zeros.
      fill = px.back();
    } else if (srcLength != 0) {
      LinePixel(src, srcLength - 1, c);
      fill = {c[0], c[1], c[2]};
    }
    px.resize(dstLength, fill);
    for (uint32_t o = 0; o + 1 < dstLength; o += 2)
      dst[o / 2] = Pair((px[o][1] + px[o + 1][1] + 1) / 2, px[o][0], (px[o][2] + px[o + 1][2] + 1) / 2,
                        px[o + 1][0]);
    // The last pixel of an odd line shares its word with a pixel beyond the line, so that pixel's
    // luma is kept and the chroma is averaged with what was there.
    if (dstLength % 2 != 0) {
      uint32_t& w = dst[dstLength / 2];
      const auto& p = px[dstLength - 1];
      w = Pair((p[1] + Cb(w) + 1) / 2, p[0], (p[2] + Cr(w) + 1) / 2, Y1(w));
    }
    src += srcPitch;
    // The lead-in moves down with the portion, by the same source pitch.
    lineStart += srcPitch;
    dst += dstPitch;
  }
}

void ReferenceDownColumns(uint32_t srcLength, uint32_t dstLength, const uint32_t* src, uint32_t* dst,
                          uint32_t factor, uint32_t srcStep, uint32_t dstStep, uint32_t width,
                          const uint32_t* columnTop, uint32_t lead) {
  auto split = [](uint32_t w, uint32_t (&c)[4]) {
    for (int i = 0; i < 4; ++i) c[i] = Ch(w, i);
  };
  auto join = [](const uint32_t (&c)[4]) { return c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3]; };
  for (uint32_t col = 0; col < (width + 1) / 2; ++col) {
    // An odd width's last column is its left pixel: Cb, Y0, Cr, merged.
    const bool half = col == width / 2;
    const int n = half ? 3 : 4;
    PixelWalk walk{factor};
    uint32_t c[4], out[4];
    for (uint32_t j = 0; j < lead; ++j) {
      split(columnTop[j * srcStep + col], c);
      walk.Lead(c, n);
    }
    if (lead != 0) {
      split(columnTop[(lead - 1) * srcStep + col], c);
      walk.Correct(c, n);
    }
    auto merged = [&](uint32_t word, const uint32_t (&v)[4]) {
      // word must be the destination word before it is overwritten, because its right luma and
      // chroma go into the result.
      return half ? Pair((v[0] + Cb(word) + 1) / 2, v[1], (v[2] + Cr(word) + 1) / 2, Y1(word)) : join(v);
    };
    uint32_t produced = 0, last = 0;
    for (uint32_t i = 0; i < srcLength && produced < dstLength; ++i) {
      split(src[i * srcStep + col], c);
      if (!walk.Step(c, n, out)) continue;
      uint32_t& w = dst[produced++ * dstStep + col];
      w = last = merged(w, out);
    }
    // No cell was finished, so the last source row is used unscaled. With an empty source the
    // column keeps its old contents, whereas ReferenceDownLines writes zeros.
    if (produced == 0) {
      if (srcLength == 0) continue;
      split(src[(srcLength - 1) * srcStep + col], c);
      last = merged(dst[col], c);
    }
    // Repeats the word already merged. In the half column the chroma and right luma therefore come
    // from the last row produced, or from row 0 if none was, and not from the row being filled.
    for (uint32_t o = produced; o < dstLength; ++o) dst[o * dstStep + col] = last;
  }
}

TEST(GenericYCbCr, DownSamplersMatchThePixelWalk) {
  const uint32_t factors[] = {1, 7, 100, 341, 512, 683, 768, 910, 1000, 1023};
  const uint32_t leads[] = {0, 1, 2, 5, 33};
  const uint32_t lengths[] = {1, 2, 3, 8, 61, 200};
  uint32_t seed = 1;
  for (uint32_t factor : factors)
    for (uint32_t lead : leads)
      for (uint32_t length : lengths)
        for (int extra : {-1, 0, 1, 3}) {
          SCOPED_TRACE(::testing::Message() << "factor " << factor << " lead " << lead << " length "
                                            << length << " extra " << extra);
          // The output count without a lead-in, shifted by extra: -1 leaves source over, while 1
          // and 3 ask for more than it yields. Length 8 at factor 768 gives 5, 6, 7 and 9; the
          // floor of 1 avoids empty lines.
          const uint32_t dstLength =
              static_cast<uint32_t>(std::max<int64_t>(1, int64_t{length} * factor / 1024 + extra));
          // Lines: the lead-in pixels, then the portion, in one line.
          const uint32_t pitch = (lead + length + 1) / 2 + 2, dstPitch = dstLength / 2 + 2, lines = 3;
          const std::vector<uint32_t> src = Pattern(pitch * lines + 1, ++seed);
          // Rounded up to a whole word so that the portion starts on a left pixel. With lead = 5
          // it starts at word 3, and the right half of word 2 is skipped.
          const uint32_t* portion = src.data() + (lead + 1) / 2;
          const std::vector<uint32_t> before = Pattern(dstPitch * lines, ++seed);
          // Both start from the same random words, so merged ends and untouched words can be
          // compared as well.
          std::vector<uint32_t> got = before, want = before;
          ASSERT_EQ(GenDnSample_YCbCr_YCbCr_H(length, dstLength, portion, got.data(), factor, 1, 1, lines,
                                              pitch, dstPitch, src.data(), lead),
                    0u);
          ReferenceDownLines(length, dstLength, portion, want.data(), factor, lines, pitch, dstPitch,
                             src.data(), lead);
          // Compares the whole buffers, including the spare words after each line.
          ASSERT_EQ(got, want) << "lines";
          // Columns: `length` rows after `lead` lead rows, odd and even
          // widths, narrower and wider than the runs of words done at once.
          for (uint32_t width : {1u, 2u, 5u, 9u, 11u, 41u}) {
            // At least two words wider than the columns, so writes beyond the width land in words
            // that are compared.
            const uint32_t step = width / 2 + 3;
            const std::vector<uint32_t> col = Pattern(step * (lead + length), ++seed);
            const std::vector<uint32_t> under = Pattern(step * dstLength, ++seed);
            std::vector<uint32_t> cgot = under, cwant = under;
            // Source and destination both start one word in, which leaves a word before the first
            // column to reveal writes to its left.
            const uint32_t* top = col.data() + 1;
            ASSERT_EQ(GenDnSample_YCbCr_YCbCr_V(length, dstLength, top + lead * step, cgot.data() + 1, factor, step,
                                                step, width, step, step, top, lead),
                      0u);
            ReferenceDownColumns(length, dstLength, top + lead * step, cwant.data() + 1, factor, step, step, width,
                                 top, lead);
            ASSERT_EQ(cgot, cwant) << "columns, width " << width;
          }
        }
}
