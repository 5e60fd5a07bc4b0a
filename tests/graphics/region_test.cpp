// Regions: the basic operations, simplification, the operations between two
// regions and the queries, checked against a pixel-set model and against the
// invariants of the band structure after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "QVRect.h"
#include "QVRegion.h"
#include "QVRegionCheck.h"
#include "QVRegionScratch.h"
#include "library_fixture.h"
#include "stdout_death.h"
#include "sysinit.h"
#include "trace.h"

using halyard::testing::LibraryTest;

namespace {

using Pixels = std::map<std::pair<int, int>, uint32_t>;  // (x, y) -> tag

// One stored rectangle with its tag, copied out of the node list so that tests can compare by
// value. The tag is a set of bits, not a number.
struct Piece {
  QV_RECT r;
  uint32_t tag;
};
// Compares the tag as well as the shape; the vector comparisons below rest on this.
bool operator==(const Piece& a, const Piece& b) {
  return a.r.x == b.r.x && a.r.y == b.r.y && a.r.w == b.r.w && a.r.h == b.r.h && a.tag == b.tag;
}
// Lets the test framework print the pieces of a failed comparison.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "(" << p.r.x << "," << p.r.y << "," << p.r.w << "," << p.r.h << " tag " << p.tag << ")";
}

bool Same(const QV_RECT& a, QV_RECT b) { return RectsEqual(&a, &b) != 0; }

// Walks bands in list order and pieces within each band, so order counts in a comparison. The band
// grouping is lost, which is why SameState compares band rows separately.
std::vector<Piece> Pieces(const QVRegion* region) {
  std::vector<Piece> out;
  for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext) out.push_back({r->rect, r->tag});
  return out;
}

// Every invariant of the band structure, as the library checks it;
// `simplified` adds the two that simplification establishes.
::testing::AssertionResult Wellformed(const QVRegion* region, bool simplified = false) {
  int band = 0;
  // A null answer means well formed; otherwise the text names the broken rule and band receives
  // the position of the offending band, counted from 0.
  if (const char* why = QVRegionMalformation(region, simplified ? 1 : 0, &band))
    return ::testing::AssertionFailure() << "band " << band << " " << why;
  return ::testing::AssertionSuccess();
}

// Paints the pieces into a pixel map. Overlapping pieces would overwrite one another unnoticed, so
// tests pair this with Wellformed. A piece with tag 0 still makes entries, while an empty piece
// makes none.
Pixels Render(const QVRegion* region) {
  Pixels px;
  for (const Piece& p : Pieces(region))
    for (int y = p.r.y; y < p.r.y + p.r.h; ++y)
      for (int x = p.r.x; x < p.r.x + p.r.w; ++x) px[{x, y}] = p.tag;
  return px;
}

// A pixel not yet in the map is created with 0 and then takes the bits of tag.
void ModelUnion(Pixels& m, const QV_RECT& r, uint32_t tag) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) m[{x, y}] |= tag;
}
// Clears just the bits in tag, and a pixel disappears when no bit is left: removing 2 from 3
// leaves 1, removing 3 erases it.
void ModelRemove(Pixels& m, const QV_RECT& r, uint32_t tag) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      auto it = m.find({x, y});
      if (it == m.end()) continue;
      it->second &= ~tag;
      if (it->second == 0) m.erase(it);
    }
}
// Starts from a and ORs in b, so a pixel in both carries the bits of both.
Pixels ModelUnion(const Pixels& a, const Pixels& b) {
  Pixels out = a;
  for (auto& [k, t] : b) out[k] |= t;
  return out;
}
// Tag bits are subtracted pixel by pixel: 3 less 2 leaves 1, 3 less 7 leaves no pixel.
Pixels ModelSubtract(const Pixels& from, const Pixels& removed) {
  Pixels out;
  for (auto& [k, t] : from) {
    auto it = removed.find(k);
    uint32_t left = it == removed.end() ? t : t & ~it->second;
    if (left != 0) out[k] = left;
  }
  return out;
}
// A pixel survives if both sides have it and their tags share a bit.
Pixels ModelIntersect(const Pixels& a, const Pixels& b) {
  Pixels out;
  for (auto& [k, t] : a) {
    auto it = b.find(k);
    if (it != b.end() && (t & it->second) != 0) out[k] = t & it->second;
  }
  return out;
}
// Uses a as a plain shape whose tags do not matter; the surviving pixels keep b's tags unchanged.
Pixels ModelFlat(const Pixels& a, const Pixels& b) {
  Pixels out;
  for (auto& [k, t] : b)
    if (a.count(k) != 0) out[k] = t;
  return out;
}

// Owns the regions its tests make. TearDown deletes them and then checks that their nodes went
// back to the shared pools, so a leak in an operation fails the test that caused it.
class Regions : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    // A failure here is fatal to the set-up, and the test body is then not run.
    ASSERT_EQ(QVSys_Inited, 1);
  }
  void TearDown() override {
    // This has to come before the count below, since nodes held by a living region are not on the
    // global lists.
    for (QVRegion*& r : owned_) DeleteQVRegion(&r);
    // With no region alive, every node ever made is back on the global lists.
    if (qvregion_shm_data != nullptr && checkPools_) {
      // Read before Ravelin_Terminate, while the shared data is still in place.
      size_t bands = 0, rects = 0;
      for (LOL* n = qvregion_shm_data->pGlobalLOL; n != nullptr; n = n->pNext) ++bands;
      for (RectList* n = qvregion_shm_data->pGlobalRectList; n != nullptr; n = n->pNext) ++rects;
      // The counter holds the number of chunks taken, so times the chunk size it gives the nodes
      // in existence. A band node still held somewhere makes the list shorter than that.
      EXPECT_EQ(bands, size_t{*alloclol} * QVREGION_LOL_CHUNK);
      EXPECT_EQ(rects, size_t{*allocrl} * QVREGION_RECT_CHUNK);
    }
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  // Builds a region by uniting the pieces one at a time, source and destination being the same.
  // The result is left unsimplified. The fixture owns it: a test that deletes it early must also
  // take it out of owned_.
  QVRegion* Make(std::initializer_list<Piece> pieces = {}) {
    QVRegion* r = NewQVRegion();
    EXPECT_NE(r, nullptr);
    owned_.push_back(r);
    for (const Piece& p : pieces) EXPECT_EQ(UnionRectWithQVRegion(&p.r, p.tag, r, r), noError);
    return r;
  }
  // Random region of a few tagged rectangles on a 16 x 16 grid, some removed.
  QVRegion* Random(std::mt19937& rng, Pixels& model) {
    QVRegion* r = Make();
    std::uniform_int_distribution<int> pos(0, 13), size(1, 7), tag(1, 15), count(0, 5);
    model.clear();
    // The count may be 0, and a removal may come first, so empty regions and removals from empty
    // regions are covered too.
    for (int n = count(rng); n > 0; --n) {
      QV_RECT q{pos(rng), pos(rng), size(rng), size(rng)};
      uint32_t t = static_cast<uint32_t>(tag(rng));
      // About one step in four removes; the model follows with the same rectangle and tag.
      if (rng() % 4 == 0) {
        EXPECT_EQ(RemoveRectFromQVRegion(&q, t, r, r), noError);
        ModelRemove(model, q, t);
      } else {
        EXPECT_EQ(UnionRectWithQVRegion(&q, t, r, r), noError);
        ModelUnion(model, q, t);
      }
      EXPECT_TRUE(Wellformed(r));
    }
    return r;
  }
  // The newest region is at the back. Tests that release regions early rely on this and delete
  // owned_.back() before popping it.
  std::vector<QVRegion*> owned_;
  // While true, TearDown compares the pools with the number of nodes allocated.
  bool checkPools_ = true;
};

TEST_F(Regions, BasicOperationsSplitBandsAndPieces) {
  // The two expected lists differ because an operation cuts but does not merge. In "band split",
  // rows 0..10 united with rows 5..15 are stored as three bands, 0..5, 5..10 and 10..15, and
  // simplification joins them into one of height 15.
  struct Case {
    const char* what;
    std::vector<Piece> start;
    bool remove;
    Piece op;
    std::vector<Piece> stored;      // as the operation leaves it
    std::vector<Piece> simplified;  // after simplification
  } cases[] = {
      {"into empty", {}, false, {{0, 0, 10, 10}, 1}, {{{0, 0, 10, 10}, 1}}, {{{0, 0, 10, 10}, 1}}},
      {"overlap ORs tags", {{{0, 0, 10, 10}, 1}}, false, {{5, 0, 10, 10}, 2},
       {{{0, 0, 5, 10}, 1}, {{5, 0, 5, 10}, 3}, {{10, 0, 5, 10}, 2}},
       {{{0, 0, 5, 10}, 1}, {{5, 0, 5, 10}, 3}, {{10, 0, 5, 10}, 2}}},
      {"touching joins", {{{0, 0, 10, 10}, 1}}, false, {{10, 0, 10, 10}, 1},
       {{{0, 0, 10, 10}, 1}, {{10, 0, 10, 10}, 1}}, {{{0, 0, 20, 10}, 1}}},
      {"band above joins", {{{0, 10, 10, 10}, 1}}, false, {{0, 0, 10, 10}, 1},
       {{{0, 0, 10, 10}, 1}, {{0, 10, 10, 10}, 1}}, {{{0, 0, 10, 20}, 1}}},
      {"band split", {{{0, 0, 10, 10}, 1}}, false, {{0, 5, 10, 10}, 1},
       {{{0, 0, 10, 5}, 1}, {{0, 5, 10, 5}, 1}, {{0, 10, 10, 5}, 1}}, {{{0, 0, 10, 15}, 1}}},
      {"remove middle", {{{0, 0, 10, 10}, 1}}, true, {{3, 0, 4, 10}, 1},
       {{{0, 0, 3, 10}, 1}, {{7, 0, 3, 10}, 1}}, {{{0, 0, 3, 10}, 1}, {{7, 0, 3, 10}, 1}}},
      {"remove some bits", {{{0, 0, 10, 10}, 3}}, true, {{3, 0, 4, 10}, 2},
       {{{0, 0, 3, 10}, 3}, {{3, 0, 4, 10}, 1}, {{7, 0, 3, 10}, 3}},
       {{{0, 0, 3, 10}, 3}, {{3, 0, 4, 10}, 1}, {{7, 0, 3, 10}, 3}}},
      {"remove whole band", {{{0, 0, 10, 10}, 1}, {{0, 20, 10, 10}, 1}}, true, {{-5, 15, 30, 20}, 1},
       {{{0, 0, 10, 10}, 1}}, {{{0, 0, 10, 10}, 1}}},
      {"remove in a gap", {{{0, 0, 10, 10}, 1}}, true, {{0, 20, 10, 10}, 1},
       {{{0, 0, 10, 10}, 1}}, {{{0, 0, 10, 10}, 1}}},
      {"zero width", {{{0, 0, 10, 10}, 1}}, false, {{3, 3, 0, 4}, 1}, {{{0, 0, 10, 10}, 1}},
       {{{0, 0, 10, 10}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVRegion* r = Make();
    for (const Piece& p : c.start) ASSERT_EQ(UnionRectWithQVRegion(&p.r, p.tag, r, r), noError);
    // The start is brought to merged form first, so the stored column shows cuts made by the
    // tested operation alone.
    SimplifyQVRegion(r);
    ErrCode e = c.remove ? RemoveRectFromQVRegion(&c.op.r, c.op.tag, r, r)
                         : UnionRectWithQVRegion(&c.op.r, c.op.tag, r, r);
    EXPECT_EQ(e, noError);
    EXPECT_TRUE(Wellformed(r));
    // Taken before the next simplification, which would hide how the operation split its bands.
    EXPECT_EQ(Pieces(r), c.stored);
    SimplifyQVRegion(r);
    EXPECT_EQ(r->bDirty, 0);
    EXPECT_TRUE(Wellformed(r, true));
    EXPECT_EQ(Pieces(r), c.simplified);
  }
}

TEST_F(Regions, SourceIsLeftAloneWhenTheDestinationDiffers) {
  QVRegion* src = Make({{{0, 0, 10, 10}, 1}});
  // Holds something unrelated beforehand; it must be gone afterwards, as the destination is
  // replaced and not added to.
  QVRegion* dst = Make({{{50, 50, 5, 5}, 4}});
  const QV_RECT add{5, 5, 10, 10};
  ASSERT_EQ(UnionRectWithQVRegion(&add, 2, src, dst), noError);
  EXPECT_EQ(Render(src), Render(Make({{{0, 0, 10, 10}, 1}})));
  Pixels want;
  ModelUnion(want, {0, 0, 10, 10}, 1);
  ModelUnion(want, add, 2);
  EXPECT_EQ(Render(dst), want);
  ASSERT_EQ(RemoveRectFromQVRegion(&add, 1, src, dst), noError);
  ModelRemove(want = {}, add, 1);
  // Computed from src alone. The tag 2 area that the union put into dst must not show up, because
  // the removal reads src and not dst's old content.
  Pixels srcOnly;
  ModelUnion(srcOnly, {0, 0, 10, 10}, 1);
  ModelRemove(srcOnly, add, 1);
  EXPECT_EQ(Render(dst), srcOnly);
  // The removal cut a corner out of the copy; src itself still has its one uncut piece.
  EXPECT_EQ(Pieces(src).size(), 1u);
}

TEST_F(Regions, RandomBasicOperationsMatchThePixelModel) {
  // A fixed seed, so a failing round number comes back on the next run of the same build.
  std::mt19937 rng(20261231);
  for (int round = 0; round < 300; ++round) {
    Pixels model;
    QVRegion* r = Random(rng, model);
    ASSERT_EQ(Render(r), model) << "round " << round;
    SimplifyQVRegion(r);
    ASSERT_TRUE(Wellformed(r, true)) << "round " << round;
    // Simplification may regroup pieces but must not change a pixel or a tag.
    ASSERT_EQ(Render(r), model) << "round " << round;
    // Queries read the stored pieces.
    uint32_t area = 0;
    // A pixel counts once if its tag shares a bit with the mask, however many bits match.
    for (auto& [k, t] : model) area += (t & 0x5u) != 0;
    EXPECT_EQ(QVRegionArea(r, 0x5), static_cast<int32_t>(area));
    // Starts at -1 so that points left of and above the region are asked for as well.
    for (int y = -1; y < 17; y += 3)
      for (int x = -1; x < 17; x += 2) {
        auto it = model.find({x, y});
        EXPECT_EQ(IsPointInQVRegion(r, 0x3, x, y) != 0, it != model.end() && (it->second & 0x3) != 0);
      }
    EXPECT_EQ(CheckQVRegionContent(r) != 0, !model.empty());
    // Random makes exactly one region, so the last one owned is r. Deleting it now keeps the
    // rounds from piling up regions.
    DeleteQVRegion(&owned_.back());
    owned_.pop_back();
  }
}

// Which operand, if any, doubles as the destination. In-place use matters because the operation
// then overwrites what it is still reading.
enum class Target { kThird, kFirst, kSecond };

TEST_F(Regions, RandomCombinationsMatchThePixelModel) {
  std::mt19937 rng(4122);
  for (int round = 0; round < 200; ++round) {
    for (Target target : {Target::kThird, Target::kFirst, Target::kSecond}) {
      for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE(::testing::Message() << "round " << round << " op " << op << " target "
                                          << static_cast<int>(target));
        Pixels ma, mb;
        QVRegion* a = Random(rng, ma);
        QVRegion* b = Random(rng, mb);
        // A separate destination starts with a tag 8 square, which must not survive into the
        // result.
        QVRegion* dst = target == Target::kFirst ? a : target == Target::kSecond ? b : Make({{{3, 3, 2, 2}, 8}});
        Pixels want;
        ErrCode e = noError;
        switch (op) {
          case 0: e = UnionQVRegionWithQVRegion(a, b, dst); want = ModelUnion(ma, mb); break;
          case 1: e = IntersectQVRegionWithQVRegion(a, b, dst); want = ModelIntersect(ma, mb); break;
          case 2: e = FlatIntersectQVRegionWithQVRegion(a, b, dst); want = ModelFlat(ma, mb); break;
          case 3:
            if (dst == a) dst = b;  // the removed region cannot be the target
            // The first argument is taken away from the second, so the model call has its operands
            // the other way round: b less a.
            e = RemoveQVRegionFromQVRegion(a, b, dst);
            want = ModelSubtract(mb, ma);
            break;
        }
        ASSERT_EQ(e, noError);
        ASSERT_TRUE(Wellformed(dst, true));
        ASSERT_EQ(Render(dst), want);
        // An operand that is not the destination must keep its pixels. Pieces are not compared
        // here, since the operation may simplify its operands.
        if (dst != a) { EXPECT_EQ(Render(a), ma); }
        if (dst != b) { EXPECT_EQ(Render(b), mb); }
        // Simplified regions are equal exactly when their pixels are.
        QVRegion* other = Make();
        // Rebuilds the expected area from single pixels, the most fragmented way to make it.
        for (auto& [k, t] : want) {
          QV_RECT px{k.first, k.second, 1, 1};
          ASSERT_EQ(UnionRectWithQVRegion(&px, t, other, other), noError);
        }
        // Holds only if simplification reaches one form no matter how the area was put together.
        EXPECT_TRUE(QVRegionEqual(dst, other));
        while (!owned_.empty()) {
          DeleteQVRegion(&owned_.back());
          owned_.pop_back();
        }
      }
    }
  }
}

TEST_F(Regions, CombinationEdgeCases) {
  // A region with itself.
  QVRegion* a = Make({{{0, 0, 10, 10}, 1}, {{20, 5, 5, 5}, 2}});
  Pixels before = Render(a);
  // Operands and destination are all the same region here, which must come through unchanged.
  EXPECT_EQ(UnionQVRegionWithQVRegion(a, a, a), noError);
  EXPECT_EQ(Render(a), before);
  EXPECT_EQ(IntersectQVRegionWithQVRegion(a, a, a), noError);
  EXPECT_EQ(Render(a), before);
  EXPECT_EQ(FlatIntersectQVRegionWithQVRegion(a, a, a), noError);
  EXPECT_EQ(Render(a), before);
  QVRegion* third = Make({{{1, 1, 1, 1}, 1}});
  // The destination has to be a third region, as a removed region may not be the target. The old
  // content of third goes as well.
  EXPECT_EQ(RemoveQVRegionFromQVRegion(a, a, third), noError);
  EXPECT_EQ(third->pLOL, nullptr);

  // Intersection keeps the AND of the tags and drops what ANDs to 0.
  QVRegion* x = Make({{{0, 0, 10, 10}, 3}});
  // Overlaps x in columns 5 to 9. Tags 3 and 6 share bit 2, so that part stays with tag 2; 3 and 4
  // share nothing, so with y4 the result has no band.
  QVRegion* y6 = Make({{{5, 0, 10, 10}, 6}});
  QVRegion* y4 = Make({{{5, 0, 10, 10}, 4}});
  QVRegion* out = Make();
  EXPECT_EQ(IntersectQVRegionWithQVRegion(x, y6, out), noError);
  EXPECT_EQ(Pieces(out), (std::vector<Piece>{{{5, 0, 5, 10}, 2}}));
  EXPECT_EQ(IntersectQVRegionWithQVRegion(x, y4, out), noError);
  EXPECT_EQ(out->pLOL, nullptr);

  // The flat intersection keeps b's tags, also when b is the target.
  QVRegion* fa = Make({{{0, 0, 10, 10}, 1}});
  EXPECT_EQ(FlatIntersectQVRegionWithQVRegion(fa, y6, out), noError);
  EXPECT_EQ(Pieces(out), (std::vector<Piece>{{{5, 0, 5, 10}, 6}}));
  // The destination is the operand whose tags must be kept, so those tags have to outlive the
  // overwriting. The result is tag 6, not fa's 1.
  EXPECT_EQ(FlatIntersectQVRegionWithQVRegion(fa, y6, y6), noError);
  EXPECT_EQ(Pieces(y6), (std::vector<Piece>{{{5, 0, 5, 10}, 6}}));

  // Null and empty operands.
  QVRegion* empty = Make();
  // A null operand counts as an empty region in a union.
  EXPECT_EQ(UnionQVRegionWithQVRegion(nullptr, empty, out), noError);
  EXPECT_EQ(out->pLOL, nullptr);
  EXPECT_EQ(UnionQVRegionWithQVRegion(nullptr, x, out), noError);
  EXPECT_TRUE(QVRegionEqual(out, x));
  // With nothing to remove the call leaves out alone instead of copying the empty region into it,
  // so out still equals x from the union above.
  EXPECT_EQ(RemoveQVRegionFromQVRegion(nullptr, empty, out), noError);
  EXPECT_TRUE(QVRegionEqual(out, x));  // untouched
  // Removing from null empties the destination completely, its cached nodes included, which is
  // what QVRegionIsEmpty asks for.
  EXPECT_EQ(RemoveQVRegionFromQVRegion(x, nullptr, out), noError);
  EXPECT_TRUE(QVRegionIsEmpty(out));
  EXPECT_TRUE(QVRegionEqual(nullptr, empty));
  EXPECT_FALSE(QVRegionEqual(x, empty));

  // A rectangle: inside it with ANDed tags; a zero-sized one empties dst.
  const QV_RECT window{5, 2, 20, 3};
  EXPECT_EQ(IntersectRectWithQVRegion(&window, 1, x, out), noError);
  EXPECT_EQ(Pieces(out), (std::vector<Piece>{{{5, 2, 5, 3}, 1}}));
  const QV_RECT none{5, 2, 0, 3};
  EXPECT_EQ(IntersectRectWithQVRegion(&none, 1, x, out), noError);
  EXPECT_FALSE(CheckQVRegionContent(out));
  EXPECT_FALSE(QVRegionEqual(x, Make({{{0, 0, 10, 10}, 7}})));  // same shape, other tag
}

struct Reported {
  std::vector<Piece> pieces;
};
// The callback's one user argument is 32 bits wide and cannot carry a pointer on a 64-bit system,
// so the collecting object is reached through this global. Set it before iterating with Collect.
Reported* g_reported = nullptr;
// Checks that the user argument arrives unchanged and records the piece. It answers 0, and the
// iteration carries on to the end.
int32_t Collect(const QV_RECT* r, uint32_t tag, int32_t userArg) {
  EXPECT_EQ(userArg, 77);
  g_reported->pieces.push_back({*r, tag});
  return 0;
}

TEST_F(Regions, IterationOrderAndVerticalRuns) {
  // Added from the bottom right upwards, so the order expected below comes from the structure and
  // not from insertion.
  QVRegion* r = Make({{{20, 10, 5, 10}, 1}, {{0, 10, 5, 10}, 1}, {{10, 0, 5, 10}, 1}, {{0, 0, 5, 10}, 1}});
  Reported seen;
  g_reported = &seen;
  IterateQVRegion(r, Collect, 77, 0);
  EXPECT_EQ(seen.pieces, (std::vector<Piece>{{{0, 0, 5, 10}, 1}, {{10, 0, 5, 10}, 1},
                                             {{0, 10, 5, 10}, 1}, {{20, 10, 5, 10}, 1}}));
  seen.pieces.clear();
  // A last argument of 1 joins equal columns of adjoining bands: {0,0,5,10} and {0,10,5,10} are
  // reported once as {0,0,5,20}, at the place of the upper one, and the lower one is skipped
  // later.
  IterateQVRegion(r, Collect, 77, 1);
  EXPECT_EQ(seen.pieces, (std::vector<Piece>{{{0, 0, 5, 20}, 1}, {{10, 0, 5, 10}, 1}, {{20, 10, 5, 10}, 1}}));
  // A three-band run is reported once, and a tag change stops it.
  QVRegion* run = Make({{{0, 0, 4, 3}, 1}, {{10, 0, 4, 3}, 1}, {{0, 3, 4, 3}, 1}, {{0, 6, 4, 3}, 1},
                        {{0, 9, 4, 3}, 2}});
  seen.pieces.clear();
  IterateQVRegion(run, Collect, 77, 1);
  // Three bands of height 3 make one piece of height 9. The fourth has the same columns but tag 2,
  // so it is reported by itself.
  EXPECT_EQ(seen.pieces, (std::vector<Piece>{{{0, 0, 4, 9}, 1}, {{10, 0, 4, 3}, 1}, {{0, 9, 4, 3}, 2}}));
  seen.pieces.clear();
  IterateQVRegion(nullptr, Collect, 77, 1);
  EXPECT_TRUE(seen.pieces.empty());
  // The object it points to is local to this test.
  g_reported = nullptr;
}

TEST_F(Regions, QueriesByMaskAndByTag) {
  // Point, count, area and n-th queries take a mask and accept a tag sharing a bit with it, while
  // the edge query wants the tag exactly. Tag 3 on the last piece tells the two apart.
  QVRegion* r = Make({{{0, 0, 10, 10}, 1}, {{20, 0, 10, 10}, 2}, {{0, 20, 10, 5}, 3}});
  EXPECT_TRUE(IsPointInQVRegion(r, 1, 0, 0));
  EXPECT_TRUE(IsPointInQVRegion(r, 1, 9, 9));
  EXPECT_FALSE(IsPointInQVRegion(r, 1, 10, 5));
  EXPECT_FALSE(IsPointInQVRegion(r, 4, 0, 0));
  EXPECT_FALSE(IsPointInQVRegion(nullptr, 1, 0, 0));
  EXPECT_EQ(NumRectsInQVRegion(r, 0x1), 2u);
  EXPECT_EQ(NumRectsInQVRegion(r, 0x3), 3u);
  EXPECT_EQ(NumRectsInQVRegion(nullptr, 0x3), 0u);
  // Tags 2 and 3 both contain bit 2: 10 * 10 + 10 * 5 = 150.
  EXPECT_EQ(QVRegionArea(r, 0x2), 150);
  QV_RECT nth{-1, -1, -1, -1};
  // The index starts at 0 and counts matching pieces only. The tag 2 piece is skipped, so index 1
  // is the tag 3 piece.
  GetNthRectInQVRegion(r, 0x1, 1, &nth);
  EXPECT_TRUE(Same(nth, {0, 20, 10, 5}));
  // Filled with -1 so that a write would show.
  QV_RECT keep{-1, -1, -1, -1};
  GetNthRectInQVRegion(r, 0x1, 2, &keep);  // n equal to the count
  EXPECT_EQ(keep.x, -1);
  EXPECT_EQ(keep.w, -1);

  QV_RECT res{100, 100, 7, 7};
  // A line without height finds nothing even though it crosses the region, but res is still
  // written.
  EXPECT_FALSE(IntersectEdgeWithQVRegion(r, 1, QV_RECT{0, 5, 30, 0}, &res));  // flat line
  EXPECT_EQ(res.h, 0);  // the last intersection computed, flat
  EXPECT_TRUE(IntersectEdgeWithQVRegion(r, 2, QV_RECT{0, 5, 30, 1}, &res));
  EXPECT_TRUE(Same(res, {20, 5, 10, 1}));
  // One row high: only the band holding the row is looked at.
  EXPECT_FALSE(IntersectEdgeWithQVRegion(r, 3, QV_RECT{0, 5, 30, 1}, &res));
  // One column wide and 30 high, so it passes the first band and meets the tag 3 piece at rows 20
  // to 24.
  EXPECT_TRUE(IntersectEdgeWithQVRegion(r, 3, QV_RECT{5, 0, 1, 30}, &res));
  EXPECT_TRUE(Same(res, {5, 20, 1, 5}));
  // Tag 3 has bit 1, but the match is exact.
  EXPECT_TRUE(IntersectEdgeWithQVRegion(r, 1, QV_RECT{5, 0, 1, 30}, &res));
  EXPECT_TRUE(Same(res, {5, 0, 1, 10}));
  // Bit 1 is in the tag, yet asking for 1 fails, because 3 is not 1.
  QVRegion* three = Make({{{0, 0, 10, 10}, 3}});
  EXPECT_FALSE(IntersectEdgeWithQVRegion(three, 1, QV_RECT{0, 5, 30, 1}, &res));
  EXPECT_FALSE(IntersectEdgeWithQVRegion(nullptr, 1, QV_RECT{0, 5, 30, 1}, &res));
}

// The rectangle nodes of a region in walking order.
std::vector<const void*> WalkedRects(const QVRegion* r) {
  // Addresses are kept untyped, for comparing identity and order only; the nodes are not read
  // through them.
  std::vector<const void*> out;
  for (const LOL* b = r->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* q = b->pRectList; q != nullptr; q = q->pNext) out.push_back(q);
  return out;
}
// Many random basic operations leave a region's nodes scattered.
QVRegion* Scattered(QVRegion* r, std::mt19937& rng, int steps) {
  // Rectangles are drawn from a wide area so that they break into many bands and pieces. Removals
  // clear bit 1 only, so parts with tag 2 stay. The region is returned so that a fresh one can be
  // passed straight in.
  std::uniform_int_distribution<int> pos(0, 900), size(1, 120);
  for (int i = 0; i < steps; ++i) {
    const QV_RECT q{pos(rng), pos(rng), size(rng), size(rng)};
    if (rng() % 5 == 0)
      RemoveRectFromQVRegion(&q, 1, r, r);
    else
      UnionRectWithQVRegion(&q, 1 + rng() % 2, r, r);
  }
  return r;
}

// Works for band and rectangle nodes alike, since both link through pNext. A null list counts 0.
template <typename Node>
size_t Count(const Node* n) {
  size_t k = 0;
  for (; n != nullptr; n = n->pNext) ++k;
  return k;
}
// Nodes in use plus those in the region's own free list, which is what the region keeps from the
// global pools.
size_t HeldRects(const QVRegion* r) { return WalkedRects(r).size() + Count(r->pLocalRectList); }
// The same sum for band nodes.
size_t HeldBands(const QVRegion* r) {
  size_t k = Count(r->pLocalLOL);
  for (const LOL* b = r->pLOL; b != nullptr; b = b->pNext) ++k;
  return k;
}

// A region built piece by piece is laid out in walking order when it is
// simplified, keeping its pieces and the nodes it holds. An operation then
// writes its result into nodes taken in runs, each from its lowest address
// up: with the pools as a new board has them, the whole result lies in
// address order. Its operands keep their nodes.
TEST_F(Regions, SimplifiedRegionsAndResultsLieInAddressOrder) {
  std::mt19937 rng(11);
  QVRegion* a = Scattered(Make(), rng, 300);
  QVRegion* b = Scattered(Make(), rng, 300);
  const std::vector<const void*> dirtyWalk = WalkedRects(a);
  // A condition of the test: had the nodes been in order already, the sorted check after
  // simplification would prove nothing.
  ASSERT_FALSE(std::is_sorted(dirtyWalk.begin(), dirtyWalk.end()));
  const Pixels before = Render(a);
  const size_t rects = HeldRects(a), bands = HeldBands(a);
  SimplifyQVRegion(a);
  SimplifyQVRegion(b);
  EXPECT_TRUE(Wellformed(a, true));
  EXPECT_EQ(Render(a), before);
  // Nodes that merging sets free go to the region's local lists, so the sum of used and cached
  // nodes stays the same.
  EXPECT_EQ(HeldRects(a), rects);
  EXPECT_EQ(HeldBands(a), bands);
  // Taken after simplification, so the operations below have no reason to change the pieces or
  // move the nodes of a and b.
  const std::vector<Piece> pa = Pieces(a), pb = Pieces(b);
  const std::vector<const void*> nodesOfA = WalkedRects(a), nodesOfB = WalkedRects(b);
  EXPECT_TRUE(std::is_sorted(nodesOfA.begin(), nodesOfA.end()));
  for (int op = 0; op < 3; ++op) {
    SCOPED_TRACE(::testing::Message() << "op " << op);
    QVRegion* dst = Make();
    ErrCode e = op == 0   ? UnionQVRegionWithQVRegion(a, b, dst)
                : op == 1 ? RemoveQVRegionFromQVRegion(b, a, dst)
                          : IntersectQVRegionWithQVRegion(a, b, dst);
    ASSERT_EQ(e, noError);
    const std::vector<const void*> walked = WalkedRects(dst);
    // Guards against a result too small for its order to mean much.
    ASSERT_GT(walked.size(), 100u);
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
    EXPECT_EQ(WalkedRects(a), nodesOfA);
    EXPECT_EQ(WalkedRects(b), nodesOfB);
    EXPECT_EQ(Pieces(a), pa);
    EXPECT_EQ(Pieces(b), pb);
  }
}

// Two regions built side by side take their refills in turns, so that
// either one's nodes spread over more than one chunk: deleted, a region
// gives all its nodes back to the front of the global lists in address
// order.
TEST_F(Regions, DeletedRegionGivesItsNodesBackInAddressOrder) {
  std::mt19937 rng(5);
  QVRegion* a = Make();
  QVRegion* b = Make();
  // One step each in turn, so the refills of both regions alternate and neither gets neighbouring
  // chunks.
  for (int i = 0; i < 400; ++i) {
    Scattered(a, rng, 1);
    Scattered(b, rng, 1);
  }
  std::vector<const void*> rects = WalkedRects(a);
  // Cached nodes go back on deletion too, so they belong to the expected list.
  for (const RectList* n = a->pLocalRectList; n != nullptr; n = n->pNext) rects.push_back(n);
  std::vector<const void*> bands;
  for (const LOL* n = a->pLOL; n != nullptr; n = n->pNext) bands.push_back(n);
  for (const LOL* n = a->pLocalLOL; n != nullptr; n = n->pNext) bands.push_back(n);
  // Sorting turns the collected nodes into the order expected on the global list.
  std::sort(rects.begin(), rects.end());
  std::sort(bands.begin(), bands.end());
  ASSERT_GT(rects.size(), 512u);
  // The pointers are typed again so that the difference counts nodes. More than a chunk's worth
  // between the lowest and highest proves that the nodes span several chunks.
  ASSERT_GT(static_cast<const RectList*>(rects.back()) - static_cast<const RectList*>(rects.front()),
            QVREGION_RECT_CHUNK);
  // DeleteQVRegion clears only the pointer it is given. The copy in owned_ would dangle and be
  // deleted a second time in TearDown.
  owned_.erase(std::find(owned_.begin(), owned_.end(), a));
  DeleteQVRegion(&a);
  std::vector<const void*> frontRects, frontBands;
  // Reads just as many nodes as the region held; the list goes on behind them with nodes that were
  // free before.
  for (const RectList* n = qvregion_shm_data->pGlobalRectList; n != nullptr && frontRects.size() < rects.size();
       n = n->pNext)
    frontRects.push_back(n);
  for (const LOL* n = qvregion_shm_data->pGlobalLOL; n != nullptr && frontBands.size() < bands.size();
       n = n->pNext)
    frontBands.push_back(n);
  EXPECT_EQ(frontRects, rects);
  EXPECT_EQ(frontBands, bands);
}

TEST_F(Regions, LifeTagsAndGaps) {
  const QV_RECT r0{0, 0, 10, 10};
  QVRegion* fromRect = NewQVRegionFromRect(&r0, 9);
  owned_.push_back(fromRect);
  EXPECT_EQ(Pieces(fromRect), (std::vector<Piece>{{r0, 9}}));
  // A single piece has nothing to merge, so the region starts clean.
  EXPECT_EQ(fromRect->bDirty, 0);
  const QV_RECT flat{0, 0, 0, 5};
  // A union would drop a rectangle of zero width, but this way of making a region stores it.
  QVRegion* zero = NewQVRegionFromRect(&flat, 1);  // kept as given
  owned_.push_back(zero);
  EXPECT_EQ(Pieces(zero).size(), 1u);
  QVRegion* none = NewQVRegionFromRect(nullptr, 1);
  owned_.push_back(none);
  EXPECT_EQ(none->pLOL, nullptr);
  EXPECT_FALSE(QVRegionIsEmpty(none));  // holds its caches
  // Hands the cached nodes back as well, and after that the region counts as empty.
  MakeQVRegionEmpty(none);
  EXPECT_TRUE(QVRegionIsEmpty(none));

  QVRegion* copy = nullptr;
  // Two touching pieces of one tag, still unmerged. The copy must take over both pieces and the
  // dirty flag instead of tidying up.
  QVRegion* dirty = Make({{{0, 0, 5, 10}, 1}, {{5, 0, 5, 10}, 1}});
  ASSERT_EQ(CopyQVRegion(dirty, &copy), noError);
  owned_.push_back(copy);
  EXPECT_EQ(copy->bDirty, 1);
  EXPECT_EQ(Pieces(copy), Pieces(dirty));

  // The overlap gives three pieces with tags 1, 3 and 2. Once they share tag 5 they merge into one
  // 15 wide, so setting the tag also simplifies.
  QVRegion* three = Make({{{0, 0, 10, 10}, 1}, {{5, 0, 10, 10}, 2}});
  SetTagToValue(three, 5);
  EXPECT_EQ(Pieces(three), (std::vector<Piece>{{{0, 0, 15, 10}, 5}}));
  EXPECT_EQ(three->bDirty, 0);
  setTagtodefault(three);
  EXPECT_EQ(Pieces(three)[0].tag, QVREGION_DEFAULT_TAG);
  FlattenQVRegion(three);
  EXPECT_EQ(Pieces(three)[0].tag, QVREGION_FLAT_TAG);

  QVRegion* gaps = Make({{{0, 0, 4, 4}, 1}, {{6, 0, 4, 4}, 1}, {{0, 7, 10, 4}, 1}});
  // Up to 1 column and 3 rows may be bridged. The 2-column gap stays, so the upper band's columns
  // differ from the lower one's and the 3-row gap cannot be closed either.
  SimplifyQVRegionAlwaysWithGaps(gaps, 1, 3);
  EXPECT_EQ(Pieces(gaps).size(), 3u);  // 2-pixel gap is too wide horizontally
  // Now the upper band closes to columns 0..10, equal to the lower band, and the rows 4..7 between
  // them are filled: height 7 + 4 = 11.
  SimplifyQVRegionAlwaysWithGaps(gaps, 2, 3);
  EXPECT_EQ(Pieces(gaps), (std::vector<Piece>{{{0, 0, 10, 11}, 1}}));

  QVRegion* gone = Make({{{0, 0, 1, 1}, 1}});
  // The entry is dropped before the region is deleted below, so TearDown does not see it again.
  owned_.pop_back();
  DeleteQVRegion(&gone);
  EXPECT_EQ(gone, nullptr);
  // The pointer is null by now. Deleting through a null pointer, or passing null itself, is
  // accepted.
  DeleteQVRegion(&gone);
  DeleteQVRegion(nullptr);
}

TEST_F(Regions, TracedOperationsShowTheirArgumentsAndResults) {
  QVRegion* r = Make({{{0, 0, 10, 10}, 1}});
  qvtrace(TRACE_GRAPHICS, TRACE_P2 | TRACE_P3 | TRACE_P4, 0xFFFFFFFFu, 0);
  ::testing::internal::CaptureStdout();
  const QV_RECT add{5, 0, 10, 10};
  UnionRectWithQVRegion(&add, 2, r, r);
  QV_RECT target{-5, -5, 50, 50};
  const QV_RECT box{0, 0, 200, 200};
  constrainRectToRect(&target, &box);
  QV_RECT res{1, 2, 3, 4};
  IntersectEdgeWithQVRegion(r, 2, QV_RECT{0, 5, 30, 1}, &res);
  QVRegionArea(r, 0xFFFFFFFFu);
  std::string out = ::testing::internal::GetCapturedStdout();
  // Tracing is switched off before the checks so that it does not run on into later tests.
  qvtrace(0, 0, 0, 0);
  // Region addresses change from run to run, so the wanted texts stop at "0x" or begin behind the
  // address. For the edge query, res is printed with its width and height already set to 0. The
  // area is 15 * 10 = 150.
  for (const char* want : {"UnionRectWithQVRegion(new_rect(x,y,w,h)=(5,0,10,10),2,0x",
                           "UnionRectWithQVRegion -->(noError)",
                           "constrainRectToRect(target(x,y,w,h)=(-5,-5,50,50),constraint(x,y,w,h)=(0,0,200,200))",
                           "constrainRectToRect -->(TRUE)",
                           "IntersectEdgeWithQVRegion(0x",
                           ",2,line(x,y,w,h)=(0,5,30,1),res(x,y,w,h)=(1,2,0,0))",
                           "QVRegionArea -->150)"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

TEST_F(Regions, NegativeSizesStopTheProcess) {
  QVRegion* r = Make();
  const QV_RECT bad{0, 0, -1, 5};
  EXPECT_LIB_DEATH(UnionRectWithQVRegion(&bad, 1, r, r), "Height or width of rectangle is negative");
  EXPECT_LIB_DEATH(RemoveRectFromQVRegion(&bad, 1, r, r), "Height or width of rectangle is negative");
  EXPECT_LIB_DEATH(UnionQVRegionWithQVRegion(r, r, nullptr), "Target of union cannot be NULL");
  // Removing a region from itself is refused when it is also the target, while
  // CombinationEdgeCases shows it working with a third region.
  EXPECT_LIB_DEATH(RemoveQVRegionFromQVRegion(r, r, r), "Cannot return a removed region");
  // The dying child takes a header from the shared pools and never gives it back.
  checkPools_ = false;
  EXPECT_LIB_DEATH(NewQVRegionFromRect(&bad, 1), "Height or width of rectangle is negative");
  QVRegion* copy = nullptr;
  EXPECT_LIB_DEATH(CopyQVRegion(nullptr, &copy), "Region cannot be NULL");
  EXPECT_LIB_DEATH(QVRegionArea(nullptr, 1), "Region cannot be NULL");
}

// Each broken invariant is named with its band, and the self-check at an
// operation's exit stops the process with it.
TEST_F(Regions, TheCheckNamesEachBrokenInvariant) {
  // Two pieces in the upper band, at columns 0..10 and 20..30, and one below that starts where the
  // upper band ends.
  QVRegion* r = Make({{{0, 0, 10, 10}, 1}, {{20, 0, 10, 10}, 1}, {{0, 10, 10, 10}, 2}});
  LOL* top = r->pLOL;
  LOL* below = top->pNext;
  ASSERT_NE(below, nullptr);
  RectList* a = top->pRectList;
  RectList* b = a->pNext;
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Wellformed(r));
  struct Case {
    const char* why;
    int band;
    // Points at the single number the case spoils, so that it can be put back before the next
    // case.
    int32_t* field;
    int32_t value;
    bool stops;  // the self-check stops the process (an empty piece may stay)
  } cases[] = {
      {"rows differ", 0, &b->rect.y, 1, true},
      {"holds an empty piece", 0, &a->rect.w, 0, false},
      {"pieces overlap or unsorted", 0, &a->rect.x, 15, true},
      {"overlaps the one above", 1, &below->pRectList->rect.y, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Put back at the end of the round; otherwise the next case would find two broken rules.
    const int32_t kept = *c.field;
    *c.field = c.value;
    int band = -1;
    const char* why = QVRegionMalformation(r, 0, &band);
    EXPECT_STREQ(why, c.why);
    EXPECT_EQ(band, c.band);
    // The process stops only in a build with self-checks, and an empty piece is not fatal even
    // there.
    if (QVRegionSelfChecksBuiltIn() && c.stops) {
      EXPECT_LIB_DEATH(SetTagToValue(r, 3),
                       std::string("region self-check failed: band ") + std::to_string(c.band) + " " + c.why);
    }
    *c.field = kept;
  }
  // Held aside while its band is empty and then put back, so the node is not lost to the pool
  // count in TearDown.
  RectList* pieces = below->pRectList;
  below->pRectList = nullptr;
  int band = -1;
  EXPECT_STREQ(QVRegionMalformation(r, 0, &band), "is empty");
  EXPECT_EQ(band, 1);
  below->pRectList = pieces;
  EXPECT_TRUE(Wellformed(r));

  // Touching pieces of one tag are well formed, but not simplified.
  QVRegion* touching = Make({{{0, 0, 10, 10}, 1}, {{10, 0, 10, 10}, 1}});
  EXPECT_TRUE(Wellformed(touching));
  // The second argument of 1 asks for the rules of a simplified region, and touching pieces with
  // equal tags break one of them.
  EXPECT_STREQ(QVRegionMalformation(touching, 1, &band), "not merged horizontally");
}

// The operations between two regions as they were first written: the second
// operand replayed piece by piece through the two basic operations, then one
// simplification. The sweep that replaced them must leave the same bands,
// pieces, tags and dirty flag, whatever the operands.
namespace replay {

// Drops dst's bands before copying, so src and dst must be different regions; the callers here
// test for that first.
ErrCode CopyBands(QVRegion* src, QVRegion* dst) {
  DeleteLOL(dst, &dst->pLOL);
  return CopyLOL(dst, src->pLOL, &dst->pLOL);
}
// Treats a null region and one without bands alike.
bool HasBands(const QVRegion* r) { return r != nullptr && r->pLOL != nullptr; }
// Calls fn for each piece and stops at the first error, which it returns. fn must not change the
// region being walked, so the callers walk the operand that is not the destination.
template <typename Fn>
ErrCode ForEachPiece(const QVRegion* region, Fn fn) {
  for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext)
      if (ErrCode e = fn(r); e != noError) return e;
  return noError;
}

ErrCode Union(QVRegion* a, QVRegion* b, QVRegion* dst) {
  SimplifyQVRegion(a);
  SimplifyQVRegion(b);
  ErrCode result = noError;
  // With no bands on either side the destination just loses its own.
  if (!HasBands(a) && !HasBands(b)) {
    DeleteLOL(dst, &dst->pLOL);
  } else if (!HasBands(a) || !HasBands(b)) {
    QVRegion* only = HasBands(a) ? a : b;
    if (dst != only) result = CopyBands(only, dst);
  } else if (a != b) {
    // The operand still to be added. If dst is b, then b is already in place and a is added, which
    // gives the same result because a union does not depend on order.
    QVRegion* adding = b;
    if (dst == b)
      adding = a;
    else if (dst != a)
      result = CopyBands(a, dst);
    if (result == noError)
      result = ForEachPiece(adding, [dst](const RectList* r) { return UnionRectWithQVRegion(&r->rect, r->tag, dst, dst); });
    if (result == noError) SimplifyQVRegion(dst);
  } else if (dst != a) {
    result = CopyBands(a, dst);
  }
  return result;
}

ErrCode Remove(QVRegion* removed, QVRegion* from, QVRegion* dst) {
  ErrCode result = noError;
  // Nothing to remove: dst is left as it is, not filled from the other region.
  if (removed == nullptr) {
  } else if (from == nullptr) {
    MakeQVRegionEmpty(dst);
  } else {
    SimplifyQVRegion(removed);
    SimplifyQVRegion(from);
    // The destination starts as a copy of the region being cut, and the pieces of removed are then
    // taken out of it one by one.
    if (dst != from) result = CopyBands(from, dst);
    if (result == noError && HasBands(removed) && HasBands(from)) {
      result = ForEachPiece(removed, [dst](const RectList* r) { return RemoveRectFromQVRegion(&r->rect, r->tag, dst, dst); });
      if (result == noError) SimplifyQVRegion(dst);
    }
  }
  return result;
}

// Computes the intersection from two removals: first temp = dst less other, then dst less temp.
// With tags 3 and 6, temp holds 3 & ~6 = 1 and the result is 3 & ~1 = 2, the same as 3 & 6.
ErrCode Intersect(QVRegion* a, QVRegion* b, QVRegion* dst) {
  ErrCode result = noError;
  if (!HasBands(a) || !HasBands(b)) {
    DeleteLOL(dst, &dst->pLOL);
  } else {
    SimplifyQVRegion(a);
    SimplifyQVRegion(b);
    // The operand that dst does not already hold.
    QVRegion* other = b;
    if (dst == b)
      other = a;
    else if (dst != a)
      result = CopyBands(a, dst);
    // Intersecting a region with itself needs no work beyond the copy.
    if (result == noError && a != b) {
      QVRegion* temp = nullptr;
      result = CopyQVRegion(dst, &temp);
      if (result == noError) result = Remove(other, temp, temp);
      if (result == noError) {
        result = Remove(temp, dst, dst);
        SimplifyQVRegion(dst);
      }
      // Reached after an error too. If the copy failed and temp is still null, the call does
      // nothing.
      DeleteQVRegion(&temp);
    }
  }
  return result;
}

}  // namespace replay

// How a random operand is made, so that the same one can be made twice.
struct Recipe {
  struct Step {
    QV_RECT r;
    uint32_t tag;
    bool remove;
  };
  // Replayed in order, since a removal takes away only what earlier steps put there.
  std::vector<Step> steps;
  bool zeroSized = false;  // starts as a region of one empty piece
  int finish = 0;          // 0 dirty, 1 simplified, 2 simplified then flattened, 3 emptied caches
};

// `oneTag`, when not ~0, is the tag of every step: an operand whose pieces
// all carry one tag (which the sweep treats as plain intervals).
Recipe RandomRecipe(std::mt19937& rng, int grid, uint32_t oneTag = ~0u) {
  Recipe rc;
  // Positions and sizes scale with the grid: on 16 a side is at most 5 long, on 64 at most 21.
  std::uniform_int_distribution<int> pos(0, grid - 3), size(1, grid / 3), count(0, 10), finish(0, 3);
  // Mostly small bit sets, sometimes tag 0 or all bits.
  std::uniform_int_distribution<uint32_t> tag(0, 7);
  rc.zeroSized = rng() % 16 == 0;
  // Up to 40 steps instead of 10 when a single tag is used.
  const int steps = oneTag != ~0u ? count(rng) * 4 : count(rng);
  for (int n = steps; n > 0; --n) {
    uint32_t t = tag(rng);
    if (rng() % 12 == 0) t = rng() % 2 ? 0u : 0xFFFFFFFFu;
    // Applied last, so it also overrides the rare tags chosen just above.
    if (oneTag != ~0u) t = oneTag;
    rc.steps.push_back({{pos(rng), pos(rng), size(rng), size(rng)}, t, rng() % 4 == 0});
  }
  rc.finish = finish(rng);
  return rc;
}

// Adds building from a recipe, so that the library and the replay can work on separate regions in
// equal states, and a release between combinations.
class RegionSweep : public Regions {
 protected:
  QVRegion* Build(const Recipe& rc) {
    QVRegion* r;
    // Made directly from the rectangle, because a union would drop a piece of zero width.
    if (rc.zeroSized) {
      const QV_RECT flat{4, 4, 0, 3};
      r = NewQVRegionFromRect(&flat, 5);
      owned_.push_back(r);
    } else {
      r = Make();
    }
    for (const Recipe::Step& s : rc.steps) {
      if (s.remove)
        EXPECT_EQ(RemoveRectFromQVRegion(&s.r, s.tag, r, r), noError);
      else
        EXPECT_EQ(UnionRectWithQVRegion(&s.r, s.tag, r, r), noError);
    }
    if (rc.finish >= 1) SimplifyQVRegion(r);
    if (rc.finish == 2) FlattenQVRegion(r);
    // Only for a region left without bands. Giving up the caches changes what QVRegionIsEmpty
    // answers, so both kinds of bandless operand occur.
    if (rc.finish == 3 && r->pLOL == nullptr) MakeQVRegionEmpty(r);
    return r;
  }
  // Deletes what the fixture owns so far; pointers obtained from Build or Make are dead
  // afterwards.
  void Release() {
    while (!owned_.empty()) {
      DeleteQVRegion(&owned_.back());
      owned_.pop_back();
    }
  }
};

::testing::AssertionResult SameState(const QVRegion* got, const QVRegion* want) {
  if (Pieces(got) != Pieces(want)) {
    auto failure = ::testing::AssertionFailure() << "pieces differ:";
    for (const Piece& p : Pieces(got)) failure << " " << p;
    failure << " instead of";
    for (const Piece& p : Pieces(want)) failure << " " << p;
    return failure;
  }
  // Band boundaries: the same pieces may be grouped into bands differently.
  std::vector<int32_t> gotBands, wantBands;
  // The first piece's y stands for the band's top row. This reads pRectList unchecked and so
  // relies on no band being empty.
  for (const LOL* b = got->pLOL; b != nullptr; b = b->pNext) gotBands.push_back(b->pRectList->rect.y);
  for (const LOL* b = want->pLOL; b != nullptr; b = b->pNext) wantBands.push_back(b->pRectList->rect.y);
  if (gotBands != wantBands) return ::testing::AssertionFailure() << "bands differ";
  if (got->bDirty != want->bDirty)
    return ::testing::AssertionFailure() << "bDirty " << int{got->bDirty} << " instead of " << int{want->bDirty};
  // QVRegionIsEmpty takes a non-const pointer.
  auto* g = const_cast<QVRegion*>(got);
  auto* w = const_cast<QVRegion*>(want);
  // Two regions without bands can still differ here, as one may hold cached nodes and the other
  // not.
  if (QVRegionIsEmpty(g) != QVRegionIsEmpty(w)) return ::testing::AssertionFailure() << "emptiness differs";
  return ::testing::AssertionSuccess();
}

TEST_F(RegionSweep, CombinationsLeaveWhatThePieceByPieceReplayLeft) {
  std::mt19937 rng(18);
  enum { kUnion, kRemove, kIntersect, kFlat };
  for (int round = 0; round < 1500; ++round) {
    const int grid = round % 3 == 0 ? 64 : 16;
    // Every third round, operands of one tag each: equal, nested or
    // disjoint bit sets, tag 0 and all bits included.
    uint32_t ta = ~0u, tb = ~0u;
    if (round % 3 == 1) {
      const uint32_t tags[] = {1, 3, 2, 7, 0, 0xFFFFFFFFu};
      // With the second draw, tb equals ta in at least half of the cases on average, so equal tags
      // come up often.
      ta = tags[rng() % 6];
      tb = rng() % 2 ? ta : tags[rng() % 6];
    }
    Recipe ra = RandomRecipe(rng, grid, ta), rb = RandomRecipe(rng, grid, tb), rd = RandomRecipe(rng, grid);
    const bool same = rng() % 20 == 0;  // one region as both operands
    for (int op : {kUnion, kRemove, kIntersect, kFlat}) {
      for (Target target : {Target::kThird, Target::kFirst, Target::kSecond}) {
        // The removed region cannot be the target.
        if (op == kRemove && (target == Target::kFirst || (same && target == Target::kSecond))) continue;
        SCOPED_TRACE(::testing::Message() << "round " << round << " op " << op << " target " << static_cast<int>(target));
        // Row 0 goes through the library and row 1 through the replay. Within a row the entries
        // are first operand, second operand and destination.
        QVRegion* set[2][3];
        for (auto& s : set) {
          s[0] = Build(ra);
          s[1] = same ? s[0] : Build(rb);
          // The destination entry may be the very same region as an operand, and both rows share
          // the same arrangement.
          s[2] = target == Target::kFirst ? s[0] : target == Target::kSecond ? s[1] : Build(rd);
        }
        // Painted before the operation, since an operand that is also the destination is
        // overwritten.
        const Pixels pa = Render(set[0][0]), pb = Render(set[0][1]);
        ErrCode got = noError, want = noError;
        switch (op) {
          case kUnion:
            got = UnionQVRegionWithQVRegion(set[0][0], set[0][1], set[0][2]);
            want = replay::Union(set[1][0], set[1][1], set[1][2]);
            break;
          case kRemove:
            got = RemoveQVRegionFromQVRegion(set[0][0], set[0][1], set[0][2]);
            want = replay::Remove(set[1][0], set[1][1], set[1][2]);
            break;
          case kIntersect:
            got = IntersectQVRegionWithQVRegion(set[0][0], set[0][1], set[0][2]);
            want = replay::Intersect(set[1][0], set[1][1], set[1][2]);
            break;
          case kFlat: {
            // The flat intersection is built on the intersection; replayed
            // through it the same way.
            got = FlatIntersectQVRegionWithQVRegion(set[0][0], set[0][1], set[0][2]);
            QVRegion *a = set[1][0], *b = set[1][1], *dst = set[1][2];
            SimplifyQVRegion(a);
            SimplifyQVRegion(b);
            // With one region in all three places there is nothing to compute; want stays noError.
            if (dst == a && dst == b) break;
            if (dst == b) {
              // The bands of b move into temp without copying, which frees dst to receive a's
              // shape. Deleting temp below releases them.
              QVRegion* temp = NewQVRegion();
              temp->pLOL = dst->pLOL;
              dst->pLOL = nullptr;
              want = CopyLOL(dst, a->pLOL, &dst->pLOL);
              FlattenQVRegion(dst);
              want = replay::Intersect(temp, dst, dst);
              DeleteQVRegion(&temp);
            } else {
              if (dst != a) {
                MakeQVRegionEmpty(dst);
                want = CopyLOL(dst, a->pLOL, &dst->pLOL);
              }
              // After flattening, dst holds a's shape with a tag that lets b's bits through, so
              // the intersection ends up with b's tags.
              FlattenQVRegion(dst);
              want = replay::Intersect(b, dst, dst);
            }
            break;
          }
        }
        ASSERT_EQ(got, want);
        // The operands are compared as well, so a change of pieces, bands or dirty flag in them
        // must match the replay too.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(SameState(set[0][i], set[1][i])) << "region " << i;
        // A zero-sized piece itself breaks a rule of the band structure, so the check is limited
        // to rounds without one.
        if (!ra.zeroSized && !rb.zeroSized && !rd.zeroSized) {
          ASSERT_TRUE(Wellformed(set[0][2]));
        }
        // The bitmap oracle, where no operand holds tag 0 (which the
        // intersection keeps in its destination's side).
        bool tagZero = false;
        for (const Pixels* m : {&pa, &pb})
          for (auto& [k, t] : *m) tagZero |= t == 0;
        if (!tagZero && !ra.zeroSized && !rb.zeroSized && !same) {
          Pixels model = op == kUnion       ? ModelUnion(pa, pb)
                         : op == kRemove    ? ModelSubtract(pb, pa)
                         : op == kIntersect ? ModelIntersect(pa, pb)
                                            : ModelFlat(pa, pb);
          EXPECT_EQ(Render(set[0][2]), model);
        }
        // Both rows are deleted before the next combination builds its own from the same recipes.
        Release();
      }
    }
  }
}

// Operands laid down by hand with touching pieces of one tag, which no
// operation leaves but a caller's nodes may hold: the result joins them as
// the piece-by-piece replay does, wherever the touch point falls.
TEST_F(RegionSweep, TouchingPiecesOfAnOperandJoinAsInTheReplay) {
  // One band of [0,10) [10,20) [30,35), rows 0-3, clean.
  auto touching = [this]() {
    // Made without the middle piece. Adding it by a union and simplifying would merge 0..10 and
    // 10..20.
    QVRegion* r = Make({{{0, 0, 10, 4}, 1}, {{30, 0, 5, 4}, 1}});
    SimplifyQVRegion(r);
    const QV_RECT mid{10, 0, 10, 4};
    RectList* n = NewRectList(r, &mid, 1);
    // The new node takes over the rest of the list before the first piece is pointed at it; in the
    // other order the piece at 30 would be lost.
    n->pNext = r->pLOL->pRectList->pNext;
    r->pLOL->pRectList->pNext = n;
    // Marks the region as simplified although two of its pieces touch.
    r->bDirty = 0;
    return r;
  };
  // In turn: beyond all pieces, across the touch point at 10, inside the second piece on rows 1
  // and 2, within the third piece, and over the full width from row 2 down.
  const QV_RECT others[] = {{40, 0, 5, 4}, {8, 0, 4, 4}, {12, 1, 3, 2}, {32, 0, 2, 4}, {0, 2, 40, 9}};
  for (const QV_RECT& o : others) {
    SCOPED_TRACE(::testing::Message() << "other " << o.x << "," << o.y << "," << o.w << "," << o.h);
    for (const bool removeFromTouching : {true, false}) {
      QVRegion* got = touching();
      QVRegion* want = touching();
      // Serves both calls, being an operand in each and the destination in neither.
      QVRegion* other = Make({{o, 1}});
      QVRegion* gotDst = Make();
      QVRegion* wantDst = Make();
      if (removeFromTouching) {
        ASSERT_EQ(RemoveQVRegionFromQVRegion(other, got, gotDst), noError);
        ASSERT_EQ(replay::Remove(other, want, wantDst), noError);
      } else {
        ASSERT_EQ(IntersectQVRegionWithQVRegion(other, got, gotDst), noError);
        ASSERT_EQ(replay::Intersect(other, want, wantDst), noError);
      }
      EXPECT_TRUE(SameState(gotDst, wantDst)) << (removeFromTouching ? "difference" : "intersection");
    }
  }
}

// Working memory that cannot be had: each operation between regions gives
// outOfCPUMemoryError, throws nothing out of the library, and leaves its
// destination a region that holds its invariants and can be deleted;
// operands that are not the destination are left as they were.
int g_reallocsLeft = 0;
// Lets g_reallocsLeft calls through and then answers null. As with a failing realloc, the old
// block stays valid and still belongs to the caller.
void* FailingRealloc(void* block, std::size_t bytes) {
  if (g_reallocsLeft-- <= 0) return nullptr;
  return std::realloc(block, bytes);
}

TEST_F(Regions, OperationsWithoutWorkingMemoryAnswerOutOfMemory) {
  std::mt19937 rng(3701);
  Pixels ma, mb;
  QVRegion* a = Random(rng, ma);
  QVRegion* b = Random(rng, mb);
  // Strips 2 wide with a column free between them, at staggered rows, so that a has many pieces
  // and bands and its sweep needs working memory.
  for (int i = 0; i < 40; ++i) {
    const QV_RECT q{i * 3, i % 7, 2, 9};
    ASSERT_EQ(UnionRectWithQVRegion(&q, 1 + i % 3, a, a), noError);
    ModelUnion(ma, q, 1 + i % 3);
  }
  // Simplified beforehand, so the operations start from operands in merged form.
  SimplifyQVRegion(a);
  SimplifyQVRegion(b);
  enum { kUnion, kRemove, kIntersect, kFlat };
  for (int op : {kUnion, kRemove, kIntersect, kFlat}) {
    SCOPED_TRACE(::testing::Message() << "op " << op);
    bool succeeded = false;
    // Growth fails at its first, second, ... step, until none is left to fail.
    for (int allowed = 0; !succeeded && allowed < 16; ++allowed) {
      // A new destination for each try, since a failed operation may have left the previous one
      // with partial content.
      QVRegion* dst = Make({{{3, 3, 2, 2}, 8}});
      ErrCode got = noError;
      bool threw = false;
      // A thread of its own starts without working memory.
      std::thread([&] {
        halyard::regions::ScratchRealloc = FailingRealloc;
        // Set for each thread anew, as FailingRealloc counts it down.
        g_reallocsLeft = allowed;
        try {
          switch (op) {
            case kUnion: got = UnionQVRegionWithQVRegion(a, b, dst); break;
            case kRemove: got = RemoveQVRegionFromQVRegion(a, b, dst); break;
            case kIntersect: got = IntersectQVRegionWithQVRegion(a, b, dst); break;
            case kFlat: got = FlatIntersectQVRegionWithQVRegion(a, b, dst); break;
          }
        } catch (...) {
          // An exception leaving a thread's function would end the whole process, so it is caught
          // here and reported after the join.
          threw = true;
        }
        // Put back before the thread ends, so later operations allocate normally again.
        halyard::regions::ScratchRealloc = std::realloc;
      }).join();
      ASSERT_FALSE(threw) << "allowed " << allowed;
      ASSERT_TRUE(got == noError || got == outOfCPUMemoryError) << got;
      // Checked after failures too. What a failed operation leaves in dst is not compared, only
      // that its structure holds.
      EXPECT_TRUE(Wellformed(dst)) << "allowed " << allowed;
      EXPECT_EQ(Render(a), ma);
      EXPECT_EQ(Render(b), mb);
      if (got == noError) {
        succeeded = true;
        const Pixels want = op == kUnion       ? ModelUnion(ma, mb)
                            : op == kRemove    ? ModelSubtract(mb, ma)
                            : op == kIntersect ? ModelIntersect(ma, mb)
                                               : ModelFlat(ma, mb);
        EXPECT_EQ(Render(dst), want);
      }
      // The destination is the newest region owned; a and b stay for the next try.
      DeleteQVRegion(&owned_.back());
      owned_.pop_back();
    }
    // Fails if 15 successful growths are still not enough for the operation.
    EXPECT_TRUE(succeeded);
  }
}

}  // namespace
