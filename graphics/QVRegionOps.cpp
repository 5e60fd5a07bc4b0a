// Operations between two regions, iteration and queries, all built on the
// two basic operations of QVRegion.cpp.
#include <cstdio>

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
    if (dst != from) result = CopyBands(from, dst);
    if (result == noError && HasBands(regionToBeRemoved) && HasBands(from)) {
      result = ForEachPiece(regionToBeRemoved, [dst](const RectList* r) {
        return RemoveRectFromQVRegion(&r->rect, r->tag, dst, dst);
      });
      if (result == noError) SimplifyQVRegion(dst);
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
