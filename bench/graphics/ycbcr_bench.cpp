// YCbCr 4:2:2 scaling through the software scaler against libswscale on the
// same packed 4:2:2 pictures, for the four jobs of the player: SD to its 3/4
// and to 960 x 540, HD to 1440 x 1080 and to 720p. The peer runs its area
// filter, the kind ours is: each output sample the mean of the input samples
// its footprint covers (which comes to linear interpolation when
// enlarging), luma and chroma each on their own. Each call scales the next
// of a ring of frames larger than the caches, as a player scales decoded
// frames. Before timing, each row compares the two outputs over the whole
// picture and fails unless they agree within its tolerance; its ratio line
// says how close they came.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QVSoftScaling.h"
#include "ratio_main.h"

namespace {

struct Job {
  int sw, sh, dw, dh;
};
constexpr Job kJobs[] = {{720, 480, 540, 360}, {720, 480, 960, 540}, {1920, 1080, 1440, 1080}, {1920, 1080, 1280, 720}};

// Outputs agree when the mean difference of luma and of chroma stays
// within kMeanDiff and the PSNR of ours against the peer's is at least
// kMinPsnr. The two filters place their footprints alike and differ in
// rounding (ours rounds each pass to 8 bits, the generic samplers
// truncate), in the first and last samples of each block when enlarging
// (ours keeps them, the peer interpolates across blocks) and in the generic
// samplers' step, 1/1024 of a pixel, which leaves 1920 -> 1280 up to 0.6 of
// a pixel off at the far edge: single samples at edges differ much, the
// picture little. A wrong filter, phase or component misses by far.
constexpr double kMeanDiff = 2.0;
constexpr double kMinPsnr = 40.0;
constexpr std::size_t kRingBytes = std::size_t{64} << 20;  // twice the last-level cache

int Clamp(double v) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v)))); }

// A decoded-looking frame: smooth shading, a few hard edges, fine texture
// and a little grain, drifting from frame to frame. Words Cb<<24 | Y0<<16 |
// Cr<<8 | Y1.
std::vector<uint32_t> Frame(int w, int h, int n) {
  std::vector<uint32_t> v(static_cast<size_t>(w / 2) * h);
  uint32_t noise = 12345u + static_cast<uint32_t>(n) * 7919u;
  auto luma = [&](int x, int y) {
    noise = noise * 1664525u + 1013904223u;
    double l = 110 + 70 * std::sin((x + 3 * n) / 97.0) * std::cos((y - 2 * n) / 61.0);
    if (((x + n) / 160 + y / 120) % 4 == 0) l += 60;  // flat patches with edges
    l += 12 * std::sin(x / 3.1 + y / 5.3);            // fine texture
    return Clamp(l + static_cast<int>(noise >> 29) - 4);
  };
  for (int y = 0; y < h; ++y)
    for (int p = 0; p < w / 2; ++p) {
      const int x = 2 * p;
      const int cb = Clamp(128 + 50 * std::sin((x + n) / 211.0 + y / 173.0));
      const int cr = Clamp(128 + 45 * std::cos((x - n) / 157.0 - y / 229.0));
      const int y0 = luma(x, y), y1 = luma(x + 1, y);
      v[static_cast<size_t>(y) * (w / 2) + p] =
          uint32_t(cb) << 24 | uint32_t(y0) << 16 | uint32_t(cr) << 8 | uint32_t(y1);
    }
  return v;
}

QVPixMap Map(uint32_t* buf, int w, int h) {
  QVPixMap pm{};
  pm.w = w;
  pm.h = h;
  pm.fmt = YCbCr;
  pm.psize = 16;
  pm.pitch = static_cast<uint32_t>(w / 2);
  pm.baseAddr = buf;
  return pm;
}

// The frames of a job, ours as words and the peer's in the byte order the
// words have on the board (Cb, Y0, Cr, Y1: UYVY).
struct Frames {
  std::vector<std::vector<uint32_t>> words, uyvy;
};

Frames& FramesFor(const Job& j) {
  static std::vector<std::pair<std::pair<int, int>, Frames>> made;
  for (auto& [size, f] : made)
    if (size == std::make_pair(j.sw, j.sh)) return f;
  Frames f;
  const std::size_t bytes = static_cast<std::size_t>(j.sw) * 2 * j.sh;
  const int count = static_cast<int>(std::max<std::size_t>(2, kRingBytes / bytes));
  for (int n = 0; n < count; ++n) {
    f.words.push_back(Frame(j.sw, j.sh, n));
    f.uyvy.push_back(f.words.back());
    for (uint32_t& w : f.uyvy.back()) w = __builtin_bswap32(w);
  }
  made.emplace_back(std::make_pair(j.sw, j.sh), std::move(f));
  return made.back().second;
}

// One call of ours: the whole frame.
bool ScaleOurs(const Job& j, uint32_t* src, uint32_t* dst) {
  QVPixMap s = Map(src, j.sw, j.sh), d = Map(dst, j.dw, j.dh);
  const QV_RECT sref{0, 0, j.sw, j.sh}, dref{0, 0, j.dw, j.dh};
  QV_RECT portion{};
  return ARIBSoftScaling(&s, &d, &sref, &dref, &sref, &portion) == 0;
}

struct Peer {
  SwsContext* c;
  explicit Peer(const Job& j, int flags)
      : c(sws_getContext(j.sw, j.sh, AV_PIX_FMT_UYVY422, j.dw, j.dh, AV_PIX_FMT_UYVY422, flags, nullptr, nullptr,
                         nullptr)) {}
  ~Peer() { sws_freeContext(c); }
  void Scale(const Job& j, const uint32_t* src, uint32_t* dst) const {
    const uint8_t* in[4] = {reinterpret_cast<const uint8_t*>(src)};
    uint8_t* out[4] = {reinterpret_cast<uint8_t*>(dst)};
    const int inPitch[4] = {j.sw * 2}, outPitch[4] = {j.dw * 2};
    sws_scale(c, in, inPitch, 0, j.sh, out, outPitch);
  }
};

struct Agreement {
  int maxDiff = 0;
  double meanLuma = 0, meanChroma = 0, psnr = 0;
  bool Within() const { return meanLuma <= kMeanDiff && meanChroma <= kMeanDiff && psnr >= kMinPsnr; }
};

// Ours against the peer with `flags` on the first frame, over every sample.
Agreement Compare(const Job& j, int flags) {
  Frames& f = FramesFor(j);
  std::vector<uint32_t> src = f.words[0], ours(static_cast<size_t>(j.dw / 2) * j.dh), peer(ours.size());
  Agreement a;
  if (!ScaleOurs(j, src.data(), ours.data())) {
    a.maxDiff = 256;
    return a;
  }
  Peer(j, flags).Scale(j, f.uyvy[0].data(), peer.data());
  double luma = 0, chroma = 0, squares = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const uint32_t o = ours[i], p = __builtin_bswap32(peer[i]);
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(int((o >> shift) & 0xFF) - int((p >> shift) & 0xFF));
      a.maxDiff = std::max(a.maxDiff, d);
      (shift == 0 || shift == 16 ? luma : chroma) += d;
      squares += double(d) * d;
    }
  }
  a.psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * 4.0 * ours.size() / squares);
  a.meanLuma = luma / (2.0 * ours.size());
  a.meanChroma = chroma / (2.0 * ours.size());
  return a;
}

void Ours(benchmark::State& state, Job j) {
  Frames& f = FramesFor(j);
  std::vector<uint32_t> dst(static_cast<size_t>(j.dw / 2) * j.dh);
  size_t n = 0;
  for (auto _ : state) {
    if (!ScaleOurs(j, f.words[n].data(), dst.data())) state.SkipWithError("scaling failed");
    n = (n + 1) % f.words.size();
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * j.dw * j.dh);
}

void PeerRun(benchmark::State& state, Job j) {
  const Frames& f = FramesFor(j);
  std::vector<uint32_t> dst(static_cast<size_t>(j.dw / 2) * j.dh);
  Peer peer(j, SWS_AREA);
  size_t n = 0;
  for (auto _ : state) {
    peer.Scale(j, f.uyvy[n].data(), dst.data());
    n = (n + 1) % f.uyvy.size();
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * j.dw * j.dh);
}

bool Register() {
  bool agreed = true;
  for (const Job& j : kJobs) {
    const std::string row = "ycbcr " + std::to_string(j.sw) + "x" + std::to_string(j.sh) + "->" +
                            std::to_string(j.dw) + "x" + std::to_string(j.dh);
    const Agreement area = Compare(j, SWS_AREA);
    char note[200];
    std::snprintf(note, sizeof note,
                  "%s SWS_AREA's: mean diff luma %.2f chroma %.2f (<= %.1f), PSNR %.1f dB (>= %.0f), max %d",
                  area.Within() ? "output agrees with" : "OUTPUT DIFFERS from", area.meanLuma, area.meanChroma,
                  kMeanDiff, area.psnr, kMinPsnr, area.maxDiff);
    halyard::bench::Notes()[row] = note;
    // The other two filters, for the log.
    for (auto [name, flags] : {std::pair{"SWS_BILINEAR", SWS_BILINEAR}, {"SWS_FAST_BILINEAR", SWS_FAST_BILINEAR}}) {
      const Agreement other = Compare(j, flags);
      std::printf("%s against %s: max %d, mean luma %.2f chroma %.2f, PSNR %.1f dB\n", row.c_str(), name,
                  other.maxDiff, other.meanLuma, other.meanChroma, other.psnr);
    }
    if (!area.Within()) {
      agreed = false;
      std::printf("%s: %s\n", row.c_str(), note);
      continue;
    }
    benchmark::RegisterBenchmark((row + "/ours").c_str(), Ours, j)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((row + "/peer").c_str(), PeerRun, j)->Unit(benchmark::kMillisecond);
    halyard::bench::Targets()[row] = 1.0;
  }
  std::fflush(stdout);
  return agreed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool agreed = Register();
  const int r = halyard::bench::RatioMain(argc, argv);
  return agreed ? r : 1;
}
