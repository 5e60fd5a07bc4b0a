#include "QVRegion.h"

#include <cstdio>

#include "QVRect.h"
#include "QVRegionCheck.h"
#include "QVRegionRuns.h"
#include "trace.h"

namespace {

constexpr const char* kFile = "Linux/ulib/QVRegion";

uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int32_t Top(const LOL* b) { return b->pRectList->rect.y; }
int32_t Bottom(const LOL* b) { return QVRectBottom(b->pRectList->rect); }

void FreeRect(QVRegion* region, RectList* n) { halyard::regions::FreeNode(region, n); }
void FreeBand(QVRegion* region, LOL* b) { halyard::regions::FreeNode(region, b); }

// NewRectList, called directly inside the module.
RectList* MakeRect(QVRegion* region, const QV_RECT* rect, uint32_t tag) {
  RectList* n = halyard::regions::AllocNode<RectList>(region);
  if (n == nullptr) {
    std::printf("NewRectList: Failed to malloc memory\n");
    return nullptr;
  }
  n->rect = *rect;
  n->tag = tag;
  n->pNext = nullptr;
  return n;
}

// NewLOL, called directly inside the module.
LOL* MakeBand(QVRegion* region, const QV_RECT* rect, uint32_t tag) {
  if (rect == nullptr) AssertPrint(kFile, __LINE__, "Cannot create NULL LOL");
  LOL* b = halyard::regions::AllocNode<LOL>(region);
  if (b == nullptr) {
    std::printf("NewLOL: Failed to malloc memory\n");
    return nullptr;
  }
  b->pNext = nullptr;
  b->pRectList = MakeRect(region, rect, tag);
  if (b->pRectList == nullptr) {
    std::printf("NewLOL: NewRectList returned error\n");
    FreeBand(region, b);
    return nullptr;
  }
  return b;
}

// Drops the first pending piece.
void DropFirst(QVRegion* region, RectList** pending) {
  RectList* p = *pending;
  *pending = p->pNext;
  FreeRect(region, p);
}

ErrCode FailPending(QVRegion* region, RectList** pending) {
  DeleteRectList(region, pending);
  return outOfCPUMemoryError;
}

// The destination of a basic operation becomes a copy of its source.
ErrCode TakeCopy(QVRegion* src, QVRegion* dst) {
  if (dst == src) return noError;
  DeleteLOL(dst, &dst->pLOL);
  return CopyLOL(dst, src->pLOL, &dst->pLOL);
}

void CheckRect(const QV_RECT* rect) {
  if (rect->w < 0 || rect->h < 0) AssertPrint(kFile, __LINE__, "Height or width of rectangle is negative");
}

RectList* InsertAt(QVRegion* region, RectList** link, QV_RECT r, uint32_t tag) {
  RectList* n = MakeRect(region, &r, tag);
  if (n == nullptr) return nullptr;
  n->pNext = *link;
  *link = n;
  return n;
}

// Places the cursor on the first band that reaches below `y`.
LOL** FirstBandBelow(QVRegion* region, int32_t y) {
  LOL** cur = &region->pLOL;
  while (*cur != nullptr && Bottom(*cur) <= y) cur = &(*cur)->pNext;
  return cur;
}

// Makes the pending piece p and the band at *cur cover the same rows: rows
// of p above the band go to a new band (union) or are dropped (removal);
// rows below go to a new pending piece after p. Afterwards *cur is the band.
ErrCode AlignWithBand(QVRegion* dst, LOL**& cur, RectList* p, uint32_t tag, bool keepAbove) {
  LOL* B = *cur;
  const int32_t top = Top(B);
  if (top > p->rect.y) {
    if (keepAbove) {
      QV_RECT above{p->rect.x, p->rect.y, p->rect.w, top - p->rect.y};
      LOL* nb = MakeBand(dst, &above, p->tag);
      if (nb == nullptr) return outOfCPUMemoryError;
      nb->pNext = B;
      *cur = nb;
      cur = &nb->pNext;
    }
    p->rect.h = QVRectBottom(p->rect) - top;
    p->rect.y = top;
  } else if (top < p->rect.y) {
    if (ErrCode e = BreakRectList(dst, B, p->rect.y); e != noError) return e;
    cur = &B->pNext;
    B = *cur;
  }
  const int32_t bandBottom = Bottom(B);
  const int32_t pBottom = QVRectBottom(p->rect);
  if (pBottom > bandBottom) {
    QV_RECT below{p->rect.x, bandBottom, p->rect.w, pBottom - bandBottom};
    if (InsertAt(dst, &p->pNext, below, tag) == nullptr) return outOfCPUMemoryError;
    p->rect.h = bandBottom - p->rect.y;
  } else if (pBottom < bandBottom) {
    if (ErrCode e = BreakRectList(dst, B, pBottom); e != noError) return e;
  }
  if (p->rect.y != Top(B) || p->rect.h != B->pRectList->rect.h)
    AssertPrint(kFile, __LINE__, "heights or tops don't match");
  return noError;
}

// Adds piece p (same rows as the band) into the band's rectangle list.
ErrCode MergeIntoBand(QVRegion* dst, LOL* B, RectList* p, uint32_t tag) {
  RectList** L = &B->pRectList;
  while (*L != nullptr && QVRectRight((*L)->rect) <= p->rect.x) L = &(*L)->pNext;
  if (*L == nullptr || (*L)->rect.x >= QVRectRight(p->rect))
    return InsertAt(dst, L, p->rect, p->tag) ? noError : outOfCPUMemoryError;
  QV_RECT& q = p->rect;
  while (q.w > 0 && *L != nullptr) {
    RectList* r = *L;
    const int32_t rRight = QVRectRight(r->rect), qRight = QVRectRight(q);
    if (r->rect.x < q.x) {
      QV_RECT right{q.x, r->rect.y, rRight - q.x, r->rect.h};
      if (InsertAt(dst, &r->pNext, right, r->tag) == nullptr) return outOfCPUMemoryError;
      r->rect.w = q.x - r->rect.x;
      L = &r->pNext;
    } else if (r->rect.x > q.x) {
      if (qRight <= r->rect.x) return InsertAt(dst, L, q, p->tag) ? noError : outOfCPUMemoryError;
      QV_RECT left{q.x, q.y, r->rect.x - q.x, q.h};
      RectList* n = InsertAt(dst, L, left, p->tag);
      if (n == nullptr) return outOfCPUMemoryError;
      q.w = qRight - r->rect.x;
      q.x = r->rect.x;
      L = &n->pNext;
    } else if (qRight < rRight) {
      QV_RECT rest{qRight, r->rect.y, rRight - qRight, r->rect.h};
      if (InsertAt(dst, &r->pNext, rest, r->tag) == nullptr) return outOfCPUMemoryError;
      r->rect.w = q.w;
      r->tag |= p->tag;
      return noError;
    } else {
      r->tag |= p->tag;
      q.x += r->rect.w;
      q.w -= r->rect.w;
      L = &r->pNext;
    }
  }
  if (q.w > 0 && InsertAt(dst, L, q, tag) == nullptr) return outOfCPUMemoryError;
  return noError;
}

// Clears the bits of p's tag in the band's pieces under p.
ErrCode ClearInBand(QVRegion* dst, LOL* B, const RectList* p) {
  const QV_RECT& q = p->rect;
  const int32_t qRight = QVRectRight(q);
  RectList** L = &B->pRectList;
  while (*L != nullptr && QVRectRight((*L)->rect) <= q.x) L = &(*L)->pNext;
  while (*L != nullptr && (*L)->rect.x < qRight) {
    RectList* r = *L;
    const uint32_t keep = r->tag & ~p->tag;
    const int32_t rRight = QVRectRight(r->rect);
    if (r->rect.x < q.x && rRight > qRight) {
      QV_RECT after{qRight, r->rect.y, rRight - qRight, r->rect.h};
      RectList* n = InsertAt(dst, &r->pNext, after, r->tag);
      if (n == nullptr) return outOfCPUMemoryError;
      if (keep != 0 && InsertAt(dst, &r->pNext, QV_RECT{q.x, r->rect.y, q.w, r->rect.h}, keep) == nullptr)
        return outOfCPUMemoryError;
      r->rect.w = q.x - r->rect.x;
      return noError;
    }
    if (r->rect.x < q.x) {
      if (keep != 0 &&
          InsertAt(dst, &r->pNext, QV_RECT{q.x, r->rect.y, rRight - q.x, r->rect.h}, keep) == nullptr)
        return outOfCPUMemoryError;
      r->rect.w = q.x - r->rect.x;
      L = keep != 0 ? &r->pNext->pNext : &r->pNext;
    } else if (rRight > qRight) {
      if (keep != 0) {
        RectList* n = InsertAt(dst, L, QV_RECT{r->rect.x, r->rect.y, qRight - r->rect.x, r->rect.h}, keep);
        if (n == nullptr) return outOfCPUMemoryError;
        L = &n->pNext;
      }
      r->rect.w = rRight - qRight;
      r->rect.x = qRight;
      L = &r->pNext;
    } else if (keep == 0) {
      *L = r->pNext;
      FreeRect(dst, r);
    } else {
      r->tag = keep;
      L = &r->pNext;
    }
  }
  return noError;
}

template <typename Fn>
void ForEachPiece(QVRegion* region, Fn fn) {
  for (LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    for (RectList* r = b->pRectList; r != nullptr; r = r->pNext) fn(r);
}

}  // namespace

extern "C" {

RectList* NewRectList(QVRegion* region, const QV_RECT* rect, uint32_t tag) { return MakeRect(region, rect, tag); }

void DeleteRectList(QVRegion* region, RectList** pHead) {
  if (region == nullptr || pHead == nullptr) {
    std::printf("NULL parameters to DeleteRectList\n");
    std::printf("pRegion = 0X%p, rlist= 0X%p\n", static_cast<void*>(region), static_cast<void*>(pHead));
    return;
  }
  while (*pHead != nullptr) {
    RectList* n = *pHead;
    *pHead = n->pNext;
    FreeRect(region, n);
  }
}

ErrCode CopyRectList(QVRegion* region, const RectList* src, RectList** pDst) {
  DeleteRectList(region, pDst);
  RectList** tail = pDst;
  for (; src != nullptr; src = src->pNext) {
    RectList* n = MakeRect(region, &src->rect, src->tag);
    if (n == nullptr) {
      DeleteRectList(region, pDst);
      std::printf("CopyRectList: NewRectList returned error\n");
      return outOfCPUMemoryError;
    }
    *tail = n;
    tail = &n->pNext;
  }
  return noError;
}

LOL* NewLOL(QVRegion* region, const QV_RECT* rect, uint32_t tag) { return MakeBand(region, rect, tag); }

void DeleteLOL(QVRegion* region, LOL** pHead) {
  if (region == nullptr || pHead == nullptr) {
    std::printf("NULL parameters to DeleteLol\n");
    return;
  }
  while (*pHead != nullptr) {
    LOL* b = *pHead;
    *pHead = b->pNext;
    DeleteRectList(region, &b->pRectList);
    FreeBand(region, b);
  }
}

ErrCode CopyLOL(QVRegion* region, const LOL* src, LOL** pDst) {
  DeleteLOL(region, pDst);
  // Every node is taken from the region's caches, topped up at once, and
  // the copy's pieces lie one after the other.
  uint32_t bands = 0, rects = 0;
  for (const LOL* b = src; b != nullptr; b = b->pNext, ++bands)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext) ++rects;
  if (bands == 0) return noError;
  halyard::regions::ReserveNodes(region, bands, rects);
  halyard::regions::FreshNodes<LOL> bandNodes(&region->pLocalLOL, bands);
  halyard::regions::FreshNodes<RectList> rectNodes(&region->pLocalRectList, rects);
  LOL** tail = pDst;
  for (; src != nullptr; src = src->pNext) {
    LOL* b = bandNodes.Next();
    *tail = b;
    tail = &b->pNext;
    RectList** link = &b->pRectList;
    for (const RectList* r = src->pRectList; r != nullptr; r = r->pNext) {
      RectList* n = rectNodes.Next();
      n->rect = r->rect;
      n->tag = r->tag;
      *link = n;
      link = &n->pNext;
    }
    *link = nullptr;
  }
  *tail = nullptr;
  return noError;
}

uint8_t EqRectList(const RectList* a, const RectList* b, uint8_t full) {
  for (; a != nullptr && b != nullptr; a = a->pNext, b = b->pNext) {
    if (a->rect.x != b->rect.x || a->rect.w != b->rect.w || a->tag != b->tag) return 0;
    if (full && (a->rect.y != b->rect.y || a->rect.h != b->rect.h)) return 0;
  }
  return a == nullptr && b == nullptr;
}

ErrCode BreakRectList(QVRegion* region, LOL* band, int32_t y) {
  if (band == nullptr || band->pRectList == nullptr)
    AssertPrint(kFile, __LINE__, "BreakRectList requires a rectangle");
  // The lower half is built first, so that a failure leaves the band whole.
  LOL* lower = halyard::regions::AllocNode<LOL>(region);
  if (lower == nullptr) {
    std::printf("BreakRectList: Failed to malloc memory\n");
    return outOfCPUMemoryError;
  }
  lower->pRectList = nullptr;
  RectList** tail = &lower->pRectList;
  for (RectList* r = band->pRectList; r != nullptr; r = r->pNext) {
    QV_RECT part{r->rect.x, y, r->rect.w, QVRectBottom(r->rect) - y};
    RectList* n = MakeRect(region, &part, r->tag);
    if (n == nullptr) {
      DeleteRectList(region, &lower->pRectList);
      FreeBand(region, lower);
      std::printf("BreakRectList: Failed to malloc memory\n");
      return outOfCPUMemoryError;
    }
    *tail = n;
    tail = &n->pNext;
  }
  for (RectList* r = band->pRectList; r != nullptr; r = r->pNext) r->rect.h = y - r->rect.y;
  lower->pNext = band->pNext;
  band->pNext = lower;
  return noError;
}

QVRegion* NewQVRegion(void) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "NewQVRegion()");
  auto* region = static_cast<QVRegion*>(QVRegionAlloc(nullptr, sizeof(QVRegion)));
  if (region == nullptr) {
    std::printf("NewQVRegion: Failed to malloc memory\n");
  } else {
    region->pLOL = nullptr;
    region->bDirty = 0;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "NewQVRegion", "0x%08X", Low(region));
  return region;
}

QVRegion* NewQVRegionFromRect(const QV_RECT* rect, uint32_t tag) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "NewQVRegionFromRect(firstRECT%s,%d)",
             TRACE_PRINT_RECT_CONST(rect, 0), static_cast<int>(tag));
  QVRegion* region = NewQVRegion();
  if (region != nullptr && rect != nullptr) {
    CheckRect(rect);
    region->pLOL = MakeBand(region, rect, tag);
    if (region->pLOL == nullptr) {
      void* p = region;
      QVRegionFree(nullptr, &p, sizeof(QVRegion));
      region = nullptr;
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "NewQVRegionFromRect", "0x%08X", Low(region));
  return region;
}

ErrCode CopyQVRegion(const QVRegion* src, QVRegion** pDst) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "CopyQVRegion(0x%08X,0x%08X)", Low(src), Low(pDst));
  if (src == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL\n");
  ErrCode result = noError;
  *pDst = NewQVRegion();
  if (*pDst == nullptr) {
    result = outOfCPUMemoryError;
  } else if ((result = CopyLOL(*pDst, src->pLOL, &(*pDst)->pLOL)) != noError) {
    DeleteQVRegion(pDst);
  } else {
    (*pDst)->bDirty = src->bDirty;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "CopyQVRegion", "0x%08X,%s", Low(*pDst),
              ErrorString(result));
  return result;
}

void DeleteQVRegion(QVRegion** pRegion) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "DeleteQVRegion(0x%08X)", Low(pRegion));
  if (pRegion != nullptr && *pRegion != nullptr) {
    // Frees the bands as DeleteLOL would, hands the caches back and frees
    // the header.
    halyard::regions::DeleteRegion(*pRegion);
    *pRegion = nullptr;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "DeleteQVRegion", "void");
}

ErrCode UnionRectWithQVRegion(const QV_RECT* rect, uint32_t tag, QVRegion* src, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "UnionRectWithQVRegion(new_rect%s,%d,0x%08X,0x%08X)",
             TRACE_PRINT_RECT_CONST(rect, 0), static_cast<int>(tag), Low(src), Low(dst));
  ErrCode result = noError;
  if (rect != nullptr && rect->w != 0 && rect->h != 0) {
    CheckRect(rect);
    if (src == nullptr || dst == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL");
    result = TakeCopy(src, dst);
    RectList* pending = nullptr;
    if (result == noError && (pending = MakeRect(dst, rect, tag)) == nullptr)
      result = outOfCPUMemoryError;
    LOL** cur = FirstBandBelow(dst, rect->y);
    while (result == noError && pending != nullptr) {
      RectList* p = pending;
      if (*cur == nullptr) {
        if (p->pNext != nullptr) AssertPrint(kFile, __LINE__, "Adding more than one rectangle onto hight list");
        if ((*cur = MakeBand(dst, &p->rect, tag)) == nullptr) result = outOfCPUMemoryError;
      } else if (QVRectBottom(p->rect) <= Top(*cur)) {
        LOL* nb = MakeBand(dst, &p->rect, p->tag);
        if (nb == nullptr) {
          result = outOfCPUMemoryError;
        } else {
          nb->pNext = *cur;
          *cur = nb;
          cur = &nb->pNext;
        }
      } else if ((result = AlignWithBand(dst, cur, p, tag, true)) == noError &&
                 (result = MergeIntoBand(dst, *cur, p, tag)) == noError) {
        cur = &(*cur)->pNext;
      }
      if (result == noError) DropFirst(dst, &pending);
    }
    if (result == noError)
      dst->bDirty = 1;
    else if (pending != nullptr)
      FailPending(dst, &pending);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "UnionRectWithQVRegion", "%s", ErrorString(result));
  return result;
}

ErrCode RemoveRectFromQVRegion(const QV_RECT* rect, uint32_t tag, QVRegion* src, QVRegion* dst) {
  QVREGION_CHECK_AT_EXIT(dst);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "RemoveRectFromQVRegion(remRect%s,%d,0x%08X,0x%08X)",
             TRACE_PRINT_RECT_CONST(rect, 0), static_cast<int>(tag), Low(src), Low(dst));
  ErrCode result = noError;
  if (rect != nullptr && rect->w != 0 && rect->h != 0) {
    CheckRect(rect);
    if (src == nullptr || dst == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL");
    RectList* pending = MakeRect(dst, rect, tag);
    if (pending == nullptr) result = outOfCPUMemoryError;
    if (result == noError && (result = TakeCopy(src, dst)) != noError) FailPending(dst, &pending);
    LOL** cur = FirstBandBelow(dst, rect->y);
    while (result == noError && pending != nullptr) {
      RectList* p = pending;
      if (*cur != nullptr && QVRectBottom(p->rect) > Top(*cur)) {
        if ((result = AlignWithBand(dst, cur, p, tag, false)) != noError) break;
        LOL* B = *cur;
        if ((result = ClearInBand(dst, B, p)) != noError) break;
        if (B->pRectList == nullptr) {
          *cur = B->pNext;
          FreeBand(dst, B);
        } else {
          cur = &B->pNext;
        }
      }
      DropFirst(dst, &pending);
    }
    if (result == noError)
      dst->bDirty = 1;
    else if (pending != nullptr)
      FailPending(dst, &pending);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "RemoveRectFromQVRegion", "%s", ErrorString(result));
  return result;
}

void MergeHorizontal(QVRegion* region) { MergeHorizontalWithGaps(region, 0); }

void MergeHorizontalWithGaps(QVRegion* region, uint32_t gap) {
  for (LOL* b = region->pLOL; b != nullptr; b = b->pNext) {
    RectList* r = b->pRectList;
    while (r != nullptr && r->pNext != nullptr) {
      RectList* n = r->pNext;
      const int64_t between = static_cast<int64_t>(n->rect.x) - QVRectRight(r->rect);
      if (n->tag == r->tag && between >= 0 && between <= static_cast<int64_t>(gap)) {
        r->rect.w = QVRectRight(n->rect) - r->rect.x;
        r->pNext = n->pNext;
        FreeRect(region, n);
      } else {
        r = n;
      }
    }
  }
}

void MergeVertical(QVRegion* region) { MergeVerticalWithGaps(region, 0); }

void MergeVerticalWithGaps(QVRegion* region, uint32_t gap) {
  LOL* b = region->pLOL;
  while (b != nullptr && b->pNext != nullptr) {
    LOL* c = b->pNext;
    bool join = false;
    if (b->pRectList != nullptr && c->pRectList != nullptr) {
      const int64_t between = static_cast<int64_t>(Top(c)) - Bottom(b);
      join = between >= 0 && between <= static_cast<int64_t>(gap) &&
             EqRectList(b->pRectList, c->pRectList, 0);
    }
    if (!join) {
      b = c;
      continue;
    }
    const int32_t h = Bottom(c) - Top(b);
    for (RectList* r = b->pRectList; r != nullptr; r = r->pNext) r->rect.h = h;
    b->pNext = c->pNext;
    c->pNext = nullptr;
    DeleteLOL(region, &c);
  }
}

void SimplifyQVRegion(QVRegion* region) {
  QVREGION_CHECK_AT_EXIT(region);
  if (region == nullptr || region->pLOL == nullptr) return;
  if (region->bDirty == 1) {
    MergeHorizontal(region);
    MergeVertical(region);
    // Pieces split and joined in place lie wherever the splits found
    // nodes: laid out in walking order, the region reads as a stream.
    halyard::regions::LayOut(region);
  }
  region->bDirty = 0;
}

void SimplifyQVRegionAlways(QVRegion* region) {
  QVREGION_CHECK_AT_EXIT(region);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "SimplifyQVRegionAlway(0x%08X)", Low(region));
  if (region != nullptr && region->pLOL != nullptr) {
    MergeHorizontal(region);
    MergeVertical(region);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "SimplifyQVRegionAlway", "void");
}

void SimplifyQVRegionAlwaysWithGaps(QVRegion* region, uint32_t hGap, uint32_t vGap) {
  QVREGION_CHECK_AT_EXIT(region);
  if (region == nullptr || region->pLOL == nullptr) return;
  MergeHorizontalWithGaps(region, hGap);
  MergeVerticalWithGaps(region, vGap);
}

void SetTagToValue(QVRegion* region, uint32_t tag) {
  QVREGION_CHECK_AT_EXIT(region);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "SetTagToValue(0x%08X,%d)", Low(region), static_cast<int>(tag));
  if (region != nullptr) {
    ForEachPiece(region, [tag](RectList* r) { r->tag = tag; });
    region->bDirty = 1;
    SimplifyQVRegion(region);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "SetTagToValue", "void");
}

void setTagtodefault(QVRegion* region) {
  QVREGION_CHECK_AT_EXIT(region);
  if (region == nullptr) return;
  SimplifyQVRegion(region);
  ForEachPiece(region, [](RectList* r) { r->tag = QVREGION_DEFAULT_TAG; });
}

void FlattenQVRegion(QVRegion* region) {
  QVREGION_CHECK_AT_EXIT(region);
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P4, "FlattenQVRegion(0x%08X)", Low(region));
  if (region != nullptr) ForEachPiece(region, [](RectList* r) { r->tag = QVREGION_FLAT_TAG; });
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P4, "FlattenQVRegion", "void");
}

}  // extern "C"
