#include "QVRegionCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "QVRegion.h"
#include "QVRegionRuns.h"
#include "memory_library.h"

namespace {

// The chunks of one kind, sorted by address, to find a node's chunk in
// a few steps however many chunks there are.
template <typename Node>
struct Chunks {
  std::uintptr_t first[QVREGION_CHUNK_TABLE_SIZE];
  uint32_t count = 0;
  std::uintptr_t bytes = 0;

  Chunks(Node* const* table, uint32_t chunks, uint32_t chunk_nodes) : count(chunks), bytes(chunk_nodes * sizeof(Node)) {
    for (uint32_t i = 0; i < count; ++i) first[i] = reinterpret_cast<std::uintptr_t>(table[i]);
    std::sort(first, first + count);
  }
  // Whether node lies at a node's place inside one of them.
  bool Hold(const Node* node) const {
    const auto at = reinterpret_cast<std::uintptr_t>(node);
    const std::uintptr_t* past = std::upper_bound(first, first + count, at);
    if (past == first) return false;
    const std::uintptr_t start = *(past - 1);
    return at - start < bytes && (at - start) % sizeof(Node) == 0;
  }
};

// A free list of chunk nodes: each in the window and in a chunk, and the
// list ends (it cannot hold more nodes than the chunks have without a loop).
template <typename Node>
const char* FreeListMalformation(const Node* head, Node* const* table, uint32_t chunks, uint32_t chunk_nodes) {
  const Chunks<Node> held(table, chunks, chunk_nodes);
  const std::uint64_t most = std::uint64_t{chunks} * chunk_nodes;
  std::uint64_t seen = 0;
  for (const Node* n = head; n != nullptr; n = n->pNext) {
    if (!AddressIsInReservedWindow(n)) return "a free node lies outside the window";
    if (!held.Hold(n)) return "a free node lies in no chunk of its kind";
    if (++seen > most) return "a free list does not end";
  }
  return nullptr;
}

// Whether a free list's runs are as their first nodes say: each run's nodes
// follow one another in memory, in one direction, up to its last node.
template <typename Node>
bool RunsHold(const Node* head) {
  while (head != nullptr) {
    const Node* e = halyard::regions::RunEnd(head);
    const std::ptrdiff_t step = e >= head ? 1 : -1;
    const Node* n = head;
    for (; n != e; n += step)
      if (n->pNext != n + step) return false;
    head = n->pNext;
  }
  return true;
}

const char* Malformation(const QVRegion* region, bool simplified, bool emptyPieces, int* band) {
  int index = 0;
  const LOL* prev = nullptr;
  if (band != nullptr) *band = 0;
  for (const LOL* b = region->pLOL; b != nullptr; prev = b, b = b->pNext, ++index) {
    if (band != nullptr) *band = index;
    const RectList* first = b->pRectList;
    if (first == nullptr) return "is empty";
    for (const RectList* r = first; r != nullptr; r = r->pNext) {
      if (r->rect.y != first->rect.y || r->rect.h != first->rect.h) return "rows differ";
      if (!emptyPieces && (r->rect.w <= 0 || r->rect.h <= 0)) return "holds an empty piece";
      if (r->pNext != nullptr) {
        if (r->rect.x + r->rect.w > r->pNext->rect.x) return "pieces overlap or unsorted";
        if (simplified && r->rect.x + r->rect.w == r->pNext->rect.x && r->tag == r->pNext->tag)
          return "not merged horizontally";
      }
    }
    if (prev != nullptr) {
      const int32_t prevBottom = prev->pRectList->rect.y + prev->pRectList->rect.h;
      if (prevBottom > first->rect.y) return "overlaps the one above";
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


const char* QVRegionPoolMalformation(void) {
  const QVRegionShmData* d = qvregion_shm_data;
  if (d == nullptr) return "no segment";
  if (*d->alloclol > QVREGION_CHUNK_TABLE_SIZE || *d->allocrl > QVREGION_CHUNK_TABLE_SIZE)
    return "counter past the table";
  for (uint32_t i = 0; i < QVREGION_CHUNK_TABLE_SIZE; ++i) {
    if ((d->arrayoflol[i] != nullptr) != (i < *d->alloclol)) return "band chunk table disagrees with its counter";
    if ((d->arrayofrl[i] != nullptr) != (i < *d->allocrl)) return "rectangle chunk table disagrees with its counter";
  }
  if (const char* why = FreeListMalformation(d->pGlobalLOL, d->arrayoflol, *d->alloclol, QVREGION_LOL_CHUNK))
    return why;
  if (const char* why =
          FreeListMalformation(d->pGlobalRectList, d->arrayofrl, *d->allocrl, QVREGION_RECT_CHUNK))
    return why;
  if (!RunsHold(d->pGlobalLOL) || !RunsHold(d->pGlobalRectList)) return "a free list's runs are broken";
  // Headers come one by one from the heap: the list must end (no loop).
  for (const QVRegion *slow = d->pGlobalQVRegion, *fast = slow; fast != nullptr && fast->pNextFree != nullptr;) {
    slow = slow->pNextFree;
    fast = fast->pNextFree->pNextFree;
    if (slow == fast) return "the free header list does not end";
  }
  return nullptr;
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
  if (!RunsHold(region->pLocalLOL) || !RunsHold(region->pLocalRectList)) {
    std::fprintf(stderr, "%s: region self-check failed: a cache's runs are broken\n", where);
    std::abort();
  }
}

void QVRegionPoolSelfCheck(const char* where) {
  if (qvregion_shm_data == nullptr) return;  // no pools yet, or none any more
  if (const char* why = QVRegionPoolMalformation()) {
    halyard::ulib::GiveLock(QVRegionMemCacheSema4);
    std::fprintf(stderr, "%s: region pool self-check failed: %s\n", where, why);
    std::abort();
  }
}

uint8_t QVRegionSelfChecksBuiltIn(void) {
#if defined(HALYARD_SELF_CHECKS)
  return 1;
#else
  return 0;
#endif
}

}  // extern "C"
