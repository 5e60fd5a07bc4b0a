// Regions against pixman_region32 on the same rectangles: the three binary
// operations on two regions of N random rectangles each, and building a
// region by N rectangle unions. All pieces carry one tag, so both sides
// compute the same banded set; the first run of each pair checks that the
// results agree box for box.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <vector>

#include "QVRegion.h"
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

void OursOp(benchmark::State& state, Op op, int n) {
  ScratchBoard::Get();
  QVRegion* a = Ours(RandomRects(n, 1));
  QVRegion* b = Ours(RandomRects(n, 2));
  QVRegion* dst = NewQVRegion();
  pixman_region32_t pa, pb, want;
  Peer(RandomRects(n, 1), &pa);
  Peer(RandomRects(n, 2), &pb);
  pixman_region32_init(&want);
  for (auto _ : state) {
    switch (op) {
      case kUnion: UnionQVRegionWithQVRegion(a, b, dst); break;
      case kSubtract: RemoveQVRegionFromQVRegion(b, a, dst); break;
      case kIntersect: IntersectQVRegionWithQVRegion(a, b, dst); break;
    }
    benchmark::DoNotOptimize(dst->pLOL);
  }
  switch (op) {
    case kUnion: pixman_region32_union(&want, &pa, &pb); break;
    case kSubtract: pixman_region32_subtract(&want, &pa, &pb); break;
    case kIntersect: pixman_region32_intersect(&want, &pa, &pb); break;
  }
  if (!Agree(dst, &want)) state.SkipWithError("result differs from pixman's");
  state.counters["rects"] = NumRectsInQVRegion(dst, ~0u);
  pixman_region32_fini(&pa);
  pixman_region32_fini(&pb);
  pixman_region32_fini(&want);
  DeleteQVRegion(&a);
  DeleteQVRegion(&b);
  DeleteQVRegion(&dst);
}

void PeerOp(benchmark::State& state, Op op, int n) {
  pixman_region32_t a, b, dst;
  Peer(RandomRects(n, 1), &a);
  Peer(RandomRects(n, 2), &b);
  pixman_region32_init(&dst);
  for (auto _ : state) {
    switch (op) {
      case kUnion: pixman_region32_union(&dst, &a, &b); break;
      case kSubtract: pixman_region32_subtract(&dst, &a, &b); break;
      case kIntersect: pixman_region32_intersect(&dst, &a, &b); break;
    }
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["rects"] = pixman_region32_n_rects(&dst);
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&dst);
}

void OursBuild(benchmark::State& state, int n) {
  ScratchBoard::Get();
  std::vector<QV_RECT> rects = RandomRects(n, 3);
  for (auto _ : state) {
    QVRegion* r = Ours(rects);
    DeleteQVRegion(&r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void PeerBuild(benchmark::State& state, int n) {
  std::vector<QV_RECT> rects = RandomRects(n, 3);
  for (auto _ : state) {
    pixman_region32_t r;
    Peer(rects, &r);
    pixman_region32_fini(&r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

int Register() {
  const char* names[] = {"union", "subtract", "intersect"};
  for (int n : {100, 1000}) {
    for (Op op : {kUnion, kSubtract, kIntersect}) {
      std::string row = std::string("regions ") + names[op] + " " + std::to_string(n);
      benchmark::RegisterBenchmark((row + "/ours").c_str(), OursOp, op, n)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((row + "/peer").c_str(), PeerOp, op, n)->Unit(benchmark::kMicrosecond);
      halyard::bench::Targets()[row] = 1.0;
    }
  }
  benchmark::RegisterBenchmark("regions build 100/ours", OursBuild, 100)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("regions build 100/peer", PeerBuild, 100)->Unit(benchmark::kMicrosecond);
  halyard::bench::Targets()["regions build 100"] = 1.0;
  return 0;
}
const int registered = Register();

}  // namespace

HALYARD_RATIO_MAIN()
