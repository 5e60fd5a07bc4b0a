// Operations between two regions, iteration and queries, all built on the
// two basic operations of QVRegion.cpp.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QVRect.h"
#include "QVRegion.h"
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

// Scratch rows keep their room from one operation to the next.
struct Scratch {
  std::vector<Span> row, pending;
};
Scratch& TheScratch() {
  static thread_local Scratch s;
  return s;
}

// Nodes for the result: first those of the destination's old bands (when
// they are no operand), in their order, then the destination's cache.
class NodeSource {
 public:
  NodeSource(QVRegion* dst, LOL* old) : dst_(dst), oldBands_(old) {}
  NodeSource(const NodeSource&) = delete;
  NodeSource& operator=(const NodeSource&) = delete;
  ~NodeSource() {
    ReleaseRects();
    while (freeBands_ != nullptr) {
      LOL* b = freeBands_;
      freeBands_ = b->pNext;
      Free(b);
    }
    DeleteLOL(dst_, &oldBands_);
  }

  LOL* Band() {
    if (LOL* b = freeBands_; b != nullptr) {
      freeBands_ = b->pNext;
      return b;
    }
    if (LOL* b = oldBands_; b != nullptr) {
      oldBands_ = b->pNext;
      ReleaseRects();
      oldRects_ = b->pRectList;
      return b;
    }
    if (LOL* b = dst_->pLocalLOL; b != nullptr) {
      dst_->pLocalLOL = b->pNext;
      return b;
    }
    return static_cast<LOL*>(QVRegionAlloc(dst_, sizeof(LOL)));
  }

  RectList* Rect() {
    for (;;) {
      if (RectList* r = oldRects_; r != nullptr) {
        oldRects_ = r->pNext;
        return r;
      }
      LOL* b = oldBands_;
      if (b == nullptr) break;
      oldBands_ = b->pNext;
      oldRects_ = b->pRectList;
      b->pNext = freeBands_;
      freeBands_ = b;
    }
    if (RectList* r = dst_->pLocalRectList; r != nullptr) {
      dst_->pLocalRectList = r->pNext;
      return r;
    }
    return static_cast<RectList*>(QVRegionAlloc(dst_, sizeof(RectList)));
  }

 private:
  void ReleaseRects() {
    while (oldRects_ != nullptr) {
      RectList* r = oldRects_;
      oldRects_ = r->pNext;
      r->pNext = dst_->pLocalRectList;
      dst_->pLocalRectList = r;
    }
  }
  void Free(LOL* b) {
    b->pNext = dst_->pLocalLOL;
    dst_->pLocalLOL = b;
  }

  QVRegion* dst_;
  LOL* oldBands_;
  RectList* oldRects_ = nullptr;
  LOL* freeBands_ = nullptr;
};

template <Combine K>
class Sweep {
 public:
  Sweep(QVRegion* dst, LOL* old) : dst_(dst), nodes_(dst, old), row_(TheScratch().row), pending_(TheScratch().pending) {
    row_.clear();
    pending_.clear();
  }
  Sweep(const Sweep&) = delete;
  Sweep& operator=(const Sweep&) = delete;
  ~Sweep() { DeleteLOL(dst_, &head_); }

  // Builds the result of `a` (the destination's side) and `b`.
  Swept Run(const LOL* a, const LOL* b) {
    // A band's pieces are checked as its rows are merged; a band left
    // before all its pieces were read is checked on leaving.
    bool aRead = false, bRead = false;
    if (!BandUsable(a) || !BandUsable(b)) return Swept::kDegenerate;
    int32_t y = INT32_MIN;
    while (a != nullptr || b != nullptr) {
      const int32_t aTop = a != nullptr ? std::max(Top(a), y) : INT32_MAX;
      const int32_t bTop = b != nullptr ? std::max(Top(b), y) : INT32_MAX;
      const int32_t top = std::min(aTop, bTop);
      const bool inA = a != nullptr && aTop == top, inB = b != nullptr && bTop == top;
      int32_t bottom;
      if (inA && inB)
        bottom = std::min(Bottom(a), Bottom(b));
      else if (inA)
        bottom = b != nullptr ? std::min(Bottom(a), bTop) : Bottom(a);
      else
        bottom = a != nullptr ? std::min(Bottom(b), aTop) : Bottom(b);
      if (Wanted(inA, inB)) {
        bool allB = false;
        Row(inA ? a->pRectList : nullptr, inB ? b->pRectList : nullptr, &allB);
        if (bad_) return Swept::kDegenerate;
        aRead |= inA;
        bRead |= inB && allB;
        if (!row_.empty() && !Add(top, bottom)) return Swept::kNoMemory;
      } else if (K == Combine::kIntersect && inA) {
        changed_ = true;
      }
      y = bottom;
      if (a != nullptr && Bottom(a) <= y) {
        if (!aRead && !Usable(a)) return Swept::kDegenerate;
        a = a->pNext;
        aRead = false;
        if (!BandUsable(a)) return Swept::kDegenerate;
      }
      if (b != nullptr && Bottom(b) <= y) {
        if (!bRead && !Usable(b)) return Swept::kDegenerate;
        b = b->pNext;
        bRead = false;
        if (!BandUsable(b)) return Swept::kDegenerate;
      }
    }
    if (!Flush()) return Swept::kNoMemory;
    return K == Combine::kIntersect && !changed_ ? Swept::kUnchanged : Swept::kDone;
  }

  LOL* Take() {
    LOL* h = head_;
    head_ = nullptr;
    return h;
  }

 private:
  static int32_t Top(const LOL* b) { return b->pRectList->rect.y; }
  static int32_t Bottom(const LOL* b) { return b->pRectList->rect.y + b->pRectList->rect.h; }

  static bool Fits(int32_t at, int32_t size) { return size > 0 && int64_t{at} + size <= INT32_MAX; }
  // A band whose rows the sweep can read: not empty, with a height.
  static bool BandUsable(const LOL* band) {
    return band == nullptr || (band->pRectList != nullptr && Fits(band->pRectList->rect.y, band->pRectList->rect.h));
  }
  // Every piece of the band with a size and within the coordinate range.
  static bool Usable(const LOL* band) {
    for (const RectList* p = band->pRectList; p != nullptr; p = p->pNext)
      if (!Fits(p->rect.x, p->rect.w) || !Fits(p->rect.y, p->rect.h)) return false;
    return true;
  }

  static bool Wanted(bool inA, bool inB) {
    switch (K) {
      case Combine::kUnion: return true;
      case Combine::kRemove: return inA;
      case Combine::kIntersect: return inA && inB;
    }
    return false;
  }

  void Push(int32_t x0, int32_t x1, uint32_t tag) {
    if (!row_.empty() && row_.back().x1 == x0 && row_.back().tag == tag)
      row_.back().x1 = x1;
    else
      row_.push_back({x0, x1, tag});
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

  // The pieces of one run of rows, left to right.
  // *allB tells whether every piece of b was read.
  void Row(const RectList* a, const RectList* b, bool* allB) {
    row_.clear();
    int32_t ax0 = 0, ax1 = 0, bx0 = 0, bx1 = 0;
    auto loadA = [&] {
      if (a == nullptr) return false;
      ax0 = a->rect.x;
      ax1 = a->rect.x + a->rect.w;
      bad_ |= !Fits(a->rect.x, a->rect.w);
      return true;
    };
    auto loadB = [&] {
      if (b == nullptr) return false;
      bx0 = b->rect.x;
      bx1 = b->rect.x + b->rect.w;
      bad_ |= !Fits(b->rect.x, b->rect.w);
      return true;
    };
    bool haveA = loadA(), haveB = loadB();
    while (haveA && haveB) {
      if (ax1 <= bx0) {
        OnlyA(ax0, ax1, a->tag);
        a = a->pNext;
        haveA = loadA();
        continue;
      }
      if (bx1 <= ax0) {
        OnlyB(bx0, bx1, b->tag);
        b = b->pNext;
        haveB = loadB();
        continue;
      }
      if (ax0 < bx0) {
        OnlyA(ax0, bx0, a->tag);
        ax0 = bx0;
      } else if (bx0 < ax0) {
        OnlyB(bx0, ax0, b->tag);
        bx0 = ax0;
      }
      const int32_t end = std::min(ax1, bx1);
      Both(ax0, end, a->tag, b->tag);
      ax0 = bx0 = end;
      if (ax1 == end) {
        a = a->pNext;
        haveA = loadA();
      }
      if (bx1 == end) {
        b = b->pNext;
        haveB = loadB();
      }
    }
    for (; haveA; a = a->pNext, haveA = loadA()) OnlyA(ax0, ax1, a->tag);
    if constexpr (K == Combine::kUnion)
      for (; haveB; b = b->pNext, haveB = loadB()) OnlyB(bx0, bx1, b->tag);
    *allB = !haveB;
  }

  // Rows [top, bottom) hold row_: they extend the band being gathered when
  // they touch it with the same pieces, otherwise they start the next one.
  bool Add(int32_t top, int32_t bottom) {
    if (!pending_.empty() && top == pendingBottom_ && SameRow()) {
      pendingBottom_ = bottom;
      return true;
    }
    if (!Flush()) return false;
    std::swap(row_, pending_);
    pendingTop_ = top;
    pendingBottom_ = bottom;
    return true;
  }

  bool SameRow() const {
    if (row_.size() != pending_.size()) return false;
    for (std::size_t i = 0; i < row_.size(); ++i)
      if (row_[i].x0 != pending_[i].x0 || row_[i].x1 != pending_[i].x1 || row_[i].tag != pending_[i].tag)
        return false;
    return true;
  }

  bool Flush() {
    if (pending_.empty()) return true;
    LOL* band = nodes_.Band();
    if (band == nullptr) return false;
    band->pNext = nullptr;
    band->pRectList = nullptr;
    *tail_ = band;
    tail_ = &band->pNext;
    RectList** link = &band->pRectList;
    for (const Span& s : pending_) {
      RectList* n = nodes_.Rect();
      if (n == nullptr) return false;
      n->rect = QV_RECT{s.x0, pendingTop_, s.x1 - s.x0, pendingBottom_ - pendingTop_};
      n->tag = s.tag;
      n->pNext = nullptr;
      *link = n;
      link = &n->pNext;
    }
    pending_.clear();
    return true;
  }

  QVRegion* dst_;
  NodeSource nodes_;
  std::vector<Span>& row_;
  std::vector<Span>& pending_;
  int32_t pendingTop_ = 0, pendingBottom_ = 0;
  LOL* head_ = nullptr;
  LOL** tail_ = &head_;
  bool changed_ = false;
  bool bad_ = false;
};

// An emptied region whose result is empty still ends with node caches, as
// the copy that the piece-by-piece path makes would leave it.
void KeepCaches(QVRegion* dst) {
  if (!QVRegionIsEmpty(dst)) return;
  void* n = QVRegionAlloc(dst, sizeof(RectList));
  QVRegionFree(dst, &n, sizeof(RectList));
}

// dst = a (op) b by the sweep, `a` being the destination's side. When the
// destination is no operand, its old bands become the result's nodes.
template <Combine K>
Swept SweepInto(QVRegion* a, QVRegion* b, QVRegion* dst) {
  LOL* old = nullptr;
  if (dst != a && dst != b) {
    old = dst->pLOL;
    dst->pLOL = nullptr;
  }
  Swept s;
  LOL* result = nullptr;
  {
    Sweep<K> sweep(dst, old);
    s = sweep.Run(a->pLOL, b->pLOL);
    if (s == Swept::kDone) result = sweep.Take();
  }
  if (s != Swept::kDone) return s;
  DeleteLOL(dst, &dst->pLOL);
  dst->pLOL = result;
  // As simplification leaves it: clean, unless nothing is left to simplify.
  dst->bDirty = result != nullptr ? 0 : 1;
  if (result == nullptr) KeepCaches(dst);
  return s;
}

}  // namespace

extern "C" {

ErrCode UnionQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst) {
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
      if (dst != side) result = CopyBands(side, dst);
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
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "QVRegionArea", "%d", result);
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
