// The software scaling entry: ratio classes, the choice of kernel, sampler
// or copy for each format pair and ratio, block alignment at pixmap edges,
// the two-pass path with its cached buffer, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "QVScaleIndex8.h"
#include "QVScaleYCbCr.h"
#include "QVScaleYCbCrGeneric.h"
#include "QVSoftScaling.h"
#include "stdout_death.h"

namespace {

// Repeatable filler: the words depend only on the seed and their position, so a shorter buffer
// with the same seed is a prefix of a longer one. PortionsAreClippedToThePixmaps relies on that
// when it compares a 3-row image with a 4-row one.
std::vector<uint32_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint32_t> v(n);
  uint32_t s = seed * 747796405u + 12345;
  for (auto& w : v) {
    s = s * 1664525u + 1013904223u;
    // The shift folds high bits into the low ones, which in a generator of this kind repeat with
    // short periods. INDEX8 rows are read byte by byte, so the low bytes have to vary too.
    w = s ^ (s >> 13);
  }
  return v;
}

// 32-bit words needed for one row of w pixels, rounded up. INDEX8 packs four pixels in a word and
// YCbCr two, so 5 pixels take 2 words and 3 words respectively.
uint32_t Words(uint32_t fmt, int32_t w) {
  // The mask drops the top bit of the format byte, which the AYCbCr test sets on its source, so a
  // flagged format gets the same row size as the plain one.
  switch (fmt & 0x7F) {
    case INDEX8: return uint32_t(w + 3) / 4;
    case YCbCr: return uint32_t(w + 1) / 2;
    case RGB12: return uint32_t(w + 1) / 2;
    default: return uint32_t(w);
  }
}

// A pixmap in plain memory, one spare word at the end of every row.
struct Image {
  std::vector<uint32_t> buf, clut;
  QVPixMap pm{};
  // The position x, y only shifts the coordinate system that rectangles are given in; the first
  // word of the buffer is the pixel at (x, y). Pixels, spare words and palette all start as
  // pattern data, so a stray write shows up in a comparison.
  Image(uint32_t fmt, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t seed) {
    pm.x = x, pm.y = y, pm.w = w, pm.h = h;
    pm.fmt = static_cast<uint8_t>(fmt);
    // The pitch is in words for every format, spare word included. Code that walks INDEX8 rows by
    // bytes multiplies it by 4: a width of 5 gives a pitch of 3 words, or 12 bytes.
    pm.pitch = Words(fmt, w) + 1;
    buf = Pattern(size_t(pm.pitch) * size_t(h), seed);
    pm.baseAddr = buf.data();
    if ((fmt & 0x7F) == INDEX8) {
      clut = Pattern(256, seed + 1000);
      pm.clut = clut.data();
    }
  }
  // pm holds raw pointers into buf and clut, so a copy has to point at its own vectors. With a
  // memberwise copy, writing the expected result into a copy would change the image under test.
  // The vectors are declared before pm and are thus ready when the body takes their addresses.
  Image(const Image& o) : buf(o.buf), clut(o.clut), pm(o.pm) {
    pm.baseAddr = buf.data();
    pm.clut = clut.empty() ? nullptr : clut.data();
  }
  uint32_t* Words32() { return buf.data(); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(buf.data()); }
  // The whole pixmap in its own coordinates. Used as both reference and portion, it makes a call
  // cover every pixel.
  QV_RECT Rect() const { return {pm.x, pm.y, pm.w, pm.h}; }
};

using Expect = std::function<void(Image& src, Image& dst)>;

// Builds the expected result by running one block kernel over the whole pixmap. bw and bh are the
// source pixels one block consumes. YCbCr blocks are twice as wide as the ratio suggests because
// two pixels share a word: H4to3 takes 8 pixels there and 4 for INDEX8.
Expect Kernel(ScalingKernel k, int bw, int bh, bool ycbcr) {
  // Captured by value, here and in the builders below, because the function is stored in the route
  // table and runs after the builder has returned.
  return [=](Image& src, Image& dst) {
    ScalingJob job{};
    job.srcAddr = src.buf.data();
    job.clut = src.pm.clut;
    job.dstAddr = dst.buf.data();
    // Source pitch is in bytes for palette kernels and in words for YCbCr ones, while the
    // destination pitch is in words for both.
    job.srcPitch = ycbcr ? src.pm.pitch : src.pm.pitch * 4;
    job.dstPitch = dst.pm.pitch;
    // Integer division, so the sizes in the route table are whole multiples of the block. I8
    // H4to3V3to2 has 24 / 4 = 6 blocks across and 18 / 3 = 6 down, which yields 18 x 12 pixels.
    job.hBlocks = uint32_t(src.pm.w / bw);
    job.vBlocks = uint32_t(src.pm.h / bh);
    k(&job);
  };
}

// Destination over source in 1024ths, rounded to nearest, as the down-samplers take it: 8 to 6
// gives 768 and 20 to 12 gives 614 (from 614.4).
uint32_t Factor(int32_t d, int32_t s) {
  return uint32_t(FloatToIntFactor(float(d) / float(s), 1024.0f));
}

// Generic RGB32 line sampling of the whole pixmap.
Expect Lines(bool up) {
  return [=](Image& src, Image& dst) {
    const bool idx = src.pm.fmt == INDEX8;
    // The step between source rows in the unit of the source pointer: bytes for INDEX8, words
    // otherwise.
    const uint32_t sp = idx ? src.pm.pitch * 4 : src.pm.pitch;
    // One up-sampling call covers all lines: the steps of 1 go along the line, and the two pitches
    // go from line to line.
    if (up) {
      (idx ? GenUpSample_INDEX8_RGB32 : GenUpSample_RGB32_RGB32)(
          uint32_t(src.pm.w), uint32_t(dst.pm.w), uint32_t(src.pm.h), uint32_t(dst.pm.w),
          src.buf.data(), src.pm.clut, dst.buf.data(), 1, 1, sp, dst.pm.pitch, 0);
      return;
    }
    // The down-samplers handle a single line per call, so the rows are looped here. The line start
    // is passed twice, with offset 0, because sampling begins at the first pixel;
    // OffsetPortionsTakeTheirPhaseFromTheLineStart shows the two pointers apart.
    for (int32_t r = 0; r < src.pm.h; ++r) {
      const void* line = idx ? static_cast<const void*>(src.Bytes() + size_t(r) * sp)
                             : static_cast<const void*>(src.buf.data() + size_t(r) * sp);
      (idx ? GenDownSample_INDEX8_RGB32 : GenDownSample_RGB32_RGB32)(
          uint32_t(src.pm.w), line, dst.buf.data() + size_t(r) * dst.pm.pitch, src.pm.clut,
          Factor(dst.pm.w, src.pm.w), 1, 1, line, 0, uint32_t(dst.pm.w));
    }
  };
}

// The same samplers as in Lines with the axes exchanged: the pitches become the step from pixel to
// pixel, and 1 becomes the step to the next column.
Expect Columns(bool up) {
  return [=](Image& src, Image& dst) {
    const bool idx = src.pm.fmt == INDEX8;
    const uint32_t sp = idx ? src.pm.pitch * 4 : src.pm.pitch;
    if (up) {
      (idx ? GenUpSample_INDEX8_RGB32 : GenUpSample_RGB32_RGB32)(
          uint32_t(src.pm.h), uint32_t(dst.pm.h), uint32_t(src.pm.w), uint32_t(dst.pm.h),
          src.buf.data(), src.pm.clut, dst.buf.data(), sp, dst.pm.pitch, 1, 1, 0);
      return;
    }
    for (int32_t c = 0; c < src.pm.w; ++c) {
      const void* col = idx ? static_cast<const void*>(src.Bytes() + c)
                            : static_cast<const void*>(src.buf.data() + c);
      (idx ? GenDownSample_INDEX8_RGB32 : GenDownSample_RGB32_RGB32)(
          uint32_t(src.pm.h), col, dst.buf.data() + c, src.pm.clut, Factor(dst.pm.h, src.pm.h),
          sp, dst.pm.pitch, col, 0, uint32_t(dst.pm.h));
    }
  };
}

// YCbCr needs its own horizontal samplers, since two neighbouring pixels share a word and cannot
// be stepped over one word at a time. Both directions take the number of rows and do the whole
// pixmap in one call.
Expect YLines(bool up) {
  return [=](Image& src, Image& dst) {
    const uint32_t sw = uint32_t(src.pm.w), dw = uint32_t(dst.pm.w), h = uint32_t(src.pm.h);
    if (up)
      GenUpSample_YCbCr_YCbCr_H(sw, dw, h, sw, dw, src.buf.data(), dst.buf.data(), src.pm.pitch,
                                dst.pm.pitch, 0, 0);
    else
      GenDnSample_YCbCr_YCbCr_H(sw, dw, src.buf.data(), dst.buf.data(), Factor(dst.pm.w, src.pm.w),
                                1, 1, h, src.pm.pitch, dst.pm.pitch, src.buf.data(), 0);
  };
}

// Scaling down the columns leaves the pixel pairs intact, so up-sampling can treat a word as if it
// were one RGB32 pixel and runs over w / 2 columns. That count expects an even width, which the
// routes using it have. Down-sampling goes through the YCbCr routine and is given the width in
// pixels.
Expect YColumns(bool up) {
  return [=](Image& src, Image& dst) {
    const uint32_t sh = uint32_t(src.pm.h), dh = uint32_t(dst.pm.h), w = uint32_t(src.pm.w);
    if (up)
      GenUpSample_RGB32_RGB32(sh, dh, w / 2, dh, src.buf.data(), nullptr, dst.buf.data(),
                              src.pm.pitch, dst.pm.pitch, 1, 1, 0);
    else
      GenDnSample_YCbCr_YCbCr_V(sh, dh, src.buf.data(), dst.buf.data(), Factor(dst.pm.h, src.pm.h),
                                src.pm.pitch, dst.pm.pitch, w, src.pm.pitch, dst.pm.pitch,
                                src.buf.data(), 0);
  };
}

Expect Copy(CopyPixelsFn copy) {
  return [=](Image& src, Image& dst) {
    const QV_RECT s = src.Rect(), d = dst.Rect();
    copy(&src.pm, &dst.pm, &s, &d);
  };
}

// Across into an intermediate as wide as the destination, then down.
Expect TwoPasses(bool ycbcr) {
  return [=](Image& src, Image& dst) {
    const uint32_t sw = uint32_t(src.pm.w), sh = uint32_t(src.pm.h);
    const uint32_t dw = uint32_t(dst.pm.w), dh = uint32_t(dst.pm.h);
    // Intermediate row length in words, without a spare word. For the 12x6 to 20x10 YCbCr route it
    // is 10, and the buffer holds 10 * 6 = 60 words.
    const uint32_t tp = ycbcr ? (dw + 1) / 2 : dw;
    // The intermediate already has the destination's width but still the source's height, because
    // the second pass is the one that changes the number of rows.
    std::vector<uint32_t> tmp(size_t(tp) * sh);
    if (ycbcr) {
      // Both passes use up-samplers, so this expectation only fits routes that grow on both axes.
      GenUpSample_YCbCr_YCbCr_H(sw, dw, sh, sw, dw, src.buf.data(), tmp.data(), src.pm.pitch, tp, 0, 0);
      GenUpSample_RGB32_RGB32(sh, dh, dw / 2, dh, tmp.data(), nullptr, dst.buf.data(), tp,
                              dst.pm.pitch, 1, 1, 0);
    } else {
      GenUpSample_RGB32_RGB32(sw, dw, sh, dw, src.buf.data(), nullptr, tmp.data(), 1, 1,
                              src.pm.pitch, tp, 0);
      GenUpSample_RGB32_RGB32(sh, dh, dw, dh, tmp.data(), nullptr, dst.buf.data(), tp,
                              dst.pm.pitch, 1, 1, 0);
    }
  };
}

// One row of the dispatch table: a format pair, the two sizes whose ratio selects the path, and a
// function that draws the result that path must give.
struct Route {
  const char* name;
  uint32_t srcFmt, dstFmt;
  int32_t sw, sh, dw, dh;
  Expect expect;
};

TEST(SoftScaling, EachFormatAndRatioTakesItsScaler) {
  // Sizes are small multiples of each kernel's block, so no partial block is left at the edges.
  // Some ratios appear under two formats to show that the format matters too: 8x3 to 6x3 takes the
  // H4to3 kernel from INDEX8 but the generic sampler from RGB32.
  const Route routes[] = {
      // Palette kernels.
      {"I8 H4to3V3to2", INDEX8, RGB32, 24, 18, 18, 12, Kernel(H4to3V3to2_INDEX8_RGB32_Clut64, 4, 3, false)},
      {"I8 H3to2V3to4", INDEX8, RGB32, 12, 9, 8, 12, Kernel(H3to2V3to4_INDEX8_RGB32_Clut64, 3, 3, false)},
      {"I8 H3to4V8to9", INDEX8, RGB32, 12, 16, 16, 18, Kernel(H3to4V8to9_INDEX8_RGB32_Clut64, 3, 8, false)},
      {"I8 H9to8V2to3", INDEX8, RGB32, 18, 4, 16, 6, Kernel(H9to8V2to3_INDEX8_RGB32_Clut64, 9, 2, false)},
      {"I8 H3to2V2to3", INDEX8, RGB32, 12, 4, 8, 6, Kernel(H3to2V2to3_INDEX8_RGB32_Clut64, 3, 2, false)},
      {"I8 H4to3V9to8", INDEX8, RGB32, 8, 18, 6, 16, Kernel(H4to3V9to8_INDEX8_RGB32_Clut64, 4, 9, false)},
      {"I8 V4to3", INDEX8, RGB32, 5, 8, 5, 6, Kernel(V4to3_INDEX8_RGB32_Clut64, 1, 4, false)},
      {"I8 V8to9", INDEX8, RGB32, 5, 16, 5, 18, Kernel(V8to9_INDEX8_RGB32_Clut64, 1, 8, false)},
      {"I8 H4to3", INDEX8, RGB32, 8, 3, 6, 3, Kernel(H4to3_INDEX8_RGB32_Clut64, 4, 1, false)},
      // YCbCr kernels.
      {"Y H4to3V3to2", YCbCr, YCbCr, 16, 6, 12, 4, Kernel(H4to3V3to2_YCbCr_YCbCr, 8, 3, true)},
      {"Y H3to2V3to4", YCbCr, YCbCr, 12, 6, 8, 8, Kernel(H3to2V3to4_YCbCr_YCbCr, 6, 3, true)},
      {"Y H3to4V8to9", YCbCr, YCbCr, 12, 16, 16, 18, Kernel(H3to4V8to9_YCbCr_YCbCr, 6, 8, true)},
      {"Y H9to8V2to3", YCbCr, YCbCr, 36, 4, 32, 6, Kernel(H9to8V2to3_YCbCr_YCbCr, 18, 2, true)},
      {"Y H3to2_V2to3", YCbCr, YCbCr, 12, 4, 8, 6, Kernel(H3to2_V2to3_YCbCr_YCbCr, 6, 2, true)},
      {"Y H4to3V9to8", YCbCr, YCbCr, 16, 18, 12, 16, Kernel(H4to3V9to8_YCbCr_YCbCr, 8, 9, true)},
      {"Y H8to3V3to1", YCbCr, YCbCr, 32, 6, 12, 2, Kernel(H8to3V3to1_YCbCr_YCbCr, 16, 3, true)},
      {"Y H2to1V2to1", YCbCr, YCbCr, 8, 4, 4, 2, Kernel(H2to1V2to1_YCbCr_YCbCr, 4, 2, true)},
      {"Y H8to3V9to4", YCbCr, YCbCr, 32, 18, 12, 8, Kernel(H8to3V9to4_YCbCr_YCbCr, 16, 9, true)},
      {"Y H3to1V3to2", YCbCr, YCbCr, 12, 6, 4, 4, Kernel(H3to1V3to2_YCbCr_YCbCr, 6, 3, true)},
      {"Y H4to3", YCbCr, YCbCr, 16, 3, 12, 3, Kernel(H4to3_YCbCr_YCbCr, 8, 1, true)},
      {"Y V8to9", YCbCr, YCbCr, 4, 16, 4, 18, Kernel(V8to9_YCbCr_YCbCr, 2, 8, true)},
      {"Y V4to3", YCbCr, YCbCr, 4, 8, 4, 6, Kernel(V4to3_YCbCr_YCbCr, 2, 4, true)},
      // Generic samplers: no kernel for the ratio or the format.
      {"RGB32 H4to3 generic", RGB32, RGB32, 8, 3, 6, 3, Lines(false)},
      {"RGB32 H3to2 generic", RGB32, RGB32, 9, 2, 6, 2, Lines(false)},
      {"I8 H3to2 generic", INDEX8, RGB32, 9, 2, 6, 2, Lines(false)},
      {"I8 H5to7 up", INDEX8, RGB32, 5, 3, 7, 3, Lines(true)},
      {"AYCbCr H1to2 up", AYCbCr, AYCbCr, 4, 2, 8, 2, Lines(true)},
      {"RGB32 V9to7", RGB32, RGB32, 5, 9, 5, 7, Columns(false)},
      {"RGB32 V4to3 generic", RGB32, RGB32, 3, 8, 3, 6, Columns(false)},
      {"I8 V2to3 up", INDEX8, RGB32, 5, 2, 5, 3, Columns(true)},
      {"Y H10to6", YCbCr, YCbCr, 10, 2, 6, 2, YLines(false)},
      {"Y H6to10 up", YCbCr, YCbCr, 6, 2, 10, 2, YLines(true)},
      {"Y V4to6 up", YCbCr, YCbCr, 4, 4, 4, 6, YColumns(true)},
      {"Y V6to5", YCbCr, YCbCr, 4, 6, 4, 5, YColumns(false)},
      // Same-size copies.
      {"I8 copy", INDEX8, RGB32, 5, 3, 5, 3, Copy(CopyINDEX8toRGB32)},
      {"RGB32 copy", RGB32, RGB32, 5, 3, 5, 3, Copy(CopyRGB32toRGB32)},
      {"Y copy", YCbCr, YCbCr, 6, 3, 6, 3, Copy(CopyYCbCrtoYCbCr)},
      // Two passes: both axes scale and no kernel fits.
      {"RGB32 double", RGB32, RGB32, 8, 6, 16, 12, TwoPasses(false)},
      {"RGB32 H3to4V8to9 pair", RGB32, RGB32, 12, 16, 16, 18, TwoPasses(false)},
      {"Y H3to5V3to5", YCbCr, YCbCr, 12, 6, 20, 10, TwoPasses(true)},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    // Source and destination sit at different, non-zero origins, one of them negative. An address
    // computed from a coordinate without subtracting the pixmap's origin would miss the buffer
    // start.
    Image src(r.srcFmt, 3, 2, r.sw, r.sh, 1), dst(r.dstFmt, -5, 7, r.dw, r.dh, 2);
    // Copied before the call, so both images hold the same background and the later comparison
    // also covers the spare words that no path may write.
    Image want = dst;
    // The expected path reads its own copy of the source, which then serves to show that the call
    // left the original alone.
    Image srcCopy = src;
    r.expect(srcCopy, want);
    const QV_RECT sref = src.Rect(), dref = dst.Rect(), portion = src.Rect();
    QV_RECT dportion{};
    ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
    EXPECT_EQ(dportion.x, dref.x);
    EXPECT_EQ(dportion.w, dref.w);
    EXPECT_EQ(dportion.h, dref.h);
    ASSERT_EQ(dst.buf, want.buf);
    EXPECT_EQ(src.buf, srcCopy.buf);
    // AYCbCr routes go through the RGB32 samplers, yet the caller must find its format fields as
    // it set them.
    EXPECT_EQ(src.pm.fmt, r.srcFmt);
    EXPECT_EQ(dst.pm.fmt, r.dstFmt);
  }
}

// Ratios are destination over source, so 0.75 is the 4 to 3 class. Each class accepts a narrow
// band around its nominal value: 0.885 still counts as 8/9 (0.8889), while 0.879 and 0.89 do not.
// Class 0 means no class, which includes 1.0. The band is needed because computed ratios such as
// 960 / 720 / 1.7777778 need not hit 0.75 exactly.
TEST(SoftScaling, ScaleCases) {
  const struct {
    float ratio;
    int32_t scaleCase;
  } cases[] = {
      {0.5f, 1},         {9.0f / 16, 2},  {2.0f / 3, 3},  {0.75f, 4},       {960.0f / 720 / 1.7777778f, 4},
      {480.0f / 540, 5}, {0.885f, 5},     {9.0f / 8, 6},  {4.0f / 3, 7},    {1.5f, 8},
      {16.0f / 9, 9},    {2.0f, 10},      {3.0f / 8, 11}, {1.0f / 3, 12},   {4.0f / 9, 13},
      {0.879f, 0},       {0.89f, 0},      {0.748f, 0},    {1.0f, 0},        {0.6f, 0},
      {2.002f, 0},       {0.4985f, 0},    {3.0f, 0},      {0.0f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetScaleCase(c.ratio), c.scaleCase) << c.ratio;
}

TEST(SoftScaling, HelpersOfTheModule) {
  // The product is rounded to nearest with halves going up: 2/3 of 1024 is 682.67 and gives 683,
  // 8/9 is 910.2 and gives 910, and 2.5 gives 3.
  EXPECT_EQ(FloatToIntFactor(0.5f, 1024.0f), 512);
  EXPECT_EQ(FloatToIntFactor(2.0f / 3, 1024.0f), 683);
  EXPECT_EQ(FloatToIntFactor(8.0f / 9, 1024.0f), 910);
  EXPECT_EQ(FloatToIntFactor(0.75f, 1024.0f), 768);
  EXPECT_EQ(FloatToIntFactor(2.5f, 1.0f), 3);
  EXPECT_EQ(FloatToIntFactor(2.4f, 1.0f), 2);

  const struct {
    uint32_t src, dst, result, si, di;
  } formats[] = {
      {INDEX8, RGB32, 0, 0, 0}, {RGB32, RGB12, 0, 1, 1}, {YCbCr, YCbCr, 0, 2, 2},
      {AYCbCr, RGB32, 0xFFFFFFFF, 9, 9}, {RGB32, INDEX8, 0xFFFFFFFF, 1, 9},
  };
  for (const auto& f : formats) {
    // The value 9 marks an output that was not written. An unknown source leaves both at 9, even
    // when the destination is valid; a known source with an unknown destination still stores the
    // source index.
    uint32_t si = 9, di = 9;
    testing::internal::CaptureStdout();
    EXPECT_EQ(FindFormatIndex(f.src, f.dst, &si, &di), f.result);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(si, f.si);
    EXPECT_EQ(di, f.di);
  }

  // Splits a run of pixels at multiples of the block size. Block 4, start 5, count 11: pixels 5 to
  // 7 lead up to 8, then 8 to 15 make two blocks and nothing is left. The lead is the distance to
  // the next multiple even when the run is shorter, so count 2 still reports 3, with no blocks and
  // no rest.
  const struct {
    uint32_t block, start, count, lead, blocks, rest;
  } spans[] = {{4, 5, 2, 3, 0, 0}, {4, 5, 11, 3, 2, 0}, {4, 4, 10, 0, 2, 2}, {3, 0, 3, 0, 1, 0}};
  for (const auto& s : spans) {
    uint32_t lead = 99, blocks = 99, rest = 99;
    EXPECT_EQ(FindBlocksAndLeftOverPixels(s.block, s.start, s.count, &lead, &blocks, &rest), s.blocks);
    EXPECT_EQ(lead, s.lead);
    EXPECT_EQ(blocks, s.blocks);
    EXPECT_EQ(rest, s.rest);
  }
  // The three outputs are optional; the block count is also the return value.
  EXPECT_EQ(FindBlocksAndLeftOverPixels(4, 5, 11, nullptr, nullptr, nullptr), 2u);

  uint8_t so = 9, eo = 9;
  uint32_t pairs = 9;
  // Start 3, count 6 covers pixels 3 to 8: 3 stands alone, 4-5 and 6-7 are whole pairs, and 8
  // stands alone, hence 2 pairs with both odd flags set. Start 2, count 5 begins on a pair and
  // leaves only pixel 6 over.
  EXPECT_EQ(FindFlagsEndDsti(3, 6, &so, &eo, &pairs), 2u);
  EXPECT_EQ(so, 1);
  EXPECT_EQ(eo, 1);
  EXPECT_EQ(FindFlagsEndDsti(2, 5, &so, &eo, nullptr), 2u);
  EXPECT_EQ(so, 0);
  EXPECT_EQ(eo, 1);

  QVPixMap m{};
  // 1280 pixels are 5120 bytes, already a multiple of 64, so the size is 5120 * 360 with a pitch
  // of 1280 words.
  EXPECT_EQ(UpdateNewOSMemPixMapRGB32(&m, 1280, 360), 1843200u);
  EXPECT_EQ(m.pitch, 1280u);
  EXPECT_EQ(UpdateNewOSMemPixMapRGB32(&m, 3, 2), 128u);  // rows round up to 64 bytes
  // 100 pixel pairs' worth of 16-bit pixels: 200 bytes, rows of 256 bytes.
  EXPECT_EQ(UpdateNewOSMemPixMap(&m, YCbCr, 100, 10), 2560u);
  EXPECT_EQ(m.pitch, 64u);
  EXPECT_EQ(m.fmt, YCbCr);
  EXPECT_EQ(m.clut, nullptr);
}

TEST(SoftScaling, PrintVal32RowsAndGroupsOfEight) {
  // Ten values at nine per row put a row break before the last one. The "0 :" and "8 :" labels
  // follow the running index, not the position in the row, so ff at index 9 opens row 1 without a
  // label.
  const uint32_t values[10] = {0xA, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
  testing::internal::CaptureStdout();
  PrintVal32(values, 10, 9);
  PrintVal32(values, 0, 9);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\t\trow 0\n\t\t-------\n\n0 :a 1 2 3 4 5 6 7 \n8 :8 "
            "\n\n\t\trow 1\n\t\t-------\nff \n\n");
}

// Checks module-wide state that lasts as long as the process. The first expectation holds only if
// no earlier test in the same run needed an intermediate larger than the default, so tests with
// big two-pass scalings belong after this one.
TEST(SoftScaling, TwoPassBufferGrowsOnlyWhenNeeded) {
  // Doubling both axes of an RGB32 image forces the two-pass path. The intermediate is 2w wide and
  // h high at 4 bytes a pixel.
  auto doubling = [](int32_t w, int32_t h) {
    Image src(RGB32, 0, 0, w, h, 5), dst(RGB32, 0, 0, 2 * w, 2 * h, 6);
    const QV_RECT sref = src.Rect(), dref = dst.Rect(), portion = src.Rect();
    QV_RECT dportion;
    EXPECT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
  };
  doubling(640, 360);  // needs 1,843,200 bytes: the default size is allocated
  EXPECT_EQ(maxTempSize, 3686400u);
  EXPECT_EQ(tmpMemAllocated, 1);
  void* first = tMem;
  ASSERT_NE(first, nullptr);
  // 4,147,200 bytes exceed the 3,686,400 held so far, so the buffer grows to exactly the size
  // needed.
  doubling(960, 540);  // needs 1920 x 540 x 4
  EXPECT_EQ(maxTempSize, 4147200u);
  void* second = tMem;
  // Needs only 128 * 36 * 4 = 18,432 bytes, so the larger buffer is kept, at the same address.
  doubling(64, 36);
  EXPECT_EQ(tMem, second);
  EXPECT_EQ(maxTempSize, 4147200u);
}

TEST(SoftScaling, AYCbCrScalesAsRGB32AndIsPrintedAsUnknown) {
  // The source format carries the extra top bit, which must neither change the scaling nor be lost
  // from the caller's pixmap.
  Image src(0x80 | AYCbCr, 0, 0, 8, 4, 1), dst(AYCbCr, 0, 0, 6, 4, 2);
  Image want = dst;
  Image asRgb = src;
  asRgb.pm.fmt = RGB32;
  Lines(false)(asRgb, want);
  const QV_RECT sref = src.Rect(), dref = dst.Rect(), portion = src.Rect();
  QV_RECT dportion;
  // A module-wide switch for the trace line. It is put back to 0 right after the call so that
  // later tests do not print.
  ShowSoftScale = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  ShowSoftScale = 0;
  EXPECT_EQ(out,
            "ARIBSoftScaling SRC[UNKNOWN] Ref[0,0,8,4] Portion[0,0,8,4] ->\n"
            "DST[UNKNOWN]  Ref[0,0,6,4]...[0 0 6 4]\n");
  EXPECT_EQ(dst.buf, want.buf);
  EXPECT_EQ(src.pm.fmt, 0x80 | AYCbCr);
  EXPECT_EQ(dst.pm.fmt, AYCbCr);
}

TEST(SoftScaling, CopyMovesThePortionByTheReferenceOffset) {
  Image src(INDEX8, 0, 0, 16, 8, 1), dst(RGB32, 0, 0, 40, 20, 2);
  Image want = dst;
  const QV_RECT sref{0, 0, 16, 8}, dref{20, 10, 16, 8}, portion{3, 2, 5, 4};
  QV_RECT dportion;
  ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
  // The portion starts at (3, 2) in the source reference, and the destination reference starts at
  // (20, 10), which gives (23, 12).
  EXPECT_EQ(dportion.x, 23);
  EXPECT_EQ(dportion.y, 12);
  EXPECT_EQ(dportion.w, 5);
  EXPECT_EQ(dportion.h, 4);
  // The expected pixels are worked out here without the copy routine. The source row is 5 words,
  // or 20 bytes, so the first index is byte 2 * 20 + 3 = 43, and its palette entry goes to word 12
  // * 41 + 23 = 515.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c)
      want.buf[size_t(12 + r) * want.pm.pitch + 23 + c] = src.clut[src.Bytes()[size_t(2 + r) * src.pm.pitch * 4 + 3 + c]];
  EXPECT_EQ(dst.buf, want.buf);
}

TEST(SoftScaling, KernelBlocksStayInsideTheDestinationPixmap) {
  // H4to3 from a portion that does not start on a block: blocks from the
  // pixmap's grid, and none past the destination's right edge.
  Image src(INDEX8, 0, 0, 16, 3, 1), dst(RGB32, 0, 0, 11, 3, 2);
  Image want = dst;
  const QV_RECT sref{0, 0, 16, 3}, dref{0, 0, 12, 3}, portion{5, 0, 11, 3};
  QV_RECT dportion;
  ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
  // At 3/4, source 5 to 15 maps to 3.75 up to 12, reported as x = 3, width 9. The report is not
  // cut to the pixmap: it reaches column 11, while the pixmap ends at column 10. That is why a
  // third block, for columns 9 to 11, must not be drawn.
  EXPECT_EQ(dportion.x, 3);
  EXPECT_EQ(dportion.w, 9);
  // Two whole blocks fit from x = 3: source 4..11 onto destination 3..8.
  ScalingJob job{src.Bytes() + 4, src.pm.clut, want.buf.data() + 3, src.pm.pitch * 4, want.pm.pitch, 2, 3};
  H4to3_INDEX8_RGB32_Clut64(&job);
  EXPECT_EQ(dst.buf, want.buf);
}

TEST(SoftScaling, PortionsAreClippedToThePixmaps) {
  // A source portion hanging off the left and the destination cut at its
  // bottom edge: generic up-sampling over the clipped rectangles only.
  Image src(RGB32, 0, 0, 6, 4, 1), dst(RGB32, 0, 0, 12, 5, 2);
  Image want = dst;
  const QV_RECT sref{0, 0, 6, 4}, dref{0, 0, 12, 4}, portion{-3, 0, 9, 4};
  QV_RECT dportion;
  ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
  // Clipping turns the portion into the full 6x4 source, so sampling the whole pixmap gives the
  // expected image. Lines writes as many rows as the source has, which leaves the fifth
  // destination row as background.
  Lines(true)(src, want);
  EXPECT_EQ(dst.buf, want.buf);
  // A destination pixmap lower than its reference: only its own rows are written.
  Image full(RGB32, 0, 0, 12, 4, 6), cut(RGB32, 0, 0, 12, 3, 6);
  ASSERT_EQ(ARIBSoftScaling(&src.pm, &full.pm, &sref, &dref, &sref, &dportion), 0u);
  ASSERT_EQ(ARIBSoftScaling(&src.pm, &cut.pm, &sref, &dref, &sref, &dportion), 0u);
  // As with the width above, the reported portion is the mapped rectangle, not the part that was
  // actually written.
  EXPECT_EQ(dportion.h, 4);
  EXPECT_TRUE(std::equal(cut.buf.begin(), cut.buf.end(), full.buf.begin()));
  // Same-size pair that no copy routine serves: refused, nothing written.
  Image idx(INDEX8, 0, 0, 4, 2, 3), ycc(YCbCr, 0, 0, 4, 2, 4);
  const Image kept = ycc;
  const QV_RECT r{0, 0, 4, 2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ARIBSoftScaling(&idx.pm, &ycc.pm, &r, &r, &r, &dportion), 0xFFFFFFFFu);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ycc.buf, kept.buf);
}

// Every supported pair over odd and one-pixel sizes: success, the source
// unchanged and nothing written past any row of the destination.
TEST(SoftScaling, OddAndOnePixelSizesStayInsideTheirBuffers) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3, 2}, {7, 5}, {2, 3}, {9, 16}, {12, 18}};
  const std::pair<uint32_t, uint32_t> pairs[] = {{INDEX8, RGB32}, {RGB32, RGB32}, {YCbCr, YCbCr}};
  for (auto [sf, df] : pairs)
    for (auto [sw, sh] : sizes)
      for (auto [dw, dh] : sizes) {
        SCOPED_TRACE(testing::Message() << sf << " " << sw << "x" << sh << " -> " << dw << "x" << dh);
        Image src(sf, 1, -1, sw, sh, 11), dst(df, -2, 3, dw, dh, 12);
        const Image srcBefore = src, dstBefore = dst;
        const QV_RECT sref = src.Rect(), dref = dst.Rect(), portion = src.Rect();
        QV_RECT dportion;
        ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
        ASSERT_EQ(src.buf, srcBefore.buf);
        // Index of the spare word in each row. For an odd YCbCr width the last, half-filled word
        // counts as used, so its second half is not checked.
        const uint32_t used = Words(df, dw);
        for (int32_t r = 0; r < dh; ++r)
          ASSERT_EQ(dst.buf[size_t(r) * dst.pm.pitch + used], dstBefore.buf[size_t(r) * dst.pm.pitch + used])
              << "row " << r;
      }
}

TEST(SoftScaling, RatiosAtTheLimits) {
  // 1 pixel onto 2048 and back: one source pixel fills the whole line.
  Image one(RGB32, 0, 0, 1, 1, 1), line(RGB32, 0, 0, 2048, 1, 2);
  const QV_RECT r1{0, 0, 1, 1}, r2048{0, 0, 2048, 1};
  QV_RECT out;
  ASSERT_EQ(ARIBSoftScaling(&one.pm, &line.pm, &r1, &r2048, &r1, &out), 0u);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(line.buf[size_t(i)], one.buf[0]);
  // Shrinking 2048 to 1 is a ratio of 0.5 in 1024ths, the smallest that still rounds to 1 and not
  // to 0. The line holds a single colour by now, so that colour has to come back.
  Image back(RGB32, 0, 0, 1, 1, 3);
  ASSERT_EQ(ARIBSoftScaling(&line.pm, &back.pm, &r2048, &r1, &r2048, &out), 0u);
  EXPECT_EQ(back.buf[0], one.buf[0]);
  // A YCbCr line longer than the line buffers is refused, not overrun.
  Image wide(YCbCr, 0, 0, 4096, 1, 4), narrow(YCbCr, 0, 0, 3000, 1, 5);
  const Image kept = narrow;
  const QV_RECT rw{0, 0, 4096, 1}, rn{0, 0, 3000, 1};
  EXPECT_EQ(ARIBSoftScaling(&wide.pm, &narrow.pm, &rw, &rn, &rw, &out), 0xFFFFFFFFu);
  EXPECT_EQ(narrow.buf, kept.buf);
}

TEST(SoftScaling, OffsetPortionsTakeTheirPhaseFromTheLineStart) {
  // 20 -> 12 across (ratio 0.6, no kernel), portion from x = 6: the six
  // pixels before it only set the phase.
  const QV_RECT sref{0, 0, 20, 2}, dref{0, 0, 12, 2}, portion{6, 0, 10, 2};
  // 614 in 1024ths. Scaled by 0.6, the portion from 6 to 16 spans 3.6 to 9.6, which touches
  // destination pixels 3 to 9: x = 3, width 7.
  const uint32_t factor = Factor(12, 20);
  {
    Image src(RGB32, 0, 0, 20, 2, 1), dst(RGB32, 0, 0, 12, 2, 2);
    Image want = dst;
    QV_RECT dportion;
    ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
    EXPECT_EQ(dportion.x, 3);
    EXPECT_EQ(dportion.w, 7);
    for (uint32_t r = 0; r < 2; ++r) {
      const uint32_t* line = src.buf.data() + r * src.pm.pitch;
      // The data pointer starts at pixel 6, but the line start and the offset 6 are passed as
      // well, so the sampler can tell how far into a destination pixel the portion begins.
      // Starting the phase at zero would shift the result against a scaling of the whole line.
      GenDownSample_RGB32_RGB32(10, line + 6, want.buf.data() + r * want.pm.pitch + 3, nullptr,
                                factor, 1, 1, line, 6, 7);
    }
    EXPECT_EQ(dst.buf, want.buf);
  }
  {
    Image src(YCbCr, 0, 0, 20, 2, 3), dst(YCbCr, 0, 0, 12, 2, 4);
    Image want = dst;
    QV_RECT dportion;
    ASSERT_EQ(ARIBSoftScaling(&src.pm, &dst.pm, &sref, &dref, &portion, &dportion), 0u);
    // Pointers move by words of two pixels: source pixel 6 is word 3, and destination pixel 3 is
    // the second half of word 1. The first half of that word, pixel 2, lies outside the portion.
    GenDnSample_YCbCr_YCbCr_H(10, 7, src.buf.data() + 3, want.buf.data() + 1, factor, 1, 1, 2,
                              src.pm.pitch, want.pm.pitch, src.buf.data(), 6);
    EXPECT_EQ(dst.buf, want.buf);
  }
}

// A combination that must stop the program, with text from the message it prints first.
struct Refusal {
  const char* message;
  uint32_t srcFmt, dstFmt;
  QV_RECT sref, dref, portion;
};

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so these tests start
// before the rest of the suite has run.
TEST(SoftScalingDeathTest, UnsupportedCombinationsStop) {
  // The RGB12 and unknown-format rows repeat one refusal over different paths: shrinking across,
  // growing across, one vertical case and both axes. The bad sizes come from rectangles lying
  // wholly outside the 8x8 pixmaps or having zero height. In the last row the destination is cut
  // to 4 columns while the source keeps 8, so the copy sees unequal sizes.
  const Refusal refusals[] = {
      {"RGB12 not supported", INDEX8, RGB12, {0, 0, 8, 2}, {0, 0, 6, 2}, {0, 0, 8, 2}},
      {"RGB12 is not supported", INDEX8, RGB12, {0, 0, 8, 2}, {0, 0, 10, 2}, {0, 0, 8, 2}},
      {"RGB12 is not supported", RGB32, RGB12, {0, 0, 4, 8}, {0, 0, 4, 6}, {0, 0, 4, 8}},
      {"RGB12 is not supported", INDEX8, RGB12, {0, 0, 8, 8}, {0, 0, 16, 16}, {0, 0, 8, 8}},
      {"unknown format", YCbCr, RGB32, {0, 0, 8, 2}, {0, 0, 6, 2}, {0, 0, 8, 2}},
      {"unknown format", YCbCr, RGB32, {0, 0, 8, 2}, {0, 0, 10, 2}, {0, 0, 8, 2}},
      {"unknown format", INDEX8, YCbCr, {0, 0, 8, 8}, {0, 0, 16, 16}, {0, 0, 8, 8}},
      {"source pixmap format must be INDEX8 or RGB32 or YCbCr", RGB12, RGB32, {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}},
      {"destination pixmap format must be RGB32 or RGB12 or YCbCr", RGB32, INDEX8, {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}},
      {"Bad source width", RGB32, RGB32, {0, 0, 8, 8}, {0, 0, 8, 8}, {20, 0, 8, 8}},
      {"Bad source height", RGB32, RGB32, {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 0}},
      {"Bad destination width", RGB32, RGB32, {0, 0, 8, 8}, {40, 0, 8, 8}, {0, 0, 8, 8}},
      {"Bad destination height", RGB32, RGB32, {0, 0, 8, 8}, {0, 40, 8, 8}, {0, 0, 8, 8}},
      {"CopyRGB32toRGB32: Rects dimensions are not same", RGB32, RGB32, {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 0, 8, 8}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    Image src(r.srcFmt, 0, 0, 8, 8, 1), dst(r.dstFmt, 0, 0, 8, 8, 2);
    QV_RECT dportion;
    EXPECT_LIB_DEATH(ARIBSoftScaling(&src.pm, &dst.pm, &r.sref, &r.dref, &r.portion, &dportion),
                     r.message);
  }
}

TEST(SoftScalingDeathTest, ContractViolationsStop) {
  Image src(RGB32, 0, 0, 8, 8, 1), dst(RGB32, 0, 0, 8, 8, 2);
  const QV_RECT r{0, 0, 8, 8}, wide{0, 0, 16, 8}, tall{0, 0, 8, 16};
  QV_RECT out;
  // One argument is null at a time and the others are valid, so the message can only refer to that
  // argument.
  EXPECT_LIB_DEATH(ARIBSoftScaling(nullptr, &dst.pm, &r, &r, &r, &out), "source pixmap is NULL");
  EXPECT_LIB_DEATH(ARIBSoftScaling(&src.pm, nullptr, &r, &r, &r, &out), "destination pixmap is NULL");
  EXPECT_LIB_DEATH(ARIBSoftScaling(&src.pm, &dst.pm, nullptr, &r, &r, &out), "source rectangle is NULL");
  EXPECT_LIB_DEATH(ARIBSoftScaling(&src.pm, &dst.pm, &r, nullptr, &r, &out), "destination rectangle is NULL");
  EXPECT_LIB_DEATH(ARIBSoftScaling(&src.pm, &dst.pm, &r, &r, nullptr, &out), "source portion rectangle is NULL");
  EXPECT_LIB_DEATH(ARIBSoftScaling(&src.pm, &dst.pm, &r, &r, &r, nullptr), "destination portion rectangle is NULL");
  // Each pass is called directly with rectangles that break its own condition: HVScaling needs
  // both dimensions to differ, and wide changes only the width. The one-axis passes need the other
  // dimension equal, which tall and wide violate in turn.
  EXPECT_LIB_DEATH(HVScaling(&src.pm, &dst.pm, &r, &wide, &r, &r), "HVScaling: pixmap widths/heights must be different");
  EXPECT_LIB_DEATH(HorizontalScaling(&src.pm, &dst.pm, &r, &tall, &r, &r), "HorizontalScaling: pixmap heights must be same");
  EXPECT_LIB_DEATH(VerticalScaling(&src.pm, &dst.pm, &r, &wide, &r, &r), "VerticalScaling: pixmap widths must be same");
}

}  // namespace
