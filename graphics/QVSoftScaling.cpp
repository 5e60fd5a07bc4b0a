// Software scaling dispatcher: ratio classification, kernel choice, block
// alignment, generic sampler calls and the two-pass path.
#include "QVSoftScaling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "QVRect.h"
#include "QVScaleIndex8.h"
#include "QVScaleYCbCr.h"
#include "QVScaleYCbCrGeneric.h"
#include "os_task.h"

extern "C" {

// Nonzero makes ARIBSoftScaling log formats and rectangles before the work and the computed
// destination portion after it.
uint32_t ShowSoftScale = 0;
// The intermediate picture of TwoPass, kept between calls and replaced only when a larger one is
// needed. Its contents last only until the next two-pass call, which writes over them.
void* tMem = nullptr;
// Bytes IntermediateBuffer asks for, not bytes in use: the start value holds 1280 x 720 words
// (3,686,400 bytes), and a larger request raises it for good.
uint32_t maxTempSize = 1280 * 720 * 4;
// 1 while tMem holds a buffer of maxTempSize bytes. IntermediateBuffer relies on this flag, not on
// tMem, so the two must change together.
uint8_t tmpMemAllocated = 0;

// Indexed [source index][destination index] as FindFormatIndex gives them. A null entry means the
// pair has no same-size copy, so ARIBSoftScaling tests the pointer before it calls.
CopyPixelsFn DifferentFormatCopyPixelsFunctionTable[3][3] = {
    {CopyINDEX8toRGB32, nullptr, nullptr},
    {CopyRGB32toRGB32, nullptr, nullptr},
    {nullptr, nullptr, CopyYCbCrtoYCbCr},
};
GenUpSampleFn GenUpFnTblRGB32[3] = {GenUpSample_INDEX8_RGB32, GenUpSample_RGB32_RGB32, nullptr};
// Indexed by source format. The YCbCr entry is null because those pictures have samplers of their
// own, so RequireGenericSource has to come before any call through this table.
GenDownSampleFn GenDnFnTblRGB32[3] = {GenDownSample_INDEX8_RGB32, GenDownSample_RGB32_RGB32,
                                      nullptr};

// Source count, destination count and their ratio; entry i belongs to scale case i + 1. Cases 11
// to 13 of kCaseRanges (3/8, 1/3 and 4/9) have no entry here.
const ScaleCaseInfo splCasesInfoTable[10] = {
    {2, 1, 0.5f},     {16, 9, 0.5625f}, {3, 2, 0.6667f}, {4, 3, 0.75f},   {9, 8, 0.8889f},
    {8, 9, 1.125f},   {3, 4, 1.3333f},  {2, 3, 1.5f},    {9, 16, 1.7778f}, {1, 2, 2.0f},
};

}  // extern "C"

namespace {

const char kFile[] = "QVSoftScaling.cpp";

// The do/while makes the check a single statement, so it also works as the body of an unbraced if.
#define SCALE_ASSERT(cond, message) \
  do {                              \
    if (!(cond)) AssertPrint(kFile, __LINE__, message); \
  } while (0)

// Masks off the other bits of fmt; comparing the raw field with a format name would miss when one
// of them is set.
constexpr uint32_t Code(const QVPixMap* m) { return m->fmt & QV_FORMAT_CODE_MASK; }

struct CaseRange {
  // Both ends belong to the range, and the ratio is destination over source. The ranges do not
  // overlap, so the search order does not matter: 960 to 720 gives 0.75, case 4; 1920 to 1280
  // gives 0.6667, case 3.
  double low, high;
};
// Cases 1 to 13 in order.
constexpr CaseRange kCaseRanges[13] = {
    {0.499, 0.501}, {0.562, 0.563}, {0.666, 0.667}, {0.749, 0.751}, {0.880, 0.889},
    {1.124, 1.126}, {1.333, 1.334}, {1.499, 1.501}, {1.777, 1.778}, {1.999, 2.001},
    {0.374, 0.376}, {0.332, 0.334}, {0.443, 0.445},
};

// For log lines only. ARIBSoftScaling logs before it relabels AYCbCr as RGB32, so such a pixmap
// shows as UNKNOWN there.
const char* ShortFormatName(uint32_t code) {
  switch (code) {
    case RGB32: return "RGB32";
    case INDEX8: return "INDEX8";
    case YCbCr: return "YCbCr";
    case RGB12: return "RGB12";
    default: return "UNKNOWN";
  }
}

// Addresses of a pixel at absolute (x, y) in its pixmap.
const uint8_t* BytePixel(const QVPixMap* m, int32_t x, int32_t y) {
  // The pitch counts 32-bit words, hence the times 4 for a byte address. The row is widened to
  // intptr_t before the multiplication, so a large offset does not overflow 32 bits.
  return static_cast<const uint8_t*>(m->baseAddr) + static_cast<intptr_t>(y - m->y) * m->pitch * 4 +
         (x - m->x);
}
uint32_t* WordPixel(const QVPixMap* m, int32_t x, int32_t y) {
  return static_cast<uint32_t*>(m->baseAddr) + static_cast<intptr_t>(y - m->y) * m->pitch +
         (x - m->x);
}
uint32_t* PairWord(const QVPixMap* m, int32_t x, int32_t y) {
  // One word holds two YCbCr pixels, so the offset in x is halved: offsets 4 and 5 both give word
  // 2.
  return static_cast<uint32_t*>(m->baseAddr) + static_cast<intptr_t>(y - m->y) * m->pitch +
         (x - m->x) / 2;
}
// First source sample of a generic sampler: a byte for INDEX8, else a word.
const void* SourceSample(const QVPixMap* m, uint32_t srcIndex, int32_t x, int32_t y) {
  if (srcIndex == kScaleSrcINDEX8) return BytePixel(m, x, y);
  return WordPixel(m, x, y);
}
// The pitch in the units SourceSample's pointer counts in: bytes for INDEX8, words otherwise. The
// samplers take their steps in these units.
uint32_t SourcePitchElements(const QVPixMap* m, uint32_t srcIndex) {
  return srcIndex == kScaleSrcINDEX8 ? m->pitch * 4 : m->pitch;
}

void RequireGenericSource(uint32_t srcIndex) {
  SCALE_ASSERT(srcIndex == kScaleSrcINDEX8 || srcIndex == kScaleSrcRGB32, "unknown format");
}
void RequireRGB32Destination(uint32_t dstIndex, const char* rgb12Message) {
  SCALE_ASSERT(dstIndex != kScaleDstRGB12, rgb12Message);
  SCALE_ASSERT(dstIndex == kScaleDstRGB32, "unknown format");
}

// A block of bw x bh source pixels onto cw x ch destination pixels.
struct Blocks {
  // Sizes are in pixels, also for YCbCr. A YCbCr block must have even widths because a word holds
  // two pixels, so 4 to 3 across becomes 8 to 6.
  int32_t bw, bh, cw, ch;
};

// The portion P of pixmap M grown to whole blocks from M's grid; a block
// that would reach past M is cut, so no kernel leaves the buffer.
QV_RECT AlignPortion(const QV_RECT& p, const QVPixMap& m, int32_t bw, int32_t bh) {
  // Along one axis, the start moves back to a block boundary and the length grows to whole blocks.
  // With origin 0, size 720 and b = 4, position 5 and length 6 become position 4 and length 8.
  // With size 10 the second block would end at 12, so only 4 remain. The position must not lie
  // before the origin, since the division rounds towards zero.
  auto axis = [](int32_t pos, int32_t len, int32_t origin, int32_t size, int32_t b,
                 int32_t* alignedPos, int32_t* alignedLen) {
    *alignedPos = origin + ((pos - origin) / b) * b;
    // Measured from the aligned start, so the samples gained by moving back count too and the old
    // end stays covered.
    int32_t n = pos + len - *alignedPos;
    n = (n + b - 1) / b * b;
    if (size < n) n -= b;
    while (n > 0 && *alignedPos + n > origin + size) n -= b;
    *alignedLen = std::max(n, 0);
  };
  QV_RECT a;
  axis(p.x, p.w, m.x, m.w, bw, &a.x, &a.w);
  axis(p.y, p.h, m.y, m.h, bh, &a.y, &a.h);
  return a;
}

struct AlignedPair {
  QV_RECT src, dst;
};

AlignedPair AlignBoth(QVPixMap* src, QVPixMap* dst, const QV_RECT& s, const QV_RECT& d,
                      const Blocks& b) {
  // Each side is aligned on the grid of its own pixmap with its own block size, so the two lengths
  // may hold different numbers of blocks. RunKernel settles the count.
  return {AlignPortion(s, *src, b.bw, b.bh), AlignPortion(d, *dst, b.cw, b.ch)};
}

// Runs a kernel over the whole blocks of the aligned portions. The block
// counts come from the source; they are also kept within the room the
// destination pixmap has from the aligned destination corner.
uint32_t RunKernel(ScalingKernel kernel, QVPixMap* src, QVPixMap* dst, const AlignedPair& a,
                   const Blocks& b, bool ycbcr) {
  // Zeroed first, so clut stays null for YCbCr, which has no palette.
  ScalingJob job{};
  int32_t h = a.src.w / b.bw, v = a.src.h / b.bh;
  // Room is measured to the pixmap's edge, not to the end of the portion. A source of 720 pixels
  // in blocks of 8 gives 90; a destination 540 wide entered at x = 6 has room for 534 / 6 = 89, so
  // 89 blocks run.
  h = std::min(h, (dst->x + dst->w - a.dst.x) / b.cw);
  v = std::min(v, (dst->y + dst->h - a.dst.y) / b.ch);
  // Negative room must become 0 before the cast, or it would turn into a huge unsigned count.
  job.hBlocks = static_cast<uint32_t>(std::max(h, 0));
  job.vBlocks = static_cast<uint32_t>(std::max(v, 0));
  if (ycbcr) {
    job.srcAddr = PairWord(src, a.src.x, a.src.y);
    job.srcPitch = src->pitch;
    job.dstAddr = PairWord(dst, a.dst.x, a.dst.y);
  } else {
    // Without ycbcr the source is read as INDEX8 bytes and the destination as one word per pixel.
    // Callers must therefore keep RGB32 sources away from this function.
    job.srcAddr = BytePixel(src, a.src.x, a.src.y);
    job.clut = src->clut;
    job.srcPitch = src->pitch * 4;
    job.dstAddr = WordPixel(dst, a.dst.x, a.dst.y);
  }
  job.dstPitch = dst->pitch;
  return kernel(&job);
}

bool Empty(const QV_RECT& r) { return r.w < 1 || r.h < 1; }

// Generic RGB32 path along lines.
uint32_t GenericLines(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef, const QV_RECT* dstRef,
                      const QV_RECT& s, const QV_RECT& d, uint32_t si, uint32_t di, float ratio) {
  RequireGenericSource(si);
  RequireRGB32Destination(di, "RGB12 is not supported");
  // Nothing left to draw, for instance after AlignPortion cut a portion to zero blocks, counts as
  // success.
  if (Empty(s) || Empty(d)) return 0;
  // Never more lines than both portions hold.
  const uint32_t lines = static_cast<uint32_t>(std::min(s.h, d.h));
  const uint32_t srcPitch = SourcePitchElements(src, si);
  const void* from = SourceSample(src, si, s.x, s.y);
  uint32_t* to = WordPixel(dst, d.x, d.y);
  if (s.w < d.w) {
    // One call does all lines. The reference widths set the ratio, so a clipped portion keeps the
    // true scale. Steps of 1 run along the line and the pitches lead to the next one; the last
    // argument is the number of source pixels from s.x to the pixmap's right edge.
    return GenUpSampleBounded(si == kScaleSrcINDEX8, static_cast<uint32_t>(srcRef->w),
                              static_cast<uint32_t>(dstRef->w), lines,
                              static_cast<uint32_t>(d.w), from, src->clut, to, 1, 1, srcPitch,
                              dst->pitch, 0, static_cast<uint32_t>(src->x + src->w - s.x));
  }
  // The ratio in units of 1/1024: 0.75 becomes 768.
  const uint32_t factor = static_cast<uint32_t>(FloatToIntFactor(ratio, 1024.0f));
  // The left edge of the pixmap in this line, not of the portion. It goes to the sampler together
  // with the portion's distance from it, so both must describe the same line.
  const void* lineStart = SourceSample(src, si, src->x, s.y);
  // The source pointers move as bytes, so a pitch in words needs the factor 4, while the INDEX8
  // pitch is already in bytes.
  const size_t advance = static_cast<size_t>(srcPitch) * (si == kScaleSrcINDEX8 ? 1 : 4);
  for (uint32_t line = 0; line < lines; ++line) {
    const uint32_t r = GenDnFnTblRGB32[si](static_cast<uint32_t>(s.w), from, to, src->clut, factor,
                                           1, 1, lineStart, static_cast<uint32_t>(s.x - src->x),
                                           static_cast<uint32_t>(d.w));
    // The first failing line ends the job; the lines before it stay written.
    if (r != 0) return r;
    from = static_cast<const uint8_t*>(from) + advance;
    lineStart = static_cast<const uint8_t*>(lineStart) + advance;
    to += dst->pitch;
  }
  return 0;
}

// Generic RGB32 path down columns.
uint32_t GenericColumns(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef, const QV_RECT* dstRef,
                        const QV_RECT& s, const QV_RECT& d, uint32_t si, uint32_t di,
                        float ratio) {
  RequireGenericSource(si);
  RequireRGB32Destination(di, "RGB12 is not supported");
  if (Empty(s) || Empty(d)) return 0;
  const uint32_t columns = static_cast<uint32_t>(std::min(s.w, d.w));
  const uint32_t srcPitch = SourcePitchElements(src, si);
  const void* from = SourceSample(src, si, s.x, s.y);
  uint32_t* to = WordPixel(dst, d.x, d.y);
  if (s.h < d.h) {
    // The same call as in GenericLines with the axes exchanged: the pitches are now the steps
    // along a column, and 1 leads to the next column. The limit is the number of rows from s.y to
    // the pixmap's bottom.
    return GenUpSampleBounded(si == kScaleSrcINDEX8, static_cast<uint32_t>(srcRef->h),
                              static_cast<uint32_t>(dstRef->h), columns,
                              static_cast<uint32_t>(d.h), from, src->clut, to, srcPitch,
                              dst->pitch, 1, 1, 0, static_cast<uint32_t>(src->y + src->h - s.y));
  }
  const uint32_t factor = static_cast<uint32_t>(FloatToIntFactor(ratio, 1024.0f));
  // The top of the pixmap in this column, handed over with the portion's distance from it. It has
  // to move on with the source pointer.
  const void* columnTop = SourceSample(src, si, s.x, src->y);
  // The next column is one sample away: one byte for INDEX8, four for RGB32.
  const size_t advance = si == kScaleSrcINDEX8 ? 1 : 4;
  for (uint32_t column = 0; column < columns; ++column) {
    const uint32_t r = GenDnFnTblRGB32[si](static_cast<uint32_t>(s.h), from, to, src->clut, factor,
                                           srcPitch, dst->pitch, columnTop,
                                           static_cast<uint32_t>(s.y - src->y),
                                           static_cast<uint32_t>(d.h));
    if (r != 0) return r;
    from = static_cast<const uint8_t*>(from) + advance;
    columnTop = static_cast<const uint8_t*>(columnTop) + advance;
    ++to;
  }
  return 0;
}

// YCbCr lines without a kernel. A factor of 1024 or more (an enlargement
// whose destination portion was cut short) goes to the up-sampler, which
// handles any ratio.
uint32_t YCbCrLines(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef, const QV_RECT* dstRef,
                    const QV_RECT& s, const QV_RECT& d, float ratio) {
  if (Empty(s) || Empty(d)) return 0;
  const uint32_t lines = static_cast<uint32_t>(std::min(s.h, d.h));
  const uint32_t factor = static_cast<uint32_t>(FloatToIntFactor(ratio, 1024.0f));
  const uint32_t* from = PairWord(src, s.x, s.y);
  uint32_t* to = PairWord(dst, d.x, d.y);
  // The widths alone do not decide: at a ratio of 1.5 the factor is 1536, even when clipping left
  // d.w no larger than s.w. The down-sampler is thus only given factors below 1024.
  if (s.w < d.w || factor >= 1024) {
    return GenUpSample_YCbCr_YCbCr_H(static_cast<uint32_t>(srcRef->w),
                                     static_cast<uint32_t>(dstRef->w), lines,
                                     static_cast<uint32_t>(s.w), static_cast<uint32_t>(d.w), from,
                                     to, src->pitch, dst->pitch, 0, 0);
  }
  // Widths are pixel counts although the pointers address words. One call does all lines, and the
  // start of the pixmap's line is passed with the portion's distance from it in pixels.
  return GenDnSample_YCbCr_YCbCr_H(static_cast<uint32_t>(s.w), static_cast<uint32_t>(d.w), from,
                                   to, factor, 1, 1, lines, src->pitch, dst->pitch,
                                   PairWord(src, src->x, s.y),
                                   static_cast<uint32_t>(s.x - src->x));
}

// YCbCr columns without a kernel: enlargement through the RGB32 up-sampler
// on whole pixel pairs.
uint32_t YCbCrColumns(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef, const QV_RECT* dstRef,
                      const QV_RECT& s, const QV_RECT& d, float ratio) {
  if (Empty(s) || Empty(d)) return 0;
  const uint32_t width = static_cast<uint32_t>(std::min(s.w, d.w));
  const uint32_t factor = static_cast<uint32_t>(FloatToIntFactor(ratio, 1024.0f));
  const uint32_t* from = PairWord(src, s.x, s.y);
  uint32_t* to = PairWord(dst, d.x, d.y);
  if (s.h < d.h || factor >= 1024) {
    // Scaling down a column blends only words of the same column, so a word's four bytes can be
    // weighed separately like RGB32 channels. That is why the column count is width / 2 and no
    // palette is passed.
    return GenUpSampleBounded(false, static_cast<uint32_t>(srcRef->h),
                              static_cast<uint32_t>(dstRef->h), width / 2,
                              static_cast<uint32_t>(d.h), from, nullptr, to, src->pitch,
                              dst->pitch, 1, 1, 0, static_cast<uint32_t>(src->y + src->h - s.y));
  }
  // The width is passed in pixels here, unlike the word count the up-sampler gets above.
  return GenDnSample_YCbCr_YCbCr_V(static_cast<uint32_t>(s.h), static_cast<uint32_t>(d.h), from,
                                   to, factor, src->pitch, dst->pitch, width, src->pitch,
                                   dst->pitch, PairWord(src, s.x, src->y),
                                   static_cast<uint32_t>(s.y - src->y));
}

// The cached intermediate buffer of at least n bytes, or false.
bool IntermediateBuffer(uint32_t n) {
  // Growing drops the old buffer before the new one is requested, so the two never exist together
  // and old contents are lost. A smaller request reuses what is there.
  if (n > maxTempSize) {
    maxTempSize = n;
    if (tmpMemAllocated) {
      scalingOSFree(&tMem, "tmpPixMap.baseAddr");
      // Cleared at once, so that if the allocation below fails, the next call tries again instead
      // of using a freed buffer.
      tmpMemAllocated = 0;
    }
  } else if (tmpMemAllocated) {
    return true;
  }
  // Reached on first use and after growing. It asks for maxTempSize rather than n, so a first
  // request of 960 x 540 words already gets the full 1280 x 720 and later ones up to that size
  // need no new buffer.
  tMem = scalingOSAlloc(maxTempSize, "tmpPixMap.baseAddr");
  if (tMem == nullptr) {
    LogPrint("HVScaling: OS Alloc failed for size %d\n", static_cast<int>(maxTempSize));
    return false;
  }
  tmpMemAllocated = 1;
  return true;
}

// Across into an intermediate of the destination's width and the source's
// height, then down into the destination. W x H is the intermediate area the
// vertical pass reads; it never exceeds what the horizontal pass wrote.
uint32_t TwoPass(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef, const QV_RECT* dstRef,
                 const QV_RECT& s, const QV_RECT& d, bool ycbcr, uint32_t di, int32_t W,
                 int32_t H) {
  QVPixMap tmp{};
  // The intermediate is sized from the whole pixmaps, not the portions. For other than YCbCr it is
  // RGB32, so an INDEX8 palette is used up in the first pass and the second blends colours.
  const uint32_t n = ycbcr ? UpdateNewOSMemPixMap(&tmp, YCbCr, dst->w, src->h)
                           : UpdateNewOSMemPixMapRGB32(&tmp, dst->w, src->h);
  if (!IntermediateBuffer(n)) return SOFT_SCALING_FAILED;
  // Set only after IntermediateBuffer, which may have replaced the buffer.
  tmp.baseAddr = tMem;
  if (!ycbcr) RequireRGB32Destination(di, "RGB12 is not supported");
  // Destination width and source height: each pass then changes one axis only, as the asserts in
  // HorizontalScaling and VerticalScaling demand.
  const QV_RECT iref{0, 0, dstRef->w, srcRef->h};
  QV_RECT ip;
  // Carries the destination portion back to the intermediate scale to learn how many lines the
  // second pass needs. Only the height is kept from this; the picture is placed at the corner of
  // the intermediate with the destination's width.
  FindDstPortionRect(dstRef, &iref, &d, &ip);
  ip.x = 0;
  ip.y = 0;
  ip.w = d.w;
  QVIntersectRect(QVPixMapRect(&tmp), &ip, &ip);
  // The first pass makes as many lines as the second will read, starting at s.y. The intersection
  // stops this at the source's last row.
  QV_RECT hs{s.x, s.y, s.w, ip.h};
  QVIntersectRect(QVPixMapRect(src), &hs, &hs);
  const uint32_t r = HorizontalScaling(src, &tmp, srcRef, &iref, &hs, &ip);
  if (r != 0) return r;
  // The buffer is reused, so rows or columns beyond what this call filled could hold an earlier
  // picture. The smaller sizes keep the second pass out of them.
  const QV_RECT vs{0, 0, std::min(W, ip.w), std::min(H, hs.h)};
  return VerticalScaling(&tmp, dst, &iref, dstRef, &vs, &d);
}

struct HVKernel {
  // Scale cases as GetScaleCase returns them. A null index8 means the pair has a kernel for YCbCr
  // only, and its blocks are then not used.
  int32_t hcase, vcase;
  ScalingKernel ycbcr;
  Blocks ycbcrBlocks;
  ScalingKernel index8;
  Blocks index8Blocks;
};

// The blocks repeat the two ratios: in the first row 4 to 3 across is case 4 and 3 to 2 down is
// case 3. Where both kernels exist, the YCbCr block is twice as wide as the INDEX8 one, because of
// the pixel pairs. A new row must keep cases and blocks in step.
const HVKernel kHVKernels[] = {
    {4, 3, H4to3V3to2_YCbCr_YCbCr, {8, 3, 6, 2}, H4to3V3to2_INDEX8_RGB32_Clut64, {4, 3, 3, 2}},
    {3, 7, H3to2V3to4_YCbCr_YCbCr, {6, 3, 4, 4}, H3to2V3to4_INDEX8_RGB32_Clut64, {3, 3, 2, 4}},
    {7, 6, H3to4V8to9_YCbCr_YCbCr, {6, 8, 8, 9}, H3to4V8to9_INDEX8_RGB32_Clut64, {3, 8, 4, 9}},
    {5, 8, H9to8V2to3_YCbCr_YCbCr, {18, 2, 16, 3}, H9to8V2to3_INDEX8_RGB32_Clut64, {9, 2, 8, 3}},
    {3, 8, H3to2_V2to3_YCbCr_YCbCr, {6, 2, 4, 3}, H3to2V2to3_INDEX8_RGB32_Clut64, {3, 2, 2, 3}},
    {4, 5, H4to3V9to8_YCbCr_YCbCr, {8, 9, 6, 8}, H4to3V9to8_INDEX8_RGB32_Clut64, {4, 9, 3, 8}},
    {11, 12, H8to3V3to1_YCbCr_YCbCr, {16, 3, 6, 1}, nullptr, {}},
    {1, 1, H2to1V2to1_YCbCr_YCbCr, {4, 2, 2, 1}, nullptr, {}},
    {11, 13, H8to3V9to4_YCbCr_YCbCr, {16, 9, 6, 4}, nullptr, {}},
    {12, 3, H3to1V3to2_YCbCr_YCbCr, {6, 3, 2, 2}, nullptr, {}},
};

const HVKernel* FindHVKernel(int32_t hcase, int32_t vcase) {
  // No row has case 0, so an axis with an unlisted ratio finds nothing and HVScaling goes through
  // TwoPass.
  for (const HVKernel& k : kHVKernels)
    if (k.hcase == hcase && k.vcase == vcase) return &k;
  return nullptr;
}

float Ratio(int32_t dst, int32_t src) { return static_cast<float>(dst) / static_cast<float>(src); }

}  // namespace

extern "C" {

int32_t GetScaleCase(float ratio) {
  const double r = ratio;
  // Returns the case number from 1 to 13, or 0 when the ratio lies in no range; 0 leads to the
  // generic samplers.
  for (int c = 0; c < 13; ++c)
    if (r >= kCaseRanges[c].low && r <= kCaseRanges[c].high) return c + 1;
  return 0;
}

// The product rounded to the nearest integer, halves up: 2/3 x 1024 = 682.67 has a fraction above
// 0.5 and gives 683, while 4/9 x 1024 = 455.11 gives 455. This holds for products of 0 or more; a
// negative one is only truncated.
int32_t FloatToIntFactor(float a, float b) {
  const float p = a * b;
  const int32_t n = static_cast<int32_t>(p);
  return static_cast<double>(p - static_cast<float>(n)) >= 0.5 ? n + 1 : n;
}

// Expects codes already masked by Code. If only the destination is unknown, *srcIndex has been
// written and *dstIndex has not, so use neither after a failure.
uint32_t FindFormatIndex(uint32_t srcFmt, uint32_t dstFmt, uint32_t* srcIndex, uint32_t* dstIndex) {
  switch (srcFmt) {
    case INDEX8: *srcIndex = kScaleSrcINDEX8; break;
    case RGB32: *srcIndex = kScaleSrcRGB32; break;
    case YCbCr: *srcIndex = kScaleSrcYCbCr; break;
    default:
      LogPrint("FindFormatIndex: unknown source format\n");
      return SOFT_SCALING_FAILED;
  }
  switch (dstFmt) {
    case RGB32: *dstIndex = kScaleDstRGB32; break;
    case RGB12: *dstIndex = kScaleDstRGB12; break;
    case YCbCr: *dstIndex = kScaleDstYCbCr; break;
    default:
      LogPrint("FindFormatIndex: unknown destination format\n");
      return SOFT_SCALING_FAILED;
  }
  return 0;
}

// Splits a run into samples before the first block boundary, whole blocks and a rest. Block size
// 4, start 5, count 10: lead 3, one block, rest 3. The lead is the distance to the boundary and is
// not cut to count: start 5, count 2 still gives lead 3, with no blocks and no rest. blockSize
// must not be 0; null outputs are skipped.
uint32_t FindBlocksAndLeftOverPixels(uint32_t blockSize, uint32_t start, uint32_t count,
                                     uint32_t* lead, uint32_t* blocks, uint32_t* rest) {
  const uint32_t rem = start % blockSize;
  const uint32_t l = rem == 0 ? 0 : blockSize - rem;
  const uint32_t n = count < l ? 0 : count - l;
  uint32_t b = 0, r = 0;
  if (n != 0) {
    b = n / blockSize;
    r = count - (b * blockSize + l);
  }
  if (lead) *lead = l;
  if (blocks) *blocks = b;
  if (rest) *rest = r;
  return b;
}

// Splits a run of pixels into a leading half pair, whole pairs and a trailing half pair. x = 3,
// count = 6 gives 1 + 2 x 2 + 1; x = 3, count = 5 ends on a pair boundary, so endsOdd is 0. count
// must be at least 1, as with 0 and an odd x the unsigned subtraction would wrap.
uint32_t FindFlagsEndDsti(uint32_t x, uint32_t count, uint8_t* startsOdd, uint8_t* endsOdd,
                          uint32_t* pairs) {
  const uint8_t so = x & 1;
  const uint8_t eo = (x & 1) != (count & 1);
  const uint32_t p = (count - so - eo) >> 1;
  if (startsOdd) *startsOdd = so;
  if (endsOdd) *endsOdd = eo;
  if (pairs) *pairs = p;
  return p;
}

uint32_t UpdateNewOSMemPixMap(QVPixMap* pixMap, uint32_t fmt, int32_t w, int32_t h) {
  pixMap->x = 0;
  pixMap->y = 0;
  pixMap->w = w;
  pixMap->h = h;
  pixMap->fmt = static_cast<uint8_t>(fmt);
  // Needs size and format set above, and must run before the pitch is read below, since nothing
  // else here sets it. The return value is the byte size; baseAddr is left to the caller.
  QVGDLEBufferSize(pixMap);
  pixMap->clut = nullptr;
  return pixMap->pitch * static_cast<uint32_t>(h) * 4;
}

uint32_t UpdateNewOSMemPixMapRGB32(QVPixMap* pixMap, int32_t w, int32_t h) {
  pixMap->x = 0;
  pixMap->y = 0;
  pixMap->w = w;
  pixMap->h = h;
  pixMap->fmt = RGB32;
  pixMap->psize = 32;
  // Rows are rounded up to 64 bytes and the result is in words: a width of 100 is 400 bytes, which
  // takes 7 units of 64, so the pitch is 112 words.
  pixMap->pitch = (static_cast<uint32_t>(w) * 4 + 63) / 64 * 16;
  pixMap->clut = nullptr;
  return pixMap->pitch * static_cast<uint32_t>(h) * 4;
}

void* scalingOSAlloc(uint32_t size, const char* /*tag*/) {
  // Allocates 64 bytes more than asked and returns null on failure, which the caller has to test.
  return std::malloc(static_cast<size_t>(size) + 64);
}

void scalingOSFree(void** address, const char* /*tag*/) { OS_Free(address); }

void PrintVal32(const uint32_t* values, uint32_t count, uint32_t perRow) {
  if (count == 0) {
    LogPrint("\n");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // perRow must not be 0. The index labels below follow every eighth value of the whole array
    // and do not restart with a row.
    if (i % perRow == 0) LogPrint("\n\n\t\trow %d\n\t\t-------\n", static_cast<int>(i / perRow));
    if (i % 8 == 0) LogPrint("\n%d :", static_cast<int>(i));
    LogPrint("%x ", values[i]);
  }
  LogPrint("\n");
}

}  // extern "C"

void DbgPrintRect(const char* name, const QV_RECT* rect) {
  LogPrint("(%s): x(%d), y(%d), w(%d), h(%d)\n", name, rect->x, rect->y, rect->w, rect->h);
}

void DbgPrintPixMap(const char* name, const QVPixMap* pixMap) {
  LogPrint("(%s): x(%d), y(%d), w(%d), h(%d), pitch(%d), fmt(%d)\n", name, pixMap->x, pixMap->y,
           pixMap->w, pixMap->h, static_cast<int>(pixMap->pitch), pixMap->fmt);
  // One past the last row: the pitch is in words, so rows times pitch times 4 bytes.
  const uintptr_t end = reinterpret_cast<uintptr_t>(pixMap->baseAddr) +
                        uintptr_t{pixMap->pitch} * static_cast<uint32_t>(pixMap->h) * 4;
  LogPrint("    psize(%d), baseAddr(%p), clut(%p), endAddr(0x%x)\n\n", pixMap->psize,
           pixMap->baseAddr, static_cast<void*>(pixMap->clut), static_cast<unsigned>(end));
}

extern "C" {

uint32_t HorizontalScaling(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef,
                           const QV_RECT* dstRef, const QV_RECT* srcPortion,
                           const QV_RECT* dstPortion) {
  SCALE_ASSERT(srcRef->h == dstRef->h, "HorizontalScaling: pixmap heights must be same");
  // Taken from the reference rectangles, so clipping a portion changes neither the ratio nor the
  // choice of kernel.
  const float ratio = Ratio(dstRef->w, srcRef->w);
  const int32_t scaleCase = GetScaleCase(ratio);
  uint32_t si, di;
  if (FindFormatIndex(Code(src), Code(dst), &si, &di) != 0) return SOFT_SCALING_FAILED;
  QV_RECT s = *srcPortion, d = *dstPortion;
  if (si == kScaleSrcYCbCr && di == kScaleDstYCbCr) {
    // 4 to 3 is the only width ratio with a YCbCr kernel here; the other ratios go through
    // YCbCrLines.
    if (scaleCase == 4) {
      const Blocks b{8, 1, 6, 1};
      return RunKernel(H4to3_YCbCr_YCbCr, src, dst, AlignBoth(src, dst, s, d, b), b, true);
    }
    return YCbCrLines(src, dst, srcRef, dstRef, s, d, ratio);
  }
  if (scaleCase != 0) {
    RequireGenericSource(si);
    RequireRGB32Destination(di, "RGB12 not supported");
    if (scaleCase == 4) {
      const Blocks b{4, 1, 3, 1};
      const AlignedPair a = AlignBoth(src, dst, s, d, b);
      if (si == kScaleSrcINDEX8) return RunKernel(H4to3_INDEX8_RGB32_Clut64, src, dst, a, b, false);
      // RGB32 has no kernel for this ratio but uses the same whole-block portions as INDEX8, then
      // continues in the generic path.
      s = a.src;
      d = a.dst;
    }
  }
  return GenericLines(src, dst, srcRef, dstRef, s, d, si, di, ratio);
}

uint32_t VerticalScaling(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef,
                         const QV_RECT* dstRef, const QV_RECT* srcPortion,
                         const QV_RECT* dstPortion) {
  SCALE_ASSERT(srcRef->w == dstRef->w, "VerticalScaling: pixmap widths must be same");
  const float ratio = Ratio(dstRef->h, srcRef->h);
  const int32_t scaleCase = GetScaleCase(ratio);
  uint32_t si, di;
  if (FindFormatIndex(Code(src), Code(dst), &si, &di) != 0) return SOFT_SCALING_FAILED;
  QV_RECT s = *srcPortion, d = *dstPortion;
  if (si == kScaleSrcYCbCr && di == kScaleDstYCbCr) {
    // Two pixels wide means one word per block, as a column kernel cannot split a pixel pair.
    if (scaleCase == 6) {
      const Blocks b{2, 8, 2, 9};
      return RunKernel(V8to9_YCbCr_YCbCr, src, dst, AlignBoth(src, dst, s, d, b), b, true);
    }
    if (scaleCase == 4) {
      const Blocks b{2, 4, 2, 3};
      return RunKernel(V4to3_YCbCr_YCbCr, src, dst, AlignBoth(src, dst, s, d, b), b, true);
    }
    return YCbCrColumns(src, dst, srcRef, dstRef, s, d, ratio);
  }
  if (scaleCase != 0) {
    RequireGenericSource(si);
    SCALE_ASSERT(di != kScaleDstRGB12, "RGB12 is not supported");
    if (di == kScaleDstRGB32 && (scaleCase == 4 || scaleCase == 6)) {
      // One pixel wide, because INDEX8 and RGB32 pixels stand alone. As across, INDEX8 runs the
      // kernel while RGB32 takes only the aligned portions along to GenericColumns.
      const Blocks b = scaleCase == 4 ? Blocks{1, 4, 1, 3} : Blocks{1, 8, 1, 9};
      const AlignedPair a = AlignBoth(src, dst, s, d, b);
      if (si == kScaleSrcINDEX8) {
        return RunKernel(scaleCase == 4 ? V4to3_INDEX8_RGB32_Clut64 : V8to9_INDEX8_RGB32_Clut64,
                         src, dst, a, b, false);
      }
      s = a.src;
      d = a.dst;
    }
  }
  return GenericColumns(src, dst, srcRef, dstRef, s, d, si, di, ratio);
}

uint32_t HVScaling(QVPixMap* src, QVPixMap* dst, const QV_RECT* srcRef, const QV_RECT* dstRef,
                   const QV_RECT* srcPortion, const QV_RECT* dstPortion) {
  SCALE_ASSERT(srcRef->w != dstRef->w && srcRef->h != dstRef->h,
               "HVScaling: pixmap widths/heights must be different");
  const int32_t hcase = GetScaleCase(Ratio(dstRef->w, srcRef->w));
  const int32_t vcase = GetScaleCase(Ratio(dstRef->h, srcRef->h));
  uint32_t si, di;
  if (FindFormatIndex(Code(src), Code(dst), &si, &di) != 0) return SOFT_SCALING_FAILED;
  const QV_RECT s = *srcPortion, d = *dstPortion;
  const HVKernel* k = FindHVKernel(hcase, vcase);
  if (si == kScaleSrcYCbCr && di == kScaleDstYCbCr) {
    // One kernel does both axes at once, without the intermediate buffer; pairs not in the table
    // need the two passes.
    if (k != nullptr)
      return RunKernel(k->ycbcr, src, dst, AlignBoth(src, dst, s, d, k->ycbcrBlocks),
                       k->ycbcrBlocks, true);
    return TwoPass(src, dst, srcRef, dstRef, s, d, true, di, d.w, s.h);
  }
  if (k != nullptr && k->index8 != nullptr) {
    const AlignedPair a = AlignBoth(src, dst, s, d, k->index8Blocks);
    RequireRGB32Destination(di, "RGB12 is not supported");
    if (si == kScaleSrcINDEX8) return RunKernel(k->index8, src, dst, a, k->index8Blocks, false);
    // RGB32 keeps its unaligned portions, but the area read by the second pass is limited to the
    // whole blocks the INDEX8 kernel would have covered.
    return TwoPass(src, dst, srcRef, dstRef, s, d, false, di, a.dst.w, a.src.h);
  }
  return TwoPass(src, dst, srcRef, dstRef, s, d, false, di, d.w, s.h);
}

uint32_t ARIBSoftScaling(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRefRect,
                         const QV_RECT* dstRefRect, const QV_RECT* srcPortionRect,
                         QV_RECT* dstPortionRect) {
  SCALE_ASSERT(srcPixMap != nullptr, "ARIBSoftScaling: source pixmap is NULL");
  SCALE_ASSERT(dstPixMap != nullptr, "ARIBSoftScaling: destination pixmap is NULL");
  SCALE_ASSERT(srcRefRect != nullptr, "ARIBSoftScaling: source rectangle is NULL");
  SCALE_ASSERT(dstRefRect != nullptr, "ARIBSoftScaling: destination rectangle is NULL");
  SCALE_ASSERT(srcPortionRect != nullptr, "ARIBSoftScaling: source portion rectangle is NULL");
  SCALE_ASSERT(dstPortionRect != nullptr,
               "ARIBSoftScaling: destination portion rectangle is NULL");
  if (ShowSoftScale != 0) {
    LogPrint("ARIBSoftScaling SRC[%s] Ref[%d,%d,%d,%d] Portion[%d,%d,%d,%d] ->\n",
             ShortFormatName(Code(srcPixMap)), srcRefRect->x, srcRefRect->y, srcRefRect->w,
             srcRefRect->h, srcPortionRect->x, srcPortionRect->y, srcPortionRect->w,
             srcPortionRect->h);
    LogPrint("DST[%s]  Ref[%d,%d,%d,%d]", ShortFormatName(Code(dstPixMap)), dstRefRect->x,
             dstRefRect->y, dstRefRect->w, dstRefRect->h);
  }
  // AYCbCr pixels are four 8-bit channels like RGB32: scale them as such.
  const uint8_t srcFmt = srcPixMap->fmt, dstFmt = dstPixMap->fmt;
  const bool srcAY = Code(srcPixMap) == AYCbCr, dstAY = Code(dstPixMap) == AYCbCr;
  // This changes the caller's pixmap for the length of the call. Every path below must reach
  // restore(), so set result and fall through rather than returning early.
  if (srcAY) srcPixMap->fmt = RGB32;
  if (dstAY) dstPixMap->fmt = RGB32;
  auto restore = [&] {
    if (srcAY) srcPixMap->fmt = srcFmt;
    if (dstAY) dstPixMap->fmt = dstFmt;
  };
  const uint32_t sc = Code(srcPixMap), dc = Code(dstPixMap);
  SCALE_ASSERT(sc == INDEX8 || sc == RGB32 || sc == YCbCr,
               "ARIBSoftScaling: source pixmap format must be INDEX8 or RGB32 or YCbCr");
  SCALE_ASSERT(dc == RGB32 || dc == RGB12 || dc == YCbCr,
               "ARIBSoftScaling: destination pixmap format must be RGB32 or RGB12 or YCbCr");
  QV_RECT s;
  // Only source pixels inside the pixmap count, and the destination portion is derived from this
  // clipped rectangle.
  QVIntersectRect(QVPixMapRect(srcPixMap), srcPortionRect, &s);
  SCALE_ASSERT(s.w >= 1, "ARIBSoftScaling: Bad source width");
  SCALE_ASSERT(s.h >= 1, "ARIBSoftScaling: Bad source height");
  // An output for the caller: where the source portion lands before clipping to the destination
  // pixmap. Drawing uses the clipped copy d instead.
  FindDstPortionRect(srcRefRect, dstRefRect, &s, dstPortionRect);
  QV_RECT d;
  QVIntersectRect(QVPixMapRect(dstPixMap), dstPortionRect, &d);
  SCALE_ASSERT(d.w >= 1, "ARIBSoftScaling: Bad destination width");
  SCALE_ASSERT(d.h >= 1, "ARIBSoftScaling: Bad destination height");

  uint32_t result;
  // The reference sizes choose the path, not the portions: same size copies, one differing axis
  // takes a single pass, two take HVScaling. This also meets the size asserts of those functions.
  const bool sameW = srcRefRect->w == dstRefRect->w, sameH = srcRefRect->h == dstRefRect->h;
  if (sameW && sameH) {
    uint32_t si, di;
    if (FindFormatIndex(sc, dc, &si, &di) != 0) {
      result = SOFT_SCALING_FAILED;
    } else if (CopyPixelsFn copy = DifferentFormatCopyPixelsFunctionTable[si][di]) {
      result = copy(srcPixMap, dstPixMap, &s, &d);
    } else {
      LogPrint("ARIBSoftScaling: no same-size copy from %s to %s\n", ShortFormatName(sc),
               ShortFormatName(dc));
      result = SOFT_SCALING_FAILED;
    }
  } else if (sameH) {
    result = HorizontalScaling(srcPixMap, dstPixMap, srcRefRect, dstRefRect, &s, &d);
  } else if (sameW) {
    result = VerticalScaling(srcPixMap, dstPixMap, srcRefRect, dstRefRect, &s, &d);
  } else {
    result = HVScaling(srcPixMap, dstPixMap, srcRefRect, dstRefRect, &s, &d);
  }
  if (ShowSoftScale != 0)
    LogPrint("...[%d %d %d %d]\n", dstPortionRect->x, dstPortionRect->y, dstPortionRect->w,
             dstPortionRect->h);
  restore();
  return result;
}

}  // extern "C"
