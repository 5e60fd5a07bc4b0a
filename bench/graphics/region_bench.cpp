// Regions against pixman_region32 on the same rectangles: the three binary
// operations on two regions of N random rectangles each, and building a
// region by N rectangle unions. All pieces carry one tag, so both sides
// compute the same banded set; the results are checked box for box.
//
// The "fresh" rows are what a caller meets: every operation gets operands
// and a destination made just before it, outside the timing, by rectangle
// unions, and never operated on before; both sides get the same rectangles.
// The "repeated" rows run one operation again and again on the same
// operands into the same destination.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "QVRegion.h"
#include "QVRegionCheck.h"
#include "ratio_main.h"
#include "scratch_board.h"

namespace {

using halyard::bench::ScratchBoard;

std::vector<QV_RECT> RandomRects(int n, unsigned seed) {
  std::mt19937 rng(seed);
  // Sizes shrink with the count so that the regions stay as fragmented.
  const double scale = 10.0 / std::sqrt(n);
  std::uniform_int_distribution<int> x(0, 1919), y(0, 1079), w(1, static_cast<int>(240 * scale)),
      h(1, static_cast<int>(135 * scale));
  std::vector<QV_RECT> out;
  for (int i = 0; i < n; ++i) out.push_back({x(rng), y(rng), w(rng), h(rng)});
  return out;
}

QVRegion* Ours(const std::vector<QV_RECT>& rects) {
  QVRegion* r = NewQVRegion();
  for (const QV_RECT& q : rects) UnionRectWithQVRegion(&q, 1, r, r);
  SimplifyQVRegion(r);
  return r;
}

void Peer(const std::vector<QV_RECT>& rects, pixman_region32_t* r) {
  pixman_region32_init(r);
  for (const QV_RECT& q : rects)
    pixman_region32_union_rect(r, r, q.x, q.y, static_cast<unsigned>(q.w), static_cast<unsigned>(q.h));
}

bool Agree(const QVRegion* ours, pixman_region32_t* peer) {
  int n = 0;
  const pixman_box32_t* box = pixman_region32_rectangles(peer, &n);
  int i = 0;
  for (const LOL* b = ours->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext, ++i) {
      if (i >= n || box[i].x1 != r->rect.x || box[i].y1 != r->rect.y || box[i].x2 != r->rect.x + r->rect.w ||
          box[i].y2 != r->rect.y + r->rect.h)
        return false;
    }
  return i == n;
}

enum Op { kUnion, kSubtract, kIntersect };
const char* const kOpNames[] = {"union", "subtract", "intersect"};

ErrCode OursDo(Op op, QVRegion* a, QVRegion* b, QVRegion* dst) {
  switch (op) {
    case kUnion: return UnionQVRegionWithQVRegion(a, b, dst);
    case kSubtract: return RemoveQVRegionFromQVRegion(b, a, dst);
    case kIntersect: return IntersectQVRegionWithQVRegion(a, b, dst);
  }
  return generalError;
}

void PeerDo(Op op, pixman_region32_t* a, pixman_region32_t* b, pixman_region32_t* dst) {
  switch (op) {
    case kUnion: pixman_region32_union(dst, a, b); break;
    case kSubtract: pixman_region32_subtract(dst, a, b); break;
    case kIntersect: pixman_region32_intersect(dst, a, b); break;
  }
}

// The rectangles of the operand pairs of one size: a batch of pairs is
// built, operated on once each within one timing, and deleted.
struct Size {
  int n;
  int batch;  // operations per timing
};
constexpr Size kSizes[] = {{10, 256}, {100, 32}, {1000, 4}, {10000, 1}};
constexpr int kPairs = 16;  // distinct operand pairs per size
// Seconds of timed operations per row and repetition: building the operands
// outside the timing takes many times more.
constexpr double kFreshTime = 0.05;

std::vector<QV_RECT> PairRects(int n, int pair, int side) { return RandomRects(n, 1000 * pair + side); }

using Clock = std::chrono::steady_clock;

// The peer's operands are made from all their rectangles at once: the same
// region as their unions one by one, in less of the run's time.
void PeerAtOnce(const std::vector<QV_RECT>& rects, pixman_region32_t* r) {
  std::vector<pixman_box32_t> boxes;
  for (const QV_RECT& q : rects) boxes.push_back({q.x, q.y, q.x + q.w, q.y + q.h});
  pixman_region32_init_rects(r, boxes.data(), static_cast<int>(boxes.size()));
}

void OursFresh(benchmark::State& state, Op op, Size size) {
  ScratchBoard::Get();
  std::vector<std::vector<QV_RECT>> rects[2];
  for (int p = 0; p < kPairs; ++p)
    for (int s = 0; s < 2; ++s) rects[s].push_back(PairRects(size.n, p, s));
  std::vector<QVRegion*> a(size.batch), b(size.batch), dst(size.batch);
  int next = 0;
  bool checked = false;
  for (auto _ : state) {
    const int first = next;
    for (int i = 0; i < size.batch; ++i, next = (next + 1) % kPairs) {
      a[i] = Ours(rects[0][next]);
      b[i] = Ours(rects[1][next]);
      dst[i] = NewQVRegion();
    }
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < size.batch; ++i) OursDo(op, a[i], b[i], dst[i]);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!checked) {
      checked = true;
      pixman_region32_t pa, pb, want;
      PeerAtOnce(rects[0][first], &pa);
      PeerAtOnce(rects[1][first], &pb);
      pixman_region32_init(&want);
      PeerDo(op, &pa, &pb, &want);
      if (!Agree(dst[0], &want)) state.SkipWithError("result differs from pixman's");
      state.counters["rects"] = NumRectsInQVRegion(dst[0], ~0u);
      pixman_region32_fini(&pa);
      pixman_region32_fini(&pb);
      pixman_region32_fini(&want);
    }
    for (int i = 0; i < size.batch; ++i) {
      DeleteQVRegion(&a[i]);
      DeleteQVRegion(&b[i]);
      DeleteQVRegion(&dst[i]);
    }
  }
}

void PeerFresh(benchmark::State& state, Op op, Size size) {
  std::vector<std::vector<QV_RECT>> rects[2];
  for (int p = 0; p < kPairs; ++p)
    for (int s = 0; s < 2; ++s) rects[s].push_back(PairRects(size.n, p, s));
  std::vector<pixman_region32_t> a(size.batch), b(size.batch), dst(size.batch);
  int next = 0;
  bool counted = false;
  for (auto _ : state) {
    for (int i = 0; i < size.batch; ++i, next = (next + 1) % kPairs) {
      PeerAtOnce(rects[0][next], &a[i]);
      PeerAtOnce(rects[1][next], &b[i]);
      pixman_region32_init(&dst[i]);
    }
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < size.batch; ++i) PeerDo(op, &a[i], &b[i], &dst[i]);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!counted) {
      counted = true;
      state.counters["rects"] = pixman_region32_n_rects(&dst[0]);
    }
    for (int i = 0; i < size.batch; ++i) {
      pixman_region32_fini(&a[i]);
      pixman_region32_fini(&b[i]);
      pixman_region32_fini(&dst[i]);
    }
  }
}

// Builds a batch of regions, each from its own rectangles, within one
// timing; the regions are deleted outside it.
void OursBuild(benchmark::State& state, Size size) {
  ScratchBoard::Get();
  std::vector<std::vector<QV_RECT>> rects;
  for (int p = 0; p < kPairs; ++p) rects.push_back(PairRects(size.n, p, 3));
  std::vector<QVRegion*> built(size.batch);
  int next = 0;
  bool checked = false;
  for (auto _ : state) {
    const int first = next;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < size.batch; ++i, next = (next + 1) % kPairs) built[i] = Ours(rects[next]);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!checked) {
      checked = true;
      pixman_region32_t want;
      Peer(rects[first], &want);
      if (!Agree(built[0], &want)) state.SkipWithError("result differs from pixman's");
      pixman_region32_fini(&want);
    }
    for (QVRegion*& r : built) DeleteQVRegion(&r);
  }
}

void PeerBuild(benchmark::State& state, Size size) {
  std::vector<std::vector<QV_RECT>> rects;
  for (int p = 0; p < kPairs; ++p) rects.push_back(PairRects(size.n, p, 3));
  std::vector<pixman_region32_t> built(size.batch);
  int next = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < size.batch; ++i, next = (next + 1) % kPairs) Peer(rects[next], &built[i]);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    for (pixman_region32_t& r : built) pixman_region32_fini(&r);
  }
}

void OursRepeated(benchmark::State& state, Op op, int n) {
  ScratchBoard::Get();
  QVRegion* a = Ours(RandomRects(n, 1));
  QVRegion* b = Ours(RandomRects(n, 2));
  QVRegion* dst = NewQVRegion();
  for (auto _ : state) {
    OursDo(op, a, b, dst);
    benchmark::DoNotOptimize(dst->pLOL);
  }
  pixman_region32_t pa, pb, want;
  Peer(RandomRects(n, 1), &pa);
  Peer(RandomRects(n, 2), &pb);
  pixman_region32_init(&want);
  PeerDo(op, &pa, &pb, &want);
  if (!Agree(dst, &want)) state.SkipWithError("result differs from pixman's");
  state.counters["rects"] = NumRectsInQVRegion(dst, ~0u);
  pixman_region32_fini(&pa);
  pixman_region32_fini(&pb);
  pixman_region32_fini(&want);
  DeleteQVRegion(&a);
  DeleteQVRegion(&b);
  DeleteQVRegion(&dst);
}

void PeerRepeated(benchmark::State& state, Op op, int n) {
  pixman_region32_t a, b, dst;
  Peer(RandomRects(n, 1), &a);
  Peer(RandomRects(n, 2), &b);
  pixman_region32_init(&dst);
  for (auto _ : state) {
    PeerDo(op, &a, &b, &dst);
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["rects"] = pixman_region32_n_rects(&dst);
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&dst);
}

int Register() {
  using benchmark::RegisterBenchmark;
  for (const Size& size : kSizes) {
    const std::string n = std::to_string(size.n);
    for (Op op : {kUnion, kSubtract, kIntersect}) {
      const std::string row = std::string("regions fresh ") + kOpNames[op] + " " + n;
      for (auto* b : {RegisterBenchmark((row + "/ours").c_str(), OursFresh, op, size),
                      RegisterBenchmark((row + "/peer").c_str(), PeerFresh, op, size)})
        b->UseManualTime()->MinTime(kFreshTime)->Unit(benchmark::kMicrosecond);
      halyard::bench::Targets()[row] = 1.0;
    }
    const std::string row = "regions build " + n;
    for (auto* b : {RegisterBenchmark((row + "/ours").c_str(), OursBuild, size),
                    RegisterBenchmark((row + "/peer").c_str(), PeerBuild, size)})
      b->UseManualTime()->MinTime(kFreshTime)->Unit(benchmark::kMicrosecond);
    halyard::bench::Targets()[row] = 1.0;
  }
  for (int n : {100, 1000}) {
    for (Op op : {kUnion, kSubtract, kIntersect}) {
      const std::string row = std::string("regions repeated ") + kOpNames[op] + " " + std::to_string(n);
      RegisterBenchmark((row + "/ours").c_str(), OursRepeated, op, n)->Unit(benchmark::kMicrosecond);
      RegisterBenchmark((row + "/peer").c_str(), PeerRepeated, op, n)->Unit(benchmark::kMicrosecond);
    }
  }
  halyard::bench::BuildNote() += QVRegionSelfChecksBuiltIn() ? ", self-checks on" : ", self-checks off";
  return 0;
}
const int registered = Register();

}  // namespace

HALYARD_RATIO_MAIN()
