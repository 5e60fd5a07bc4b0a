// 720 x 480 INDEX8 onto 960 x 540 RGB32 (3 -> 4 across, 8 -> 9 down): the
// block kernel against the generic samplers doing the same two axes.
#include <benchmark/benchmark.h>

#include <vector>

#include "QVScaleIndex8.h"
#include "QVScaleRGB32.h"

namespace {

// Times two ways of making the same 960 x 540 picture from one synthetic indexed source. Kernel
// hands over the whole picture as a count of blocks, while GenericTwoPass scales across into an
// intermediate picture and then down from it. Each builds its Picture before the timed loop and
// counts output pixels as items.
constexpr uint32_t kSrcW = 720, kSrcH = 480, kDstW = 960, kDstH = 540;

struct Picture {
  std::vector<uint8_t> src = std::vector<uint8_t>(kSrcW * kSrcH);
  std::vector<uint32_t> clut = std::vector<uint32_t>(256);
  // Output width but still source height, 960 x 480, because the first pass changes only the
  // width.
  std::vector<uint32_t> tmp = std::vector<uint32_t>(kDstW * kSrcH);
  std::vector<uint32_t> dst = std::vector<uint32_t>(kDstW * kDstH);
  Picture() {
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + i / kSrcW);
    for (uint32_t i = 0; i < 256; ++i) clut[i] = (i % 3 ? 0x80u : 0x02u) << 24 | i * 0x010203u;
  }
};

void Kernel(benchmark::State& state) {
  Picture p;
  // The last two values count blocks: 720 / 3 = 240 across and 480 / 8 = 60 down, giving 240 * 4 =
  // 960 by 60 * 9 = 540 pixels.
  ScalingJob job{p.src.data(), p.clut.data(), p.dst.data(), kSrcW, kDstW, kSrcW / 3, kSrcH / 8};
  for (auto _ : state) {
    H3to4V8to9_INDEX8_RGB32_Clut64(&job);
    benchmark::DoNotOptimize(p.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

void GenericTwoPass(benchmark::State& state) {
  Picture p;
  for (auto _ : state) {
    GenUpSample_INDEX8_RGB32(kSrcW, kDstW, kSrcH, kDstW, p.src.data(), p.clut.data(), p.tmp.data(),
                             1, 1, kSrcW, kDstW, 0);
    GenUpSample_RGB32_RGB32(kSrcH, kDstH, kDstW, kDstH, p.tmp.data(), nullptr, p.dst.data(), kDstW,
                            kDstW, 1, 1, 0);
    benchmark::DoNotOptimize(p.dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kDstW * kDstH);
}

BENCHMARK(Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(GenericTwoPass)->Unit(benchmark::kMillisecond);

}  // namespace
