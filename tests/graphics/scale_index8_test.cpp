// Palette-to-RGB32 block kernels against a reference built from the area
// rule: weights from footprint overlaps, the transparent and equal-weight
// fills, and the normaliser of each total.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "QVScaleIndex8.h"

namespace {

// Keeps each channel in its own 32-bit field, so weighted sums can pass 255 until Pack brings them
// back to bytes. Zero() is the mark for a transparent sample or row sum, which is why Wide clears
// the colour together with a low alpha.
struct Rgba {
  uint32_t a, r, g, b;
  bool Zero() const { return (a | r | g | b) == 0; }
};

Rgba Mul(Rgba v, uint32_t k) { return {v.a * k, v.r * k, v.g * k, v.b * k}; }
Rgba Plus(Rgba x, Rgba y) { return {x.a + y.a, x.r + y.r, x.g + y.g, x.b + y.b}; }
// Drops alpha, so a present pixel can lend its colour to an absent neighbour's weight without
// adding opacity.
Rgba Colour(Rgba v) { return {0, v.r, v.g, v.b}; }

// Splits a palette word for blending. An alpha below 5 clears all four channels, so 0x04FFFFFF
// counts as transparent; higher alphas are capped at 128, so 200 and 255 blend alike.
Rgba Wide(uint32_t word) {
  const uint32_t a = word >> 24;
  if (a < 5) return {0, 0, 0, 0};
  return {std::min(a, 128u), (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
}

// Divides a weighted sum by its total through shifts and a multiply by 85/256 or 57/256. The
// result can fall one short: three taps of 200 give t = 600, and (600 * 85 + 169) >> 8 = 199. The
// comparisons are exact, so the rounding constants matter.
uint32_t Norm(uint32_t t, uint32_t w) {
  switch (w) {
    case 2: return (t + 1) >> 1;
    case 4: return (t + 2) >> 2;
    case 8: return (t + 4) >> 3;
    case 3: return (t * 85 + 169) >> 8;
    case 6: return (((t + 5) >> 1) * 85 + 85) >> 8;
    case 12: return (((t + 10) >> 2) * 85 + 85) >> 8;
    case 24: return (((t + 20) >> 3) * 85 + 85) >> 8;
    case 9: return (((t + 1) >> 1) * 57 + 63) >> 8;
    case 18: return (((t + 2) >> 2) * 57 + 56) >> 8;
    case 36: return (((t + 4) >> 3) * 57 + 85) >> 8;
  }
  ADD_FAILURE() << "no normaliser for total " << w;
  return 0;
}

// Area weights of destination position j when m source positions map onto n.
struct Taps {
  // Source index that w[0] belongs to; w[1] belongs to first + 1.
  int first = 0;
  std::vector<uint32_t> w;
  uint32_t Total() const { return std::accumulate(w.begin(), w.end(), 0u); }
};

// Measures both grids in a common unit: destination j covers [j * m, (j + 1) * m) and source i
// covers [i * n, (i + 1) * n). For m = 3, n = 4, j = 1 the span [3, 6) overlaps source 0 by 1 and
// source 1 by 2, giving first = 0 and weights {1, 2}.
Taps AreaTaps(int m, int n, int j, bool reduce) {
  Taps t;
  t.first = -1;
  for (int i = 0; i < m; ++i) {
    const int lo = std::max(j * m, i * n), hi = std::min((j + 1) * m, (i + 1) * n);
    if (hi <= lo) continue;
    if (t.first < 0) t.first = i;
    t.w.push_back(static_cast<uint32_t>(hi - lo));
  }
  if (t.w.size() == 1) t.w[0] = 1;  // a copy
  if (reduce) {
    // Keeps the ratio but changes the total: column 2 of 9 to 8 has overlaps 6 and 3, which become
    // 2 and 1, so Norm takes its branch for 3 instead of 9. A listed position must have two taps,
    // as w[1] is read here.
    const uint32_t g = std::gcd(t.w[0], t.w[1]);
    for (auto& w : t.w) w /= g;
  }
  return t;
}

// Blends two taps. If one is transparent, the other's colour fills both weights while its alpha
// counts for its own weight alone: weights 3 and 1 with p = (alpha 128, red 64) give alpha 384 and
// red 256, hence 96 and 64 after Pack.
Rgba Fill(const Taps& t, Rgba p, Rgba q) {
  const uint32_t a = t.w[0], b = t.w[1];
  if (!p.Zero() && !q.Zero()) return Plus(Mul(p, a), Mul(q, b));
  if (!p.Zero()) return Plus(Mul(p, a), Mul(Colour(p), b));
  if (!q.Zero()) return Plus(Mul(Colour(q), a), Mul(q, b));
  return {0, 0, 0, 0};
}

// The bytes are joined without masks, so total must be the sum of the weights already in v; a
// smaller one could push a channel into its neighbour.
uint32_t Pack(Rgba v, uint32_t total) {
  return Norm(v.a, total) << 24 | Norm(v.r, total) << 16 | Norm(v.g, total) << 8 |
         Norm(v.b, total);
}

// One kernel and its block shape: bw x bh source pixels become cw x ch destination pixels. The
// reduced lists hold destination positions whose weights are divided by their common factor.
struct Member {
  const char* name;
  uint32_t (*kernel)(ScalingJob*);
  int bw, bh, cw, ch;
  std::vector<int> reducedColumns, reducedRows;
  bool equalWeightFill;
};

// The tests below pick entries by index, so a new member belongs at the end.
const Member kMembers[] = {
    {"H3to4V8to9", H3to4V8to9_INDEX8_RGB32_Clut64, 3, 8, 4, 9, {}, {}, false},
    {"H3to2V2to3", H3to2V2to3_INDEX8_RGB32_Clut64, 3, 2, 2, 3, {}, {}, false},
    {"H4to3V3to2", H4to3V3to2_INDEX8_RGB32_Clut64, 4, 3, 3, 2, {}, {}, false},
    {"H9to8V2to3", H9to8V2to3_INDEX8_RGB32_Clut64, 9, 2, 8, 3, {2, 5}, {}, false},
    {"H4to3V9to8", H4to3V9to8_INDEX8_RGB32_Clut64, 4, 9, 3, 8, {}, {}, false},
    {"H3to2V3to4", H3to2V3to4_INDEX8_RGB32_Clut64, 3, 3, 2, 4, {}, {}, true},
    {"V4to3", V4to3_INDEX8_RGB32_Clut64, 1, 4, 1, 3, {}, {1}, false},
    {"V8to9", V8to9_INDEX8_RGB32_Clut64, 1, 8, 1, 9, {}, {2, 4, 6}, false},
    {"H4to3", H4to3_INDEX8_RGB32_Clut64, 4, 1, 3, 1, {}, {}, false},
};

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Reference destination pixel (col, row) of one block at src (pitch bytes).
uint32_t Reference(const Member& k, const uint8_t* src, size_t pitch, const uint32_t* clut,
                   int col, int row) {
  const Taps h = AreaTaps(k.bw, k.cw, col, Has(k.reducedColumns, col));
  const Taps v = AreaTaps(k.bh, k.ch, row, Has(k.reducedRows, row));
  auto at = [&](int r, int c) { return src[static_cast<size_t>(r) * pitch + c]; };
  // Copied in both directions: the palette word passes through raw, without Wide's alpha cut-off
  // or cap.
  if (h.w.size() == 1 && v.w.size() == 1) return clut[at(v.first, h.first)];
  // Horizontal sum of one source row, left unnormalised so that rounding happens once, in Pack.
  auto rowSum = [&](int r) {
    if (h.w.size() == 1) return Wide(clut[at(r, h.first)]);
    return Fill(h, Wide(clut[at(r, h.first)]), Wide(clut[at(r, h.first + 1)]));
  };
  if (v.w.size() == 1) return Pack(rowSum(v.first), h.Total());
  const Rgba s0 = rowSum(v.first), s1 = rowSum(v.first + 1);
  // Exactly one row is transparent: the present row's weight w is used for both, so the total is 2
  // * w instead of the sum of the vertical weights. For 3 to 4, row 1 has weights 1 and 2; with
  // the first row present, w = 1 and the vertical total is 2, not 3.
  if (k.equalWeightFill && s0.Zero() != s1.Zero()) {
    const uint32_t w = s0.Zero() ? v.w[1] : v.w[0];
    const Rgba present = Mul(s0.Zero() ? s1 : s0, w);
    return Pack(Plus(present, Colour(present)), 2 * w * h.Total());
  }
  const Rgba sum = Fill(v, s0, s1);
  return sum.Zero() ? 0 : Pack(sum, h.Total() * v.Total());
}

// A palette with transparent entries (alpha 0 to 4), thin alphas, 128 and
// above, and varied colours.
std::vector<uint32_t> Palette() {
  std::vector<uint32_t> clut(256);
  const uint32_t alphas[] = {0, 4, 5, 77, 127, 128, 200, 255};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t a = alphas[i % 8];
    // The multipliers are odd, so each colour channel runs through all 256 values. Entry 0 is
    // 0x00071F00, transparent yet nonzero, which tells a raw copy from a blended zero.
    clut[i] = a << 24 | ((i * 53 + 7) & 0xFF) << 16 | ((i * 97 + 31) & 0xFF) << 8 | ((i * 29) & 0xFF);
  }
  return clut;
}

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Canvas {
  std::vector<uint8_t> src;
  std::vector<uint32_t> dst;
  // srcPitch counts bytes and dstPitch counts 32-bit words.
  size_t srcPitch, dstPitch;
};

// hb x vb blocks, with a margin of one pixel around the destination blocks
// that must stay untouched.
Canvas Make(const Member& k, int hb, int vb, uint32_t seed) {
  Canvas c;
  // The three spare bytes make the pitch differ from the row width, so a kernel that steps by
  // width reads wrong indices.
  c.srcPitch = static_cast<size_t>(k.bw * hb + 3);
  c.dstPitch = static_cast<size_t>(k.cw * hb + 2);
  c.src.resize(c.srcPitch * static_cast<size_t>(k.bh * vb));
  for (size_t i = 0; i < c.src.size(); ++i) c.src[i] = static_cast<uint8_t>((i * 131 + seed * 17) >> 1);
  c.dst.assign(c.dstPitch * static_cast<size_t>(k.ch * vb + 2), kUntouched);
  return c;
}

// The job borrows the canvas's buffers, so the canvas must outlive it and its vectors must not be
// resized.
ScalingJob Job(Canvas& c, const uint32_t* clut, int hb, int vb) {
  ScalingJob job{};
  job.srcAddr = c.src.data();
  job.clut = clut;
  job.dstAddr = c.dst.data() + c.dstPitch + 1;
  job.srcPitch = static_cast<uint32_t>(c.srcPitch);
  job.dstPitch = static_cast<uint32_t>(c.dstPitch);
  job.hBlocks = static_cast<uint32_t>(hb);
  job.vBlocks = static_cast<uint32_t>(vb);
  return job;
}

TEST(ScaleIndex8, EveryMemberMatchesTheAreaReference) {
  const std::vector<uint32_t> clut = Palette();
  for (const Member& k : kMembers) {
    SCOPED_TRACE(k.name);
    for (uint32_t seed = 0; seed < 6; ++seed) {
      const int hb = 3, vb = 2;
      Canvas c = Make(k, hb, vb, seed);
      ScalingJob job = Job(c, clut.data(), hb, vb);
      ASSERT_EQ(k.kernel(&job), 0u);
      for (size_t y = 0; y < c.dst.size() / c.dstPitch; ++y) {
        for (size_t x = 0; x < c.dstPitch; ++x) {
          const uint32_t got = c.dst[y * c.dstPitch + x];
          const bool inside = y >= 1 && y <= size_t(k.ch * vb) && x >= 1 && x <= size_t(k.cw * hb);
          if (!inside) {
            ASSERT_EQ(got, kUntouched) << "outside at " << x << "," << y;
            continue;
          }
          // Takes off the margin, then divides for the block and keeps the remainder for the
          // position in it: with cw = 4, x = 6 is pixel 5, so block 1, column 1.
          const int bx = int(x - 1) / k.cw, by = int(y - 1) / k.ch;
          const uint8_t* block = c.src.data() + static_cast<size_t>(by * k.bh) * c.srcPitch + bx * k.bw;
          ASSERT_EQ(got, Reference(k, block, c.srcPitch, clut.data(), int(x - 1) % k.cw,
                                   int(y - 1) % k.ch))
              << "seed " << seed << " pixel " << x - 1 << "," << y - 1;
        }
      }
    }
  }
}

TEST(ScaleIndex8, NoBlocksWriteNothing) {
  const std::vector<uint32_t> clut = Palette();
  for (const Member& k : kMembers) {
    for (auto [hb, vb] : {std::pair{0, 2}, std::pair{2, 0}}) {
      // The canvas has room for 2 x 2 blocks although one count is 0, so a stray block would show
      // up in dst.
      Canvas c = Make(k, 2, 2, 1);
      ScalingJob job = Job(c, clut.data(), hb, vb);
      EXPECT_EQ(k.kernel(&job), 0u);
      for (uint32_t v : c.dst) ASSERT_EQ(v, kUntouched) << k.name;
    }
  }
}

// One palette colour over a whole block.
std::vector<uint32_t> Uniform(const Member& k, uint32_t word) {
  std::vector<uint32_t> clut(256, word);
  std::vector<uint8_t> src(static_cast<size_t>(k.bw * k.bh), 9);
  std::vector<uint32_t> dst(static_cast<size_t>(k.cw * k.ch), kUntouched);
  ScalingJob job{src.data(), clut.data(), dst.data(), uint32_t(k.bw), uint32_t(k.cw), 1, 1};
  k.kernel(&job);
  return dst;
}

TEST(ScaleIndex8, UniformOpaqueBlockThroughH3to4V8to9) {
  const std::vector<uint32_t> out = Uniform(kMembers[0], 0xFFC86432);  // (200, 100, 50), alpha 255
  for (int row = 0; row < 9; ++row)
    for (int col = 0; col < 4; ++col) {
      const bool edgeRow = row == 0 || row == 8, edgeCol = col == 0 || col == 3;
      // Inner rows have totals 8 or 24, which bring 200 back exactly; alpha 255 survives just at
      // the corners, which are raw copies.
      uint32_t want = 0x80C86432;
      if (edgeRow && edgeCol) want = 0xFFC86432;
      else if (edgeRow) want = 0x80C76432;  // N3 takes 200 to 199
      EXPECT_EQ(out[row * 4 + col], want) << col << "," << row;
    }
}

TEST(ScaleIndex8, UniformWhiteLosesOneOnlyThroughThirds) {
  const std::vector<uint32_t> out = Uniform(kMembers[3], 0x80FFFFFF);  // H9to8V2to3
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 8; ++col) {
      // Total 3 gives (765 * 85 + 169) >> 8 = 254. In row 1 the same columns have total 6, which
      // returns 255.
      const bool thirds = row != 1 && (col == 2 || col == 5);
      EXPECT_EQ(out[row * 8 + col], thirds ? 0x80FEFEFEu : 0x80FFFFFFu) << col << "," << row;
    }
}

TEST(ScaleIndex8, ThinAlphaPassesAndHighAlphaCaps) {
  for (uint32_t a : {5u, 64u, 127u, 128u, 200u}) {
    // This member has no copied position, so the cap applies to the whole block.
    const std::vector<uint32_t> out = Uniform(kMembers[2], a << 24 | 0x102030);  // H4to3V3to2
    for (uint32_t v : out) EXPECT_EQ(v, std::min(a, 128u) << 24 | 0x102030) << a;
  }
}

TEST(ScaleIndex8, AllTransparentTapsGiveZero) {
  const std::vector<uint32_t> out = Uniform(kMembers[2], 0x04FFFFFF);
  for (uint32_t v : out) EXPECT_EQ(v, 0u);
}

TEST(ScaleIndex8, TransparentPixelAtCopyPositionKeepsItsWord) {
  const Member& v8to9 = kMembers[7];
  const std::vector<uint32_t> out = Uniform(v8to9, 0x03ABCDEF);
  EXPECT_EQ(out[0], 0x03ABCDEFu);
  EXPECT_EQ(out[8], 0x03ABCDEFu);
  for (int row = 1; row < 8; ++row) EXPECT_EQ(out[row], 0u);
}

// Two-row source: row 0 opaque colour index 1, row 1 transparent index 0.
std::vector<uint32_t> HalfTransparent(const Member& k) {
  std::vector<uint32_t> clut(256, 0);
  clut[1] = 0x80406080;
  std::vector<uint8_t> src(static_cast<size_t>(k.bw * k.bh), 0);
  // Marks the first row; taller blocks have transparent rows from row 1 down.
  for (int c = 0; c < k.bw; ++c) src[c] = 1;
  std::vector<uint32_t> dst(static_cast<size_t>(k.cw * k.ch), kUntouched);
  ScalingJob job{src.data(), clut.data(), dst.data(), uint32_t(k.bw), uint32_t(k.cw), 1, 1};
  k.kernel(&job);
  return dst;
}

TEST(ScaleIndex8, TransparentNeighbourLendsWeightNotColour) {
  // V4to3 row 0: 3 x opaque + 1 x transparent: colour kept, alpha (3 * 128 + 2) >> 2.
  EXPECT_EQ(HalfTransparent(kMembers[6])[0], 96u << 24 | 0x406080);
  // H3to2V3to4 row 1: equal-weight fill halves the alpha instead of taking a third.
  const std::vector<uint32_t> out = HalfTransparent(kMembers[5]);
  // Three horizontal weights of 128 give 384 with total 2 * 1 * 3 = 6: (((384 + 5) >> 1) * 85 +
  // 85) >> 8 = 64.
  EXPECT_EQ(out[2], 64u << 24 | 0x406080);
  EXPECT_EQ(out[3], 64u << 24 | 0x406080);
}

}  // namespace
