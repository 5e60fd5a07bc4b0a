#include "QVRegionPoolCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

extern "C" {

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
  if (!halyard::regions::RunsHold(d->pGlobalLOL) || !halyard::regions::RunsHold(d->pGlobalRectList)) return "a free list's runs are broken";
  // Headers come one by one from the heap: the list must end (no loop).
  for (const QVRegion *slow = d->pGlobalQVRegion, *fast = slow; fast != nullptr && fast->pNextFree != nullptr;) {
    slow = slow->pNextFree;
    fast = fast->pNextFree->pNextFree;
    if (slow == fast) return "the free header list does not end";
  }
  return nullptr;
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
