// The YCbCr kernels are driven by tables of phases per axis and a rounding
// form per destination row.
#include "QVScaleYCbCr.h"

#include "QVScaleYCbCrSimd.h"

namespace {

// One output of a group: taps on inputs first .. first + n - 1.
struct Phase {
  // Input positions are relative to the block, and the same tables serve words or luma samples
  // across and rows down.
  uint8_t first, n;
  uint8_t w[4];
  constexpr uint32_t Total() const {
    uint32_t t = 0;
    for (int i = 0; i < n; ++i) t += w[i];
    return t;
  }
};

// Weights are the overlaps of inputs with an output, scaled to integers. In 3 to 2 an output spans
// 1.5 inputs, so 1 and 0.5 become 2 and 1.
constexpr Phase kCopy[] = {{0, 1, {1}}};
constexpr Phase k2to1[] = {{0, 2, {1, 1}}};
constexpr Phase k3to1[] = {{0, 3, {1, 1, 1}}};
constexpr Phase k3to2[] = {{0, 2, {2, 1}}, {1, 2, {1, 2}}};
// The middle output as 2 + 2 so that the twelfths form sees a total of 12.
constexpr Phase k4to3[] = {{0, 2, {3, 1}}, {1, 2, {2, 2}}, {2, 2, {1, 3}}};
// An output spans 8/3 inputs, counted in thirds: the first takes 3 + 3 + 2, the second starts with
// the third left over from input 2, and each totals 8.
constexpr Phase k8to3[] = {{0, 3, {3, 3, 2}}, {2, 4, {1, 3, 3, 1}}, {5, 3, {2, 3, 3}}};
constexpr Phase k9to8[] = {{0, 2, {8, 1}}, {1, 2, {7, 2}}, {2, 2, {6, 3}}, {3, 2, {5, 4}},
                           {4, 2, {4, 5}}, {5, 2, {3, 6}}, {6, 2, {2, 7}}, {7, 2, {1, 8}}};
constexpr Phase k9to4[] = {{0, 3, {4, 4, 1}}, {2, 3, {3, 4, 2}}, {4, 3, {2, 4, 3}}, {6, 3, {1, 4, 4}}};
// An output lying wholly inside one input is reduced to weight 1, which marks it as a copy for
// Rounded.
constexpr Phase k2to3[] = {{0, 1, {1}}, {0, 2, {1, 1}}, {1, 1, {1}}};
constexpr Phase k3to4[] = {{0, 1, {1}}, {0, 2, {1, 2}}, {1, 2, {2, 1}}, {2, 1, {1}}};
constexpr Phase k8to9[] = {{0, 1, {1}},    {0, 2, {1, 7}}, {1, 2, {2, 6}}, {2, 2, {3, 5}},
                           {3, 2, {4, 4}}, {4, 2, {5, 3}}, {5, 2, {6, 2}}, {6, 2, {7, 1}},
                           {7, 1, {1}}};

// kEdgeRow is not a formula of its own: Run turns it into one of the others, or a two-step chroma
// blend, before Rounded is called.
enum class Round : uint8_t { kHalfUp, kThirds, kTenBitThirds, kNinths, kTwelfths, kEdgeRow };

// Only the first w entries of rows are read; the ones an initializer leaves out become kHalfUp.
struct KernelDef {
  uint8_t n, m;  // words across: source, destination
  uint8_t v, w;  // rows: source, destination
  const Phase* across;
  const Phase* down;
  Round rows[9];
};

// The forms differ in ties and small remainders, so they are not interchangeable: for a sum of 1
// over 3, kThirds gives 1 but kTenBitThirds and half-up give 0. The divisors 3, 9 and 12 are built
// in, so a form must be paired with its own total.
constexpr uint32_t Rounded(uint32_t x, uint32_t total, Round form) {
  // Checked first, so that a copied sample comes through unchanged whatever form its row names.
  if (total == 1) return x;
  switch (form) {
    case Round::kThirds: return (x + 2) / 3;
    case Round::kTenBitThirds: return (341 * x + 512) >> 10;
    case Round::kNinths: return (x + 5) / 9;
    // Divides by 12 in two steps, by 4 and then by 85/256: the full-scale sum 3060 gives 767, then
    // 65280 >> 8 = 255, while a sum of 2 already rounds up to 1.
    case Round::kTwelfths: return (85 * ((x + 10) / 4) + 85) >> 8;
    default: return (2 * x + total) / (2 * total);
  }
}

// One kernel, instantiated per member so that every phase, weight, total
// and rounding form is a constant and the loops unroll into straight-line
// code. The weighted sum of a sample is formed across first (per source
// row), then down; being exact integers, the sums are those of the 2-D
// area weights.
template <const KernelDef& K>
uint32_t Run(ScalingJob* job) {
  // K holds constants, which lets these size the local arrays. Pitches below count 32-bit words.
  constexpr int n = K.n, m = K.m, V = K.v, W = K.w;
  const auto* srcRow = static_cast<const uint32_t*>(job->srcAddr);
  uint32_t* dstRow = job->dstAddr;
  const size_t srcPitch = job->srcPitch, dstPitch = job->dstPitch;
  for (uint32_t by = 0; by < job->vBlocks; ++by) {
    const uint32_t* src = srcRow;
    uint32_t* dst = dstRow;
    for (uint32_t bx = 0; bx < job->hBlocks; ++bx) {
      // Across sums per source row: luma per destination sample (group A
      // then group B), chroma per destination word; raw chroma for the
      // two-step edge form.
      uint32_t ly[V][2 * m], lb[V][m], lr[V][m], rawB[V][n], rawR[V][n];
#pragma GCC unroll 16
      for (int r = 0; r < V; ++r) {
        const uint32_t* line = src + static_cast<size_t>(r) * srcPitch;
        uint32_t y[2 * n];
#pragma GCC unroll 16
        // A word holds Cb, Y0, Cr, Y1 from the top byte down, so n words give 2n luma samples but
        // only n of each chroma.
        for (int i = 0; i < n; ++i) {
          const uint32_t word = line[i];
          rawB[r][i] = word >> 24;
          y[2 * i] = (word >> 16) & 0xFF;
          rawR[r][i] = (word >> 8) & 0xFF;
          y[2 * i + 1] = word & 0xFF;
        }
#pragma GCC unroll 16
        // The same phase is applied twice to luma, to samples 0 to n - 1 and again to n to 2n - 1,
        // and once to chroma. That turns 2n luma samples into 2m and n chroma samples into m.
        for (int j = 0; j < m; ++j) {
          const Phase& p = K.across[j];
          uint32_t a = 0, b = 0, c = 0, d = 0;
#pragma GCC unroll 4
          for (int t = 0; t < p.n; ++t) {
            a += p.w[t] * y[p.first + t];
            b += p.w[t] * y[n + p.first + t];
            c += p.w[t] * rawB[r][p.first + t];
            d += p.w[t] * rawR[r][p.first + t];
          }
          ly[r][j] = a;
          ly[r][m + j] = b;
          lb[r][j] = c;
          lr[r][j] = d;
        }
      }
#pragma GCC unroll 16
      // Rounding happens only here, once both axes are summed, so the across sums must stay
      // unrounded.
      for (int row = 0; row < W; ++row) {
        const Phase& down = K.down[row];
        const Round form = K.rows[row];
        // The helpers are inlined by force: called, they would take their
        // phases and forms as variables, sample by sample.
        auto sum = [&](const auto& rows, int s) __attribute__((always_inline)) {
          uint32_t x = 0;
#pragma GCC unroll 4
          for (int t = 0; t < down.n; ++t) x += down.w[t] * rows[down.first + t][s];
          return x;
        };
        auto luma = [&](int s) __attribute__((always_inline)) {
          // s runs over all 2m luma outputs of the block; the group picks the half and j the phase
          // within it.
          const int group = s / m, j = s % m;
          const Phase& across = K.across[j];
          // The weight of a 2-D sample is the product of both axis totals, for example 4 * 3 = 12
          // when 4 to 3 meets 3 to 2.
          const uint32_t total = down.Total() * across.Total();
          Round f = form;
          // An edge row copies a single source row, so the total is 1 or 3 and only thirds need a
          // choice. One sample, the second of the first group in the top row, rounds by the
          // ten-bit form.
          if (form == Round::kEdgeRow) {
            if (across.n == 1)
              f = Round::kHalfUp;
            else
              f = row == 0 && group == 0 && j == 1 ? Round::kTenBitThirds : Round::kThirds;
          }
          return Rounded(sum(ly, s), total, f);
        };
        auto chroma = [&](const auto& across_sums, const auto& raw, int j) __attribute__((always_inline)) {
          const Phase& across = K.across[j];
          const uint32_t total = down.Total() * across.Total();
          if (form != Round::kEdgeRow) return Rounded(sum(across_sums, j), total, form);
          if (across.n == 1) return Rounded(sum(across_sums, j), total, Round::kHalfUp);
          // An edge row has one tap down, so the raw chroma of that row can be used without a
          // weight.
          const uint32_t* c = raw[down.first];
          // The 1 : 2 blend is made in two rounded steps: a 2 : 1 mix of c0 and c1, then its mean
          // with c1. For c0 4 and c1 0 that is 10 / 3 = 3, then (3 + 0 + 1) / 2 = 2. The other
          // branch mirrors it with c2, so this fits only three inputs across.
          const uint32_t t = j == 1 ? (2 * c[0] + c[1] + 2) / 3 : (c[1] + 2 * c[2] + 2) / 3;
          return (t + c[1] + 1) / 2;
        };
        uint32_t* out = dst + static_cast<size_t>(row) * dstPitch;
#pragma GCC unroll 16
        for (int j = 0; j < m; ++j)
          out[j] = chroma(lb, rawB, j) << 24 | luma(2 * j) << 16 | chroma(lr, rawR, j) << 8 |
                   luma(2 * j + 1);
      }
      src += n;
      dst += m;
    }
    srcRow += static_cast<size_t>(V) * srcPitch;
    dstRow += static_cast<size_t>(W) * dstPitch;
  }
  return 0;
}

// Shortens the row lists below; each list must name a form that suits the total of its row.
constexpr Round H = Round::kHalfUp;

// The first and last of the nine rows copy one source row, the seven between blend two.
constexpr KernelDef kH3to4V8to9{3, 4, 8, 9, k3to4, k8to9,
                                {Round::kEdgeRow, H, H, H, H, H, H, H, Round::kEdgeRow}};
constexpr KernelDef kH9to8V2to3{9, 8, 2, 3, k9to8, k2to3, {H, H, H}};
constexpr KernelDef kH8to3V3to1{8, 3, 3, 1, k8to3, k3to1, {H}};
constexpr KernelDef kV4to3{1, 1, 4, 3, kCopy, k4to3, {H, H, H}};
constexpr KernelDef kH3to1V3to2{3, 1, 3, 2, k3to1, k3to2, {Round::kNinths, Round::kNinths}};
constexpr KernelDef kH2to1V2to1{2, 1, 2, 1, k2to1, k2to1, {H}};
constexpr KernelDef kH8to3V9to4{8, 3, 9, 4, k8to3, k9to4, {H, H, H, H}};
constexpr KernelDef kH4to3{4, 3, 1, 1, k4to3, kCopy, {H}};
// The outer rows have a total of 3 across and 1 down; the middle row doubles it to 6, which
// kThirds could not divide.
constexpr KernelDef kH3to2V2to3{3, 2, 2, 3, k3to2, k2to3, {Round::kThirds, H, Round::kThirds}};
constexpr KernelDef kV8to9{1, 1, 8, 9, kCopy, k8to9, {H, H, H, H, H, H, H, H, H}};
// The outer rows copy a source row and total 3, the inner ones total 3 * 3 = 9.
constexpr KernelDef kH3to2V3to4{3, 2, 3, 4, k3to2, k3to4,
                                {Round::kTenBitThirds, Round::kNinths, Round::kNinths,
                                 Round::kTenBitThirds}};
// Every sample totals 12 here, which relies on the unreduced 2 + 2 phase of k4to3.
constexpr KernelDef kH4to3V3to2{4, 3, 3, 2, k4to3, k3to2,
                                {Round::kTwelfths, Round::kTwelfths}};
constexpr KernelDef kH4to3V9to8{4, 3, 9, 8, k4to3, k9to8, {H, H, H, H, H, H, H, H}};

}  // namespace

extern "C" {

uint32_t H3to4V8to9_YCbCr_YCbCr(ScalingJob* job) { return Run<kH3to4V8to9>(job); }
uint32_t H9to8V2to3_YCbCr_YCbCr(ScalingJob* job) { return Run<kH9to8V2to3>(job); }
uint32_t H8to3V3to1_YCbCr_YCbCr(ScalingJob* job) { return Run<kH8to3V3to1>(job); }
uint32_t V4to3_YCbCr_YCbCr(ScalingJob* job) {
#if HALYARD_SCALE_SIMD
  // Whole runs of four words by vector, the rest of each block row after.
  const uint32_t whole = job->hBlocks / 4 * 4;
  const auto* src = static_cast<const uint32_t*>(job->srcAddr);
  // Each block row consumes four source rows and yields three, hence the factors 4 and 3 on the
  // pitches.
  for (uint32_t by = 0; by < job->vBlocks; ++by) {
    const size_t sp = job->srcPitch, dp = job->dstPitch;
    const uint32_t* s = src + 4 * by * sp;
    uint32_t* d = job->dstAddr + 3 * by * dp;
    const uint32_t* const rows[4] = {s, s + sp, s + 2 * sp, s + 3 * sp};
    uint32_t* const out[3] = {d, d + dp, d + 2 * dp};
    halyard::scaling::V4to3Rows(rows, out, whole);
  }
  // Works on a copy so the caller's job stays as it was. With 10 blocks the vectors take 8 and Run
  // the last 2 of every block row; with none left over, Run's inner loop does nothing.
  ScalingJob rest = *job;
  rest.srcAddr = src + whole;
  rest.dstAddr = job->dstAddr + whole;
  rest.hBlocks = job->hBlocks - whole;
  return Run<kV4to3>(&rest);
#else
  return Run<kV4to3>(job);
#endif
}
uint32_t H3to1V3to2_YCbCr_YCbCr(ScalingJob* job) { return Run<kH3to1V3to2>(job); }
uint32_t H2to1V2to1_YCbCr_YCbCr(ScalingJob* job) { return Run<kH2to1V2to1>(job); }
uint32_t H8to3V9to4_YCbCr_YCbCr(ScalingJob* job) { return Run<kH8to3V9to4>(job); }
uint32_t H4to3_YCbCr_YCbCr(ScalingJob* job) {
#if HALYARD_SCALE_SIMD
  // Support is tested at run time; without it control falls through to the scalar kernel at the
  // end.
  if (halyard::scaling::HaveSsse3()) {
    // Whole runs of four blocks by vector, the rest of each row after.
    const uint32_t whole = job->hBlocks / 4 * 4;
    const auto* src = static_cast<const uint32_t*>(job->srcAddr);
    // Blocks are one row high, so vBlocks is the number of rows.
    for (uint32_t row = 0; row < job->vBlocks; ++row)
      halyard::scaling::H4to3Row(src + size_t{row} * job->srcPitch, job->dstAddr + size_t{row} * job->dstPitch, whole);
    ScalingJob rest = *job;
    // whole counts blocks, not words: 8 blocks are 32 source words and 24 destination words.
    rest.srcAddr = src + size_t{4} * whole;
    rest.dstAddr = job->dstAddr + size_t{3} * whole;
    rest.hBlocks = job->hBlocks - whole;
    return Run<kH4to3>(&rest);
  }
#endif
  return Run<kH4to3>(job);
}
uint32_t H3to2_V2to3_YCbCr_YCbCr(ScalingJob* job) { return Run<kH3to2V2to3>(job); }
uint32_t V8to9_YCbCr_YCbCr(ScalingJob* job) { return Run<kV8to9>(job); }
uint32_t H3to2V3to4_YCbCr_YCbCr(ScalingJob* job) { return Run<kH3to2V3to4>(job); }
uint32_t H4to3V3to2_YCbCr_YCbCr(ScalingJob* job) { return Run<kH4to3V3to2>(job); }
uint32_t H4to3V9to8_YCbCr_YCbCr(ScalingJob* job) { return Run<kH4to3V9to8>(job); }

}  // extern "C"
