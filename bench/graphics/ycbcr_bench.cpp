// YCbCr 4:2:2 scaling through the software scaler against libswscale's
// bicubic scaler on the same packed 4:2:2 picture, for the four jobs of the
// player: SD to its 3/4 and to 960 x 540, HD to 1440 x 1080 and to 720p.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <string>
#include <vector>

#include "QVSoftScaling.h"
#include "ratio_main.h"

namespace {

struct Job {
  int sw, sh, dw, dh;
};
constexpr Job kJobs[] = {{720, 480, 540, 360}, {720, 480, 960, 540}, {1920, 1080, 1440, 1080}, {1920, 1080, 1280, 720}};

std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> v(static_cast<size_t>(w / 2) * h);
  uint32_t s = 12345;
  for (size_t i = 0; i < v.size(); ++i) {
    // Smooth gradients with a little noise, like decoded video.
    s = s * 1664525u + 1013904223u;
    const uint32_t x = static_cast<uint32_t>(i % (w / 2)), y = static_cast<uint32_t>(i / (w / 2));
    const uint32_t luma = (x + y + (s >> 28)) & 0xFF, cb = (x / 4) & 0xFF, cr = (y / 2) & 0xFF;
    v[i] = luma << 24 | cb << 16 | ((luma + 3) & 0xFF) << 8 | cr;
  }
  return v;
}

QVPixMap Map(std::vector<uint32_t>& buf, int w, int h) {
  QVPixMap pm{};
  pm.w = w;
  pm.h = h;
  pm.fmt = YCbCr;
  pm.psize = 16;
  pm.pitch = static_cast<uint32_t>(w / 2);
  pm.baseAddr = buf.data();
  return pm;
}

void Ours(benchmark::State& state, Job j) {
  std::vector<uint32_t> src = Picture(j.sw, j.sh), dst(static_cast<size_t>(j.dw / 2) * j.dh);
  QVPixMap s = Map(src, j.sw, j.sh), d = Map(dst, j.dw, j.dh);
  const QV_RECT sref{0, 0, j.sw, j.sh}, dref{0, 0, j.dw, j.dh};
  for (auto _ : state) {
    QV_RECT portion{};
    if (ARIBSoftScaling(&s, &d, &sref, &dref, &sref, &portion) != 0) state.SkipWithError("scaling failed");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * j.dw * j.dh);
}

void Peer(benchmark::State& state, Job j) {
  std::vector<uint32_t> src = Picture(j.sw, j.sh), dst(static_cast<size_t>(j.dw / 2) * j.dh);
  SwsContext* c = sws_getContext(j.sw, j.sh, AV_PIX_FMT_UYVY422, j.dw, j.dh, AV_PIX_FMT_UYVY422, SWS_BICUBIC,
                                 nullptr, nullptr, nullptr);
  const uint8_t* in[4] = {reinterpret_cast<const uint8_t*>(src.data())};
  uint8_t* out[4] = {reinterpret_cast<uint8_t*>(dst.data())};
  const int inPitch[4] = {j.sw * 2}, outPitch[4] = {j.dw * 2};
  for (auto _ : state) {
    sws_scale(c, in, inPitch, 0, j.sh, out, outPitch);
    benchmark::DoNotOptimize(dst.data());
  }
  sws_freeContext(c);
  state.SetItemsProcessed(state.iterations() * j.dw * j.dh);
}

const int registered = [] {
  for (const Job& j : kJobs) {
    std::string row = "ycbcr " + std::to_string(j.sw) + "x" + std::to_string(j.sh) + "->" + std::to_string(j.dw) +
                      "x" + std::to_string(j.dh);
    benchmark::RegisterBenchmark((row + "/ours").c_str(), Ours, j)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((row + "/peer").c_str(), Peer, j)->Unit(benchmark::kMillisecond);
    halyard::bench::Targets()[row] = 1.0;
  }
  return 0;
}();

}  // namespace

HALYARD_RATIO_MAIN()
