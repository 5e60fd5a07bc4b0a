// YCbCr block kernels against a reference built from the area rule, with
// the rounding form each member uses per destination row.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "QVScaleYCbCr.h"
#include "QVSoftScaling.h"

namespace {

enum class Form { kHalfUp, kThirds, kTenBit, kNinths, kTwelfths, kEdge };

struct Member {
  const char* name;
  uint32_t (*kernel)(ScalingJob*);
  int n, m, v, w;  // words across source -> destination, rows source -> destination
  std::vector<Form> rows;  // per destination row; one entry means every row
};

const Member kMembers[] = {
    {"H3to4V8to9", H3to4V8to9_YCbCr_YCbCr, 3, 4, 8, 9,
     {Form::kEdge, Form::kHalfUp, Form::kHalfUp, Form::kHalfUp, Form::kHalfUp, Form::kHalfUp,
      Form::kHalfUp, Form::kHalfUp, Form::kEdge}},
    {"H9to8V2to3", H9to8V2to3_YCbCr_YCbCr, 9, 8, 2, 3, {Form::kHalfUp}},
    {"H8to3V3to1", H8to3V3to1_YCbCr_YCbCr, 8, 3, 3, 1, {Form::kHalfUp}},
    {"V4to3", V4to3_YCbCr_YCbCr, 1, 1, 4, 3, {Form::kHalfUp}},
    {"H3to1V3to2", H3to1V3to2_YCbCr_YCbCr, 3, 1, 3, 2, {Form::kNinths}},
    {"H2to1V2to1", H2to1V2to1_YCbCr_YCbCr, 2, 1, 2, 1, {Form::kHalfUp}},
    {"H8to3V9to4", H8to3V9to4_YCbCr_YCbCr, 8, 3, 9, 4, {Form::kHalfUp}},
    {"H4to3", H4to3_YCbCr_YCbCr, 4, 3, 1, 1, {Form::kHalfUp}},
    {"H3to2_V2to3", H3to2_V2to3_YCbCr_YCbCr, 3, 2, 2, 3,
     {Form::kThirds, Form::kHalfUp, Form::kThirds}},
    {"V8to9", V8to9_YCbCr_YCbCr, 1, 1, 8, 9, {Form::kHalfUp}},
    {"H3to2V3to4", H3to2V3to4_YCbCr_YCbCr, 3, 2, 3, 4,
     {Form::kTenBit, Form::kNinths, Form::kNinths, Form::kTenBit}},
    {"H4to3V3to2", H4to3V3to2_YCbCr_YCbCr, 4, 3, 3, 2, {Form::kTwelfths}},
    {"H4to3V9to8", H4to3V9to8_YCbCr_YCbCr, 4, 3, 9, 8, {Form::kHalfUp}},
};

// Overlap weights of output j when m inputs map onto n outputs; a single
// overlapping input is a copy of weight 1.
std::vector<std::pair<int, uint32_t>> Weights(int m, int n, int j) {
  std::vector<std::pair<int, uint32_t>> t;
  for (int i = 0; i < m; ++i) {
    const int lo = std::max(j * m, i * n), hi = std::min((j + 1) * m, (i + 1) * n);
    if (hi > lo) t.push_back({i, static_cast<uint32_t>(hi - lo)});
  }
  if (t.size() == 1) t[0].second = 1;
  return t;
}

uint32_t Round(uint32_t x, uint32_t d, Form f) {
  if (d == 1) return x;
  switch (f) {
    case Form::kThirds: EXPECT_EQ(d, 3u); return (x + 2) / 3;
    case Form::kTenBit: EXPECT_EQ(d, 3u); return (341 * x + 512) / 1024;
    case Form::kNinths: EXPECT_EQ(d, 9u); return (x + 5) / 9;
    case Form::kTwelfths: EXPECT_EQ(d, 12u); return (85 * ((x + 10) / 4) + 85) / 256;
    default: return (2 * x + d) / (2 * d);
  }
}

// One component plane of a block: samples[row][position].
using Plane = std::vector<std::vector<uint32_t>>;

uint32_t Mean(const Plane& p, int m, int n, int V, int W, int col, int row, int offset, Form f) {
  uint32_t x = 0, dAcross = 0, dDown = 0;
  const auto across = Weights(m, n, col), down = Weights(V, W, row);
  for (auto [i, w] : across) dAcross += w;
  for (auto [r, w] : down) dDown += w;
  for (auto [r, wr] : down)
    for (auto [i, wi] : across) x += wr * wi * p[r][offset + i];
  return Round(x, dAcross * dDown, f);
}

uint32_t Byte(uint32_t w, int shift) { return (w >> shift) & 0xFF; }

// Reference destination word (col, row) of one block.
uint32_t Reference(const Member& k, const uint32_t* src, size_t pitch, int col, int row) {
  Plane y(k.v), cb(k.v), cr(k.v);
  for (int r = 0; r < k.v; ++r)
    for (int i = 0; i < k.n; ++i) {
      const uint32_t word = src[r * pitch + i];
      y[r].push_back(Byte(word, 16));
      y[r].push_back(Byte(word, 0));
      cb[r].push_back(Byte(word, 24));
      cr[r].push_back(Byte(word, 8));
    }
  const Form f = k.rows.size() == 1 ? k.rows[0] : k.rows[row];
  auto luma = [&](int s) {
    const int group = s / k.m, j = s % k.m;
    Form lf = f;
    if (f == Form::kEdge) lf = (row == 0 && group == 0 && j == 1) ? Form::kTenBit : Form::kThirds;
    return Mean(y, k.n, k.m, k.v, k.w, j, row, group * k.n, lf);
  };
  auto chroma = [&](const Plane& p) {
    if (f != Form::kEdge) return Mean(p, k.n, k.m, k.v, k.w, col, row, 0, f);
    if (col == 0 || col == 3) return Mean(p, k.n, k.m, k.v, k.w, col, row, 0, Form::kHalfUp);
    const std::vector<uint32_t>& c = p[row == 0 ? 0 : 7];
    const uint32_t t = col == 1 ? (2 * c[0] + c[1] + 2) / 3 : (c[1] + 2 * c[2] + 2) / 3;
    return (t + c[1] + 1) / 2;
  };
  return chroma(cb) << 24 | luma(2 * col) << 16 | chroma(cr) << 8 | luma(2 * col + 1);
}

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Canvas {
  std::vector<uint32_t> src, dst;
  size_t srcPitch, dstPitch;
};

Canvas Make(const Member& k, int hb, int vb, uint32_t seed) {
  Canvas c;
  c.srcPitch = static_cast<size_t>(k.n * hb + 1);
  c.dstPitch = static_cast<size_t>(k.m * hb + 2);
  c.src.resize(c.srcPitch * static_cast<size_t>(k.v * vb));
  uint32_t s = seed * 2654435761u + 1;
  for (auto& w : c.src) {
    s = s * 1664525u + 1013904223u;
    w = s;
  }
  c.dst.assign(c.dstPitch * static_cast<size_t>(k.w * vb + 2), kUntouched);
  return c;
}

ScalingJob Job(Canvas& c, int hb, int vb) {
  return {c.src.data(), nullptr, c.dst.data() + c.dstPitch + 1, uint32_t(c.srcPitch),
          uint32_t(c.dstPitch), uint32_t(hb), uint32_t(vb)};
}

TEST(ScaleYCbCr, EveryMemberMatchesTheAreaReference) {
  for (const Member& k : kMembers) {
    SCOPED_TRACE(k.name);
    // Block rows of 2 and of 9 blocks: members that go by vector do whole
    // runs of blocks that way and the rest one block at a time.
    for (uint32_t seed = 0; seed < 8; ++seed) {
      const int hb = seed % 2 == 0 ? 2 : 9, vb = 2;
      Canvas c = Make(k, hb, vb, seed);
      ScalingJob job = Job(c, hb, vb);
      ASSERT_EQ(k.kernel(&job), 0u);
      for (size_t y = 0; y < c.dst.size() / c.dstPitch; ++y)
        for (size_t x = 0; x < c.dstPitch; ++x) {
          const uint32_t got = c.dst[y * c.dstPitch + x];
          const bool inside = y >= 1 && y <= size_t(k.w * vb) && x >= 1 && x <= size_t(k.m * hb);
          if (!inside) {
            ASSERT_EQ(got, kUntouched) << x << "," << y;
            continue;
          }
          const int bx = int(x - 1) / k.m, by = int(y - 1) / k.w;
          const uint32_t* block = c.src.data() + static_cast<size_t>(by * k.v) * c.srcPitch + bx * k.n;
          ASSERT_EQ(got, Reference(k, block, c.srcPitch, int(x - 1) % k.m, int(y - 1) % k.w))
              << std::hex << "seed " << seed << " word " << x - 1 << "," << y - 1;
        }
    }
  }
}

TEST(ScaleYCbCr, UniformBlocksStayUniformAndNoBlocksWriteNothing) {
  for (const Member& k : kMembers) {
    // Uniform samples: both luma bytes of the word equal.
    for (uint32_t word : {0u, 0xFFFFFFFFu, 0x10EB80EBu, 0x7F017F01u, 0xFEFFFEFFu}) {
      std::vector<uint32_t> src(size_t(k.n * k.v), word), dst(size_t(k.m * k.w), kUntouched);
      ScalingJob job{src.data(), nullptr, dst.data(), uint32_t(k.n), uint32_t(k.m), 1, 1};
      k.kernel(&job);
      for (uint32_t v : dst) ASSERT_EQ(v, word) << k.name;
    }
    for (auto [hb, vb] : {std::pair{0u, 1u}, std::pair{1u, 0u}}) {
      std::vector<uint32_t> src(size_t(k.n * k.v), 1), dst(size_t(k.m * k.w), kUntouched);
      ScalingJob job{src.data(), nullptr, dst.data(), uint32_t(k.n), uint32_t(k.m), hb, vb};
      EXPECT_EQ(k.kernel(&job), 0u);
      for (uint32_t v : dst) ASSERT_EQ(v, kUntouched) << k.name;
    }
  }
}

TEST(ScaleYCbCr, ComponentsNeverMix) {
  for (const Member& k : kMembers) {
    Canvas a = Make(k, 1, 1, 3);
    Canvas b = a;
    for (auto& w : b.src) w ^= 0x5A000000;  // Cb only
    ScalingJob ja = Job(a, 1, 1), jb = Job(b, 1, 1);
    k.kernel(&ja);
    k.kernel(&jb);
    for (size_t i = 0; i < a.dst.size(); ++i)
      ASSERT_EQ(a.dst[i] & 0x00FFFFFF, b.dst[i] & 0x00FFFFFF) << k.name << " word " << i;
  }
}

// One block of the member from the given source words, row by row.
std::vector<uint32_t> OneBlock(const Member& k, const std::vector<uint32_t>& words) {
  std::vector<uint32_t> src(size_t(k.n * k.v));
  for (int r = 0; r < k.v; ++r)
    for (int i = 0; i < k.n; ++i) src[size_t(r * k.n + i)] = words[size_t(r * k.n + i)];
  std::vector<uint32_t> dst(size_t(k.m * k.w), kUntouched);
  ScalingJob job{src.data(), nullptr, dst.data(), uint32_t(k.n), uint32_t(k.m), 1, 1};
  k.kernel(&job);
  return dst;
}

uint32_t Y0(uint32_t w) { return Byte(w, 16); }
uint32_t Y1(uint32_t w) { return Byte(w, 0); }

TEST(ScaleYCbCr, RoundingFormsAtTheirTellingValues) {
  {  // H3to2_V2to3 row 0: luma 0 then 1 gives 1 (thirds round a third up).
    std::vector<uint32_t> w(6, 0);
    w[0] = 0x00000001;  // p0 = 0, p1 = 1
    EXPECT_EQ(Y0(OneBlock(kMembers[8], w)[0]), 1u);
  }
  {  // H3to4V8to9 row 0: p0 = 1, p1 = 0 gives q1 = 0; p3 = 1, p4 = 0 gives q5 = 1.
    std::vector<uint32_t> w(24, 0);
    w[0] = 0x00010000;  // p0 = 1, p1 = 0
    w[1] = 0x00000001;  // p3 = 1 (Y1 of word 1), p4 = 0
    const std::vector<uint32_t> out = OneBlock(kMembers[0], w);
    EXPECT_EQ(Y1(out[0]), 0u);  // q1
    EXPECT_EQ(Y1(out[2]), 1u);  // q5
  }
  {  // H3to1V3to2: a weighted sum of 4 comes out as 1.
    std::vector<uint32_t> w(9, 0);
    w[0] = 0x00020000;  // luma 2 at row 0, weight 2 in destination row 0
    EXPECT_EQ(Y0(OneBlock(kMembers[4], w)[0]), 1u);
  }
  {  // H4to3V3to2: a weighted sum of 2 comes out as 1.
    std::vector<uint32_t> w(12, 0);
    w[4] = 0x00010000;  // row 1, luma p0 = 1: weight 3 x 1 in destination rows 0 and 1
    std::vector<uint32_t> out = OneBlock(kMembers[11], w);
    EXPECT_EQ(Y0(out[0]), 1u);  // sum 3: rounds to 1
    w[4] = 0x00000001;  // p1 = 1 at row 1: weight 1 x 1 in destination row 0 -> sum 1
    out = OneBlock(kMembers[11], w);
    EXPECT_EQ(Y0(out[0]), 0u);
    w[4] = 0x00000002;  // sum 2 -> 1
    out = OneBlock(kMembers[11], w);
    EXPECT_EQ(Y0(out[0]), 1u);
  }
  {  // H3to2V3to4 rows 0 and 3: taps 0 then 1 give 0 at weights 2, 1 and 1 at 1, 2.
    std::vector<uint32_t> w(9, 0);
    w[0] = 0x00000001;  // p0 = 0, p1 = 1 in row 0
    w[2] = 0x00000100;  // chroma c1 = 0, c2 = 1
    w[6] = 0x00000001;
    const std::vector<uint32_t> out = OneBlock(kMembers[10], w);
    EXPECT_EQ(Y0(out[0]), 0u);          // 2 x p0 + 1 x p1
    EXPECT_EQ(Byte(out[1], 8), 1u);     // chroma 1 x c1 + 2 x c2
    EXPECT_EQ(Y0(out[6]), 0u);          // row 3
  }
  {  // H2to1V2to1: luma 0, 255, 0, 255 gives 128.
    std::vector<uint32_t> w = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
    EXPECT_EQ(Y0(OneBlock(kMembers[5], w)[0]), 128u);
  }
}

TEST(ScaleYCbCr, V8to9EdgeRowsAreSourceRows) {
  Canvas c = Make(kMembers[9], 3, 2, 5);
  ScalingJob job = Job(c, 3, 2);
  V8to9_YCbCr_YCbCr(&job);
  for (int block = 0; block < 2; ++block)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(c.dst[(1 + block * 9) * c.dstPitch + 1 + x], c.src[(block * 8) * c.srcPitch + x]);
      EXPECT_EQ(c.dst[(1 + block * 9 + 8) * c.dstPitch + 1 + x],
                c.src[(block * 8 + 7) * c.srcPitch + x]);
    }
}

// The player's four scaling jobs, end to end through the dispatcher, pinned
// by a hash of every output byte: a faster scaler must write the same
// pictures. Inputs are a smooth picture and a noisy one.
uint64_t Fnv(const std::vector<uint32_t>& words) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) h = (h ^ ((w >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

std::vector<uint32_t> JobPicture(int w, int h, bool noisy) {
  std::vector<uint32_t> v(static_cast<size_t>(w / 2) * h);
  uint32_t s = 12345;
  for (size_t i = 0; i < v.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    const uint32_t x = static_cast<uint32_t>(i % (w / 2)), y = static_cast<uint32_t>(i / (w / 2));
    const uint32_t luma = (x + y + (s >> 28)) & 0xFF, cb = (x / 4) & 0xFF, cr = (y / 2) & 0xFF;
    v[i] = noisy ? s ^ (s >> 15) : luma << 24 | cb << 16 | ((luma + 3) & 0xFF) << 8 | cr;
  }
  return v;
}

TEST(ScaleYCbCr, PlayerJobsWriteTheirPinnedPictures) {
  struct Job {
    int sw, sh, dw, dh;
    uint64_t smooth, noisy;
  };
  const Job jobs[] = {
      {720, 480, 540, 360, 0xd6ad14246485cab1ull, 0xdb643ee793655bc5ull},
      {720, 480, 960, 540, 0x6037ac74134e9bbbull, 0x2d853f02f2604592ull},
      {1920, 1080, 1440, 1080, 0x6d01e8053a6eee97ull, 0x914f80c9e9bed3b0ull},
      {1920, 1080, 1280, 720, 0x91662e9a410ec4c1ull, 0xad2e598e1b7ff9d2ull},
  };
  for (const Job& j : jobs) {
    for (bool noisy : {false, true}) {
      SCOPED_TRACE(::testing::Message() << j.sw << "x" << j.sh << " -> " << j.dw << "x" << j.dh
                                        << (noisy ? " noisy" : " smooth"));
      std::vector<uint32_t> src = JobPicture(j.sw, j.sh, noisy), dst(static_cast<size_t>(j.dw / 2) * j.dh, 0x5A5A5A5Au);
      QVPixMap s{}, d{};
      s.w = j.sw, s.h = j.sh, s.fmt = YCbCr, s.psize = 16, s.pitch = static_cast<uint32_t>(j.sw / 2);
      s.baseAddr = src.data();
      d.w = j.dw, d.h = j.dh, d.fmt = YCbCr, d.psize = 16, d.pitch = static_cast<uint32_t>(j.dw / 2);
      d.baseAddr = dst.data();
      const QV_RECT sref{0, 0, j.sw, j.sh}, dref{0, 0, j.dw, j.dh};
      QV_RECT portion{};
      ASSERT_EQ(ARIBSoftScaling(&s, &d, &sref, &dref, &sref, &portion), 0u);
      EXPECT_EQ(Fnv(dst), noisy ? j.noisy : j.smooth) << std::hex << "0x" << Fnv(dst) << "ull";
    }
  }
}

}  // namespace
