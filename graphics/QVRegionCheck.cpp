/*
 * Walks a region's bands from the top and names the first broken rule, or returns null when none
 * is broken. One walker serves both entry points: the query rejects empty pieces and can also
 * demand merged form, while the hook tolerates empty pieces, checks the runs of both node caches
 * as well, and aborts after printing the reason.
 */
#include "QVRegionCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "QVRegion.h"
#include "QVRegionRuns.h"
#include "memory_library.h"

namespace {

const char* Malformation(const QVRegion* region, bool simplified, bool emptyPieces, int* band) {
  int index = 0;
  const LOL* prev = nullptr;
  if (band != nullptr) *band = 0;
  for (const LOL* b = region->pLOL; b != nullptr; prev = b, b = b->pNext, ++index) {
    if (band != nullptr) *band = index;
    const RectList* first = b->pRectList;
    // Tested before anything reads the first piece; the next band also relies on it when it reads
    // prev->pRectList.
    if (first == nullptr) return "is empty";
    for (const RectList* r = first; r != nullptr; r = r->pNext) {
      if (r->rect.y != first->rect.y || r->rect.h != first->rect.h) return "rows differ";
      if (!emptyPieces && (r->rect.w <= 0 || r->rect.h <= 0)) return "holds an empty piece";
      if (r->pNext != nullptr) {
        // Touching is allowed: a piece covering 0 to 10 may be followed by one starting at 10, not
        // at 9.
        if (r->rect.x + r->rect.w > r->pNext->rect.x) return "pieces overlap or unsorted";
        if (simplified && r->rect.x + r->rect.w == r->pNext->rect.x && r->tag == r->pNext->tag)
          return "not merged horizontally";
      }
    }
    if (prev != nullptr) {
      const int32_t prevBottom = prev->pRectList->rect.y + prev->pRectList->rect.h;
      if (prevBottom > first->rect.y) return "overlaps the one above";
      // Equal rows count as unmerged only when the bands touch; a gap of one row keeps them apart.
      if (simplified && prevBottom == first->rect.y && EqRectList(prev->pRectList, first, 0))
        return "not merged vertically";
    }
  }
  return nullptr;
}

}  // namespace

extern "C" {

const char* QVRegionMalformation(const QVRegion* region, uint8_t simplified, int* band) {
  return Malformation(region, simplified != 0, false, band);
}

void QVRegionSelfCheck(const QVRegion* region, const char* where) {
  if (region == nullptr) return;
  int band = 0;
  // A region made from an empty rectangle keeps that empty piece, which the
  // library allows: the hooks do not count it.
  if (const char* why = Malformation(region, false, true, &band)) {
    std::fprintf(stderr, "%s: region self-check failed: band %d %s\n", where, band, why);
    std::abort();
  }
  if (!halyard::regions::RunsHold(region->pLocalLOL) || !halyard::regions::RunsHold(region->pLocalRectList)) {
    std::fprintf(stderr, "%s: region self-check failed: a cache's runs are broken\n", where);
    std::abort();
  }
}

}  // extern "C"
