// Operations between two regions, iteration and queries, all built on the
// two basic operations of QVRegion.cpp.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QVRect.h"
#include "QVRegion.h"
#include "QVRegionCheck.h"
#include "QVRegionRuns.h"
#include "QVRegionScratch.h"
#include "trace.h"

namespace {

constexpr const char* kFile = "Linux/ulib/QVRegion";

uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool HasBands(const QVRegion* r) { return r != nullptr && r->pLOL != nullptr; }

// `dst` becomes a copy of `src`'s bands.
ErrCode CopyBands(QVRegion* src, QVRegion* dst) {
  DeleteLOL(dst, &dst->pLOL);
  return CopyLOL(dst, src->pLOL, &dst->pLOL);
}

template <typename Fn>
ErrCode ForEachPiece(const QVRegion* region, Fn fn) {
  for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext)
      if (ErrCode e = fn(r); e != noError) return e;
  return noError;
}

// Visits the pieces selected by `mask` in traversal order until fn says stop.
template <typename Fn>
void ForEachSelected(const QVRegion* region, uint32_t mask, Fn fn) {
  if (region == nullptr) return;
  for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext)
      if ((r->tag & mask) != 0 && !fn(r)) return;
}

// The operations between two regions compute the result in one sweep over
// both band lists: each run of rows where the two operands' bands stay the
// same gives one row of pieces, merged with the pointwise tag rule, and runs
// with equal rows join into one band. That is the form that replaying the
// second operand piece by piece through the basic operations and then
// simplifying leaves, in O(n + m) bands instead of O(n * m).
//
// Each operand band is read once, into a short array, when the sweep
// reaches it. The result is gathered in arrays first; its nodes are then
// taken at once, under one lock at most, and written in address order.
enum class Combine { kUnion, kRemove, kIntersect };

enum class Swept {
  kDone,
  kUnchanged,   // intersection: the destination's side is the result
  kDegenerate,  // an operand holds a piece the sweep cannot order
  kNoMemory,
};

struct Span {
  int32_t x0, x1;
  uint32_t tag;
};

// Follows the spans of a band as read, so that the merge loops of a row
// need no end tests: no piece starts at INT32_MAX.
constexpr Span kEndOfBand{INT32_MAX, INT32_MAX, 0};

using halyard::regions::Buffer;

// A band of the result: rows [top, bottom), its pieces at [first, first +
// count) of the result's spans.
struct BandRow {
  int32_t top, bottom;
  uint32_t first, count;
};

// Working arrays keep their room from one operation to the next. Fetched
// once per operation: a thread-local's address in a shared library costs a
// call each time it is formed.
struct Scratch {
  Buffer<Span> a, b;      // the operands' bands as read
  Buffer<Span> spans;     // the result's pieces
  Buffer<BandRow> bands;  // and its bands
};
[[gnu::noinline]] Scratch& TheScratch() {
  static thread_local Scratch s;
  return s;
}

bool Fits(int32_t at, int32_t size) { return size > 0 && int64_t{at} + size <= INT32_MAX; }

// The next node of a list: nodes are mostly laid out one after the other,
// so the walk goes on at the neighbour without waiting for the link, which
// is only checked.
template <typename Node>
inline Node* Following(Node* n) {
  Node* next = n + 1;
  Node* link = n->pNext;
  if (__builtin_expect(link != next, 0)) {
    asm("" : "+r"(link));  // keeps the neighbour from being read as the link
    next = link;
  }
  return next;
}

// One operand's bands, read one at a time as the sweep reaches them.
class BandCursor {
 public:
  explicit BandCursor(Buffer<Span>& spans) : spans_(spans) {}

  // Moves to `band` (null: past the last). kDegenerate when the band
  // cannot be swept: no pieces, no rows (read from its first piece), or a
  // piece without a width or reaching past the coordinate range.
  Swept Load(const LOL* band) {
    band_ = band;
    spans_.clear();
    if (band == nullptr) return Swept::kDone;
    const RectList* r = band->pRectList;
    if (r == nullptr || !Fits(r->rect.y, r->rect.h)) return Swept::kDegenerate;
    top = r->rect.y;
    bottom = r->rect.y + r->rect.h;
    tag = r->tag;
    // Checked once for the band: the narrowest piece, the farthest right
    // edge, and whether any tag differs from the first.
    int32_t narrowest = INT32_MAX;
    int64_t farthest = 0;
    uint32_t differ = 0;
    constexpr std::size_t kBatch = 32;
    while (r != nullptr) {
      if (!spans_.Reserve(kBatch + 1)) return Swept::kNoMemory;
      Span* s = spans_.end();
      Span* const stop = s + kBatch;
      for (; r != nullptr && s != stop; r = Following(r)) {
        const int32_t x = r->rect.x, w = r->rect.w;
        const uint32_t t = r->tag;
        narrowest = std::min(narrowest, w);
        farthest = std::max(farthest, int64_t{x} + w);
        differ |= t ^ tag;
        s->x0 = x;
        s->x1 = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w));
        s->tag = t;
        ++s;
      }
      spans_.Resize(static_cast<std::size_t>(s - spans_.data()));
    }
    count = static_cast<uint32_t>(spans_.size());
    *spans_.end() = kEndOfBand;
    uniform = differ == 0;
    return narrowest > 0 && farthest <= INT32_MAX ? Swept::kDone : Swept::kDegenerate;
  }
  Swept Next() { return Load(band_->pNext); }
  bool done() const { return band_ == nullptr; }
  const Span* spans() const { return spans_.data(); }

  int32_t top = 0, bottom = 0;
  uint32_t count = 0;
  uint32_t tag = 0;      // of its first piece
  bool uniform = false;  // every piece carries `tag`

 private:
  Buffer<Span>& spans_;
  const LOL* band_ = nullptr;
};

template <Combine K>
class Sweep {
 public:
  explicit Sweep(Scratch& sc) : a_(sc.a), b_(sc.b), spans_(sc.spans), bands_(sc.bands) {
    spans_.clear();
    bands_.clear();
  }
  Sweep(const Sweep&) = delete;
  Sweep& operator=(const Sweep&) = delete;

  // Builds the result of `a` (the destination's side) and `b` into the
  // scratch's bands and spans.
  Swept Run(const LOL* a, const LOL* b) {
    if (Swept s = a_.Load(a); s != Swept::kDone) return s;
    if (Swept s = b_.Load(b); s != Swept::kDone) return s;
    int32_t y = INT32_MIN;
    while (!a_.done() || !b_.done()) {
      const int32_t aTop = !a_.done() ? std::max(a_.top, y) : INT32_MAX;
      const int32_t bTop = !b_.done() ? std::max(b_.top, y) : INT32_MAX;
      const int32_t top = std::min(aTop, bTop);
      const bool inA = !a_.done() && aTop == top, inB = !b_.done() && bTop == top;
      int32_t bottom;
      if (inA && inB)
        bottom = std::min(a_.bottom, b_.bottom);
      else if (inA)
        bottom = !b_.done() ? std::min(a_.bottom, bTop) : a_.bottom;
      else
        bottom = !a_.done() ? std::min(b_.bottom, aTop) : b_.bottom;
      if (Wanted(inA, inB)) {
        if (!Row(inA, inB) || !Add(top, bottom)) return Swept::kNoMemory;
      } else if (K == Combine::kIntersect && inA) {
        changed_ = true;
      }
      y = bottom;
      if (!a_.done() && a_.bottom <= y)
        if (Swept s = a_.Next(); s != Swept::kDone) return s;
      if (!b_.done() && b_.bottom <= y)
        if (Swept s = b_.Next(); s != Swept::kDone) return s;
    }
    return K == Combine::kIntersect && !changed_ ? Swept::kUnchanged : Swept::kDone;
  }

 private:
  static bool Wanted(bool inA, bool inB) {
    switch (K) {
      case Combine::kUnion: return true;
      case Combine::kRemove: return inA;
      case Combine::kIntersect: return inA && inB;
    }
    return false;
  }

  // The row of one run: plain when each side's pieces carry one tag and
  // the tag rule then keeps a's tag wherever it keeps anything.
  // Written after the result's spans, not yet counted among them.
  bool Row(bool inA, bool inB) {
    const uint32_t na = inA ? a_.count : 0, nb = inB ? b_.count : 0;
    if (!spans_.Reserve(2 * (std::size_t{na} + nb) + 1)) return false;
    row_begin_ = end_ = spans_.end();
    const Span* as = inA ? a_.spans() : &kEndOfBand;
    const Span* bs = inB ? b_.spans() : &kEndOfBand;
    bool plain;
    if (inA && inB) {
      const uint32_t ta = a_.tag, tb = b_.tag;
      plain = a_.uniform && b_.uniform;
      if constexpr (K == Combine::kUnion) plain = plain && ta == tb;
      if constexpr (K == Combine::kRemove) plain = plain && (ta & ~tb) == 0;
      if constexpr (K == Combine::kIntersect) plain = plain && (ta & ~tb) == 0 && ta != 0;
      tag_ = ta;
    } else {
      plain = inA ? a_.uniform : b_.uniform;
      tag_ = inA ? a_.tag : b_.tag;
    }
    if (plain)
      PlainRow(as, na, bs);
    else
      TaggedRow(as, as + na, bs, bs + nb);
    return true;
  }

  // Appends to the row being built, joining a touching span of its tag.
  void Push(int32_t x0, int32_t x1, uint32_t tag) {
    if (end_ != row_begin_ && end_[-1].x1 == x0 && end_[-1].tag == tag)
      end_[-1].x1 = x1;
    else
      *end_++ = Span{x0, x1, tag};
  }
  void OnlyA(int32_t x0, int32_t x1, uint32_t ta) {
    if constexpr (K == Combine::kIntersect)
      changed_ = true;
    else
      Push(x0, x1, ta);
  }
  void OnlyB(int32_t x0, int32_t x1, uint32_t tb) {
    if constexpr (K == Combine::kUnion) Push(x0, x1, tb);
  }
  void Both(int32_t x0, int32_t x1, uint32_t ta, uint32_t tb) {
    if constexpr (K == Combine::kUnion) {
      Push(x0, x1, ta | tb);
    } else if constexpr (K == Combine::kRemove) {
      if ((ta & ~tb) != 0) Push(x0, x1, ta & ~tb);
    } else {
      // dst - (dst - other): a piece of the destination that the other
      // covers with all its bits stays; one with tag 0 stays with tag 0.
      if ((ta & ~tb) != 0) changed_ = true;
      if ((ta & tb) != 0 || ta == 0) Push(x0, x1, ta & tb);
    }
  }

  // A row by the pointwise tag rule, left to right. Each span boundary
  // starts at most one piece.
  void TaggedRow(const Span* a, const Span* aEnd, const Span* b, const Span* bEnd) {
    int32_t ax0 = a->x0, bx0 = b->x0;
    while (a != aEnd && b != bEnd) {
      if (a->x1 <= bx0) {
        OnlyA(ax0, a->x1, a->tag);
        ax0 = (++a)->x0;
        continue;
      }
      if (b->x1 <= ax0) {
        OnlyB(bx0, b->x1, b->tag);
        bx0 = (++b)->x0;
        continue;
      }
      if (ax0 < bx0) {
        OnlyA(ax0, bx0, a->tag);
        ax0 = bx0;
      } else if (bx0 < ax0) {
        OnlyB(bx0, ax0, b->tag);
        bx0 = ax0;
      }
      const int32_t end = std::min(a->x1, b->x1);
      Both(ax0, end, a->tag, b->tag);
      ax0 = bx0 = end;
      if (a->x1 == end) ax0 = (++a)->x0;
      if (b->x1 == end) bx0 = (++b)->x0;
    }
    for (; a != aEnd; ax0 = (++a)->x0) OnlyA(ax0, a->x1, a->tag);
    if constexpr (K == Combine::kUnion)
      for (; b != bEnd; bx0 = (++b)->x0) OnlyB(bx0, b->x1, b->tag);
  }

  // A piece of a plain row, joined to a touching one before it.
  void Emit(int32_t x0, int32_t x1) {
    if (end_ != row_begin_ && end_[-1].x1 == x0)
      end_[-1].x1 = x1;
    else
      *end_++ = Span{x0, x1, tag_};
  }

  // A row of plain intervals: union, difference or intersection of a's and
  // b's spans, each list ended by kEndOfBand. Kept in locals: the row is
  // written through pointers the compiler cannot tell from the sweep's.
  void PlainRow(const Span* a, uint32_t na, const Span* b) {
    Span* out = end_;
    const uint32_t tag = tag_;
    if constexpr (K == Combine::kUnion) {
      // Merged by left edge; overlapping and touching spans join.
      auto take = [&]() {
        const bool fromA = a->x0 <= b->x0;
        const Span* s = fromA ? a : b;
        a += fromA;
        b += !fromA;
        return s;
      };
      const Span* s = take();
      int32_t x0 = s->x0, x1 = s->x1;
      for (;;) {
        s = take();
        if (s->x0 == INT32_MAX) break;
        if (s->x0 <= x1) {
          x1 = std::max(x1, s->x1);
        } else {
          *out++ = Span{x0, x1, tag};
          x0 = s->x0;
          x1 = s->x1;
        }
      }
      *out++ = Span{x0, x1, tag};
    } else {
      Span* const first = row_begin_;
      auto emit = [&](int32_t x0, int32_t x1) {
        if (out != first && out[-1].x1 == x0)
          out[-1].x1 = x1;
        else
          *out++ = Span{x0, x1, tag};
      };
      bool changed = false;
      for (const Span* const aEnd = a + na; a != aEnd; ++a) {
        int32_t cur = a->x0;
        const int32_t end = a->x1;
        while (b->x1 <= cur) ++b;
        while (b->x0 < end) {
          if (b->x0 > cur) {
            if constexpr (K == Combine::kRemove)
              emit(cur, b->x0);
            else
              changed = true;
          }
          if constexpr (K == Combine::kIntersect) emit(std::max(cur, b->x0), std::min(end, b->x1));
          if (b->x1 >= end) {
            cur = end;
            break;
          }
          cur = b->x1;
          ++b;
        }
        if (cur < end) {
          if constexpr (K == Combine::kRemove)
            emit(cur, end);
          else
            changed = true;
        }
      }
      changed_ |= changed;
    }
    end_ = out;
  }

  // Rows [top, bottom) hold the row just built: they extend the band
  // above when they touch it with the same pieces, otherwise they start a
  // band of their own.
  bool Add(int32_t top, int32_t bottom) {
    const uint32_t n = static_cast<uint32_t>(end_ - row_begin_);
    if (n == 0) return true;
    if (!bands_.empty()) {
      BandRow& last = bands_.data()[bands_.size() - 1];
      if (last.count == n && last.bottom == top &&
          std::equal(row_begin_, end_, spans_.data() + last.first, [](const Span& x, const Span& y) {
            return x.x0 == y.x0 && x.x1 == y.x1 && x.tag == y.tag;
          })) {
        last.bottom = bottom;
        return true;
      }
    }
    if (!bands_.Reserve(1)) return false;
    *bands_.end() = BandRow{top, bottom, static_cast<uint32_t>(spans_.size()), n};
    bands_.Resize(bands_.size() + 1);
    spans_.Resize(spans_.size() + n);
    return true;
  }

  BandCursor a_, b_;
  Buffer<Span>& spans_;
  Buffer<BandRow>& bands_;
  Span* row_begin_ = nullptr;
  Span* end_ = nullptr;
  uint32_t tag_ = 0;  // of a plain row
  bool changed_ = false;
};

// An emptied region whose result is empty still ends with node caches, as
// the copy that the piece-by-piece path makes would leave it.
void KeepCaches(QVRegion* dst) {
  if (!QVRegionIsEmpty(dst)) return;
  void* n = QVRegionAlloc(dst, sizeof(RectList));
  QVRegionFree(dst, &n, sizeof(RectList));
}

// Nodes for a result: first those of a chain the destination held before,
// in its order, then fresh ones from its caches.
template <typename Node>
class ResultNodes {
 public:
  ResultNodes(Node* old, uint32_t oldCount, Node** cache, uint32_t count)
      : old_(old), oldLeft_(oldCount), fresh_(cache, count > oldCount ? count - oldCount : 0) {}
  Node* Next() {
    if (oldLeft_ == 0) return fresh_.Next();
    Node* n = old_;
    old_ = Following(n);
    --oldLeft_;
    return n;
  }
  // The old nodes not used, to the cache.
  void Release(Node** cache) {
    for (; oldLeft_ != 0; --oldLeft_) {
      Node* n = old_;
      old_ = n->pNext;
      halyard::regions::PushFree(cache, n);
    }
  }

 private:
  Node* old_;
  uint32_t oldLeft_;
  halyard::regions::FreshNodes<Node> fresh_;
};

// The result in the scratch, written into nodes of `dst`: the nodes of its
// old bands `old` (which it no longer holds) where it had any, in their
// order, then nodes taken from its caches in runs, topped up at once.
LOL* WriteResult(QVRegion* dst, const Scratch& sc, LOL* old) {
  const uint32_t nBands = static_cast<uint32_t>(sc.bands.size());
  const uint32_t nSpans = static_cast<uint32_t>(sc.spans.size());
  // The old bands' pieces as one chain, counted.
  uint32_t oldBands = 0, oldRects = 0;
  RectList* oldChain = nullptr;
  RectList** chainTail = &oldChain;
  for (LOL* b = old; b != nullptr; b = b->pNext, ++oldBands) {
    *chainTail = b->pRectList;
    for (RectList* r = b->pRectList; r != nullptr; r = Following(r), ++oldRects) chainTail = &r->pNext;
  }
  halyard::regions::ReserveNodes(dst, nBands > oldBands ? nBands - oldBands : 0,
                                 nSpans > oldRects ? nSpans - oldRects : 0);
  ResultNodes<LOL> bandNodes(old, oldBands, &dst->pLocalLOL, nBands);
  ResultNodes<RectList> rectNodes(oldChain, oldRects, &dst->pLocalRectList, nSpans);
  LOL* head = nullptr;
  LOL** tail = &head;
  const Span* s = sc.spans.data();
  for (const BandRow* b = sc.bands.data(), *const end = b + nBands; b != end; ++b) {
    LOL* band = bandNodes.Next();
    *tail = band;
    tail = &band->pNext;
    RectList** link = &band->pRectList;
    const int32_t h = b->bottom - b->top;
    for (const Span* e = s + b->count; s != e; ++s) {
      RectList* n = rectNodes.Next();
      n->rect.x = s->x0;
      n->rect.y = b->top;
      n->rect.w = s->x1 - s->x0;
      n->rect.h = h;
      n->tag = s->tag;
      *link = n;
      link = &n->pNext;
    }
    *link = nullptr;
  }
  *tail = nullptr;
  rectNodes.Release(&dst->pLocalRectList);
  bandNodes.Release(&dst->pLocalLOL);
  return head;
}

// dst = a (op) b by the sweep, `a` being the destination's side. A
// destination that is no operand gives its old nodes to the result.
template <Combine K>
Swept SweepInto(QVRegion* a, QVRegion* b, QVRegion* dst) {
  Scratch& sc = TheScratch();
  Sweep<K> sweep(sc);
  const Swept swept = sweep.Run(a->pLOL, b->pLOL);
  if (swept == Swept::kDegenerate || swept == Swept::kNoMemory) return swept;
  const bool operand = dst == a || dst == b;
  if (swept == Swept::kUnchanged && operand) return swept;  // the destination is its side already
  LOL* bands;
  if (operand) {
    bands = WriteResult(dst, sc, nullptr);
    DeleteLOL(dst, &dst->pLOL);
  } else {
    LOL* old = dst->pLOL;
    dst->pLOL = nullptr;
    bands = WriteResult(dst, sc, old);
  }
  dst->pLOL = bands;
  // As simplification leaves it: clean, unless nothing is left to simplify.
  dst->bDirty = bands != nullptr ? 0 : 1;
  if (bands == nullptr) KeepCaches(dst);
  return Swept::kDone;
}

}  // namespace

extern "C" {

ErrCode UnionQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "UnionQVRegionWithQVRegion(0x%08X,0x%08X,0x%08X)", Low(a),
             Low(b), Low(dst));
  if (dst == nullptr) AssertPrint(kFile, __LINE__, "Target of union cannot be NULL");
  SimplifyQVRegion(a);
  SimplifyQVRegion(b);
  ErrCode result = noError;
  if (!HasBands(a) && !HasBands(b)) {
    DeleteLOL(dst, &dst->pLOL);
  } else if (!HasBands(a) || !HasBands(b)) {
    QVRegion* only = HasBands(a) ? a : b;
    if (dst != only) result = CopyBands(only, dst);
  } else if (a != b) {
    const Swept swept = SweepInto<Combine::kUnion>(a, b, dst);
    if (swept == Swept::kNoMemory) result = outOfCPUMemoryError;
    if (swept == Swept::kDegenerate) {
      QVRegion* adding = b;
      if (dst == b)
        adding = a;
      else if (dst != a)
        result = CopyBands(a, dst);
      if (result == noError)
        result = ForEachPiece(adding, [dst](const RectList* r) {
          return UnionRectWithQVRegion(&r->rect, r->tag, dst, dst);
        });
      if (result == noError) SimplifyQVRegion(dst);
    }
  } else if (dst != a) {
    result = CopyBands(a, dst);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "UnionQVRegionWithQVRegion", "%s", ErrorString(result));
  return result;
}

ErrCode RemoveQVRegionFromQVRegion(QVRegion* regionToBeRemoved, QVRegion* from, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "RemoveQVRegionFromQVRegion(0x%08X,0x%08X,0x%08X)",
             Low(regionToBeRemoved), Low(from), Low(dst));
  if (dst != nullptr && dst == regionToBeRemoved)
    AssertPrint(kFile, __LINE__, "Cannot return a removed region through the regionToBeRemoved pointer");
  if (dst == nullptr) AssertPrint(kFile, __LINE__, "Target of removal must not be NULL");
  ErrCode result = noError;
  if (regionToBeRemoved == nullptr) {
    // Nothing to remove; dst is left as it is.
  } else if (from == nullptr) {
    MakeQVRegionEmpty(dst);
  } else {
    SimplifyQVRegion(regionToBeRemoved);
    SimplifyQVRegion(from);
    const bool both = HasBands(regionToBeRemoved) && HasBands(from);
    const Swept swept = both ? SweepInto<Combine::kRemove>(from, regionToBeRemoved, dst) : Swept::kDegenerate;
    if (swept == Swept::kNoMemory) {
      result = outOfCPUMemoryError;
    } else if (swept == Swept::kDegenerate) {
      if (dst != from) result = CopyBands(from, dst);
      if (result == noError && both) {
        result = ForEachPiece(regionToBeRemoved, [dst](const RectList* r) {
          return RemoveRectFromQVRegion(&r->rect, r->tag, dst, dst);
        });
        if (result == noError) SimplifyQVRegion(dst);
      }
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "RemoveQVRegionFromQVRegion", "%s", ErrorString(result));
  return result;
}

ErrCode IntersectQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "IntersectQVRegionWithQVRegion(0x%08X,0x%08X,0x%08X)",
             Low(a), Low(b), Low(dst));
  if (dst == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL");
  ErrCode result = noError;
  if (!HasBands(a) || !HasBands(b)) {
    DeleteLOL(dst, &dst->pLOL);
  } else {
    SimplifyQVRegion(a);
    SimplifyQVRegion(b);
    // The destination's side keeps its tags where the other covers them
    // all; when that holds everywhere, the destination stays that side.
    QVRegion* side = dst == b ? b : a;
    QVRegion* other = dst == b ? a : b;
    const Swept swept = a != b ? SweepInto<Combine::kIntersect>(side, other, dst) : Swept::kDegenerate;
    if (swept == Swept::kNoMemory) {
      result = outOfCPUMemoryError;
    } else if (swept == Swept::kUnchanged) {
      SimplifyQVRegion(dst);
    } else if (swept == Swept::kDegenerate) {
      QVRegion* other = b;
      if (dst == b)
        other = a;
      else if (dst != a)
        result = CopyBands(a, dst);
      if (result == noError && a != b) {
        // dst - (dst - other): the common area, with the AND of the tags.
        QVRegion* temp = nullptr;
        result = CopyQVRegion(dst, &temp);
        if (result == noError) result = RemoveQVRegionFromQVRegion(other, temp, temp);
        if (result == noError) {
          result = RemoveQVRegionFromQVRegion(temp, dst, dst);
          SimplifyQVRegion(dst);
        }
        DeleteQVRegion(&temp);
      }
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "IntersectQVRegionWithQVRegion", "%s",
              ErrorString(result));
  return result;
}

ErrCode IntersectRectWithQVRegion(const QV_RECT* rect, uint32_t tag, QVRegion* src, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "IntersectRectWithQVRegion(rect%s,%d,0x%08X,0x%08X)",
             TRACE_PRINT_RECT_CONST(rect, 0), static_cast<int>(tag), Low(src), Low(dst));
  if (src == nullptr || dst == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL");
  ErrCode result = dst != src ? CopyBands(src, dst) : noError;
  if (result == noError) {
    // dst - (dst - rect): the area inside rect, each tag ANDed with `tag`.
    QVRegion* temp = nullptr;
    result = CopyQVRegion(dst, &temp);
    if (result == noError) result = RemoveRectFromQVRegion(rect, tag, temp, temp);
    if (result == noError) result = RemoveQVRegionFromQVRegion(temp, dst, dst);
    DeleteQVRegion(&temp);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "IntersectRectWithQVRegion", "%s", ErrorString(result));
  return result;
}

ErrCode FlatIntersectQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "FlatIntersectQVRegionWithQVRegion(0x%08X,0x%08X,0x%08X)",
             Low(a), Low(b), Low(dst));
  if (a == nullptr || b == nullptr || dst == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL");
  SimplifyQVRegion(a);
  SimplifyQVRegion(b);
  ErrCode result = noError;
  if (dst == a && dst == b) {
    // The part of a region inside itself is the region.
  } else if (dst == b) {
    QVRegion* temp = NewQVRegion();
    if (temp == nullptr) {
      result = outOfCPUMemoryError;
    } else {
      temp->pLOL = dst->pLOL;
      dst->pLOL = nullptr;
      result = CopyLOL(dst, a->pLOL, &dst->pLOL);
      if (result == noError) {
        FlattenQVRegion(dst);
        result = IntersectQVRegionWithQVRegion(temp, dst, dst);
      }
      DeleteQVRegion(&temp);
    }
  } else {
    if (dst != a) {
      MakeQVRegionEmpty(dst);
      result = CopyLOL(dst, a->pLOL, &dst->pLOL);
    }
    if (result == noError) {
      FlattenQVRegion(dst);
      result = IntersectQVRegionWithQVRegion(b, dst, dst);
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "FlatIntersectQVRegionWithQVRegion", "%s",
              ErrorString(result));
  return result;
}

uint8_t QVRegionEqual(QVRegion* a, QVRegion* b) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "QVRegionEqual(0x%08X,0x%08X)", Low(a), Low(b));
  SimplifyQVRegion(a);
  SimplifyQVRegion(b);
  const LOL* x = a != nullptr ? a->pLOL : nullptr;
  const LOL* y = b != nullptr ? b->pLOL : nullptr;
  while (x != nullptr && y != nullptr && EqRectList(x->pRectList, y->pRectList, 1)) {
    x = x->pNext;
    y = y->pNext;
  }
  const uint8_t equal = x == nullptr && y == nullptr;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "QVRegionEqual", "%s", QVBoolText(equal));
  return equal;
}

uint8_t IsMergedAlready(const RectList* rect, const RectList** pCursor) {
  if (pCursor == nullptr || *pCursor == nullptr) return 0;
  const RectList* c = *pCursor;
  while (c != nullptr && c->rect.x < rect->rect.x) c = c->pNext;
  *pCursor = c;
  return c != nullptr && c->rect.x == rect->rect.x && c->rect.w == rect->rect.w &&
         c->tag == rect->tag && QVRectBottom(c->rect) == rect->rect.y;
}

void IterateQVRegion(QVRegion* region, QVRegionIterateProc callback, int32_t userArg, uint8_t merge) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "IterateQVRegion(0x%08X,0x%08X,%d,%s)", Low(region),
             Low(reinterpret_cast<const void*>(callback)), userArg, QVBoolText(merge));
  if (region != nullptr) {
    SimplifyQVRegion(region);
    const RectList* previous = nullptr;  // head of the band above
    for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext) {
      const RectList* cursor = previous;
      for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext) {
        RectList work = *r;
        work.pNext = nullptr;
        if (merge) {
          if (IsMergedAlready(&work, &cursor)) continue;
          for (const LOL* n = b->pNext; n != nullptr; n = n->pNext) {
            const RectList* q = n->pRectList;
            while (q != nullptr && q->rect.x < r->rect.x) q = q->pNext;
            if (q == nullptr || q->rect.x != r->rect.x || q->rect.w != r->rect.w || q->tag != r->tag ||
                q->rect.y != QVRectBottom(work.rect))
              break;
            work.rect.h += q->rect.h;
          }
        }
        callback(&work.rect, r->tag, userArg);
      }
      previous = b->pRectList;
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "IterateQVRegion", "void");
}

int32_t QVRegionArea(const QVRegion* region, uint32_t tagMask) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "QVRegionArea(0x%08X,%d)", Low(region), static_cast<int>(tagMask));
  if (region == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL\n");
  uint32_t area = 0;  // wraps as the board's 32-bit sum does
  ForEachSelected(region, tagMask, [&area](const RectList* r) {
    area += static_cast<uint32_t>(r->rect.w) * static_cast<uint32_t>(r->rect.h);
    return true;
  });
  const int32_t result = static_cast<int32_t>(area);
  QVTRACE_OUT_ARROW(TRACE_GRAPHICS, TRACE_P4, "QVRegionArea", TRACE_ARROW_OPEN, "%d", result);
  return result;
}

uint8_t IsPointInQVRegion(const QVRegion* region, uint32_t tagMask, int32_t x, int32_t y) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "IsPointInQVRegion(0x%08X,%d,%d,%d)", Low(region),
             static_cast<int>(tagMask), x, y);
  bool found = false;
  ForEachSelected(region, tagMask, [&](const RectList* r) {
    found = PointInRect(x, y, &r->rect);
    return !found;
  });
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "IsPointInQVRegion", "%s", QVBoolText(found));
  return found;
}

uint32_t NumRectsInQVRegion(const QVRegion* region, uint32_t tagMask) {
  uint32_t n = 0;
  ForEachSelected(region, tagMask, [&n](const RectList*) {
    ++n;
    return true;
  });
  return n;
}

void GetNthRectInQVRegion(const QVRegion* region, uint32_t tagMask, uint32_t n, QV_RECT* pRect) {
  uint32_t i = 0;
  ForEachSelected(region, tagMask, [&](const RectList* r) {
    if (i++ != n) return true;
    *pRect = r->rect;
    return false;
  });
}

uint8_t IntersectEdgeWithQVRegion(const QVRegion* region, uint32_t tag, QV_RECT line, QV_RECT* pRes) {
  pRes->w = 0;
  pRes->h = 0;
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "IntersectEdgeWithQVRegion(0x%08X,%d,line(x,y,w,h)=(%d,%d,%d,%d),res%s)",
             Low(region), static_cast<int>(tag), line.x, line.y, line.w, line.h,
             TRACE_PRINT_RECT(pRes, 0));
  bool found = false;
  for (const LOL* b = region != nullptr ? region->pLOL : nullptr; b != nullptr && !found; b = b->pNext) {
    if (b->pRectList == nullptr) continue;
    // A line one row high (or flat) only meets the band that holds its row.
    if (line.h < 2 && !(b->pRectList->rect.y <= line.y && line.y < QVRectBottom(b->pRectList->rect)))
      continue;
    for (const RectList* r = b->pRectList; r != nullptr && !found; r = r->pNext) {
      if (r->tag != tag) continue;
      QVIntersectRect(&r->rect, &line, pRes);
      found = pRes->w > 0 && pRes->h > 0;
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "IntersectEdgeWithQVRegion", "%s", QVBoolText(found));
  return found;
}

uint8_t CheckQVRegionContent(const QVRegion* region) {
  if (region == nullptr) return 0;
  for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    if (b->pRectList != nullptr) return 1;
  return 0;
}

}  // extern "C"
