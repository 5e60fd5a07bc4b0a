// Free node lists held as runs. A free band or rectangle node carries no
// data, so the first node of each run of a free list holds, in its first
// bytes, the address of the run's last node; a run is a stretch of the list
// whose nodes are neighbours in memory, in rising or falling order. Every
// free list, global or a region's own, is kept that way, so that a stretch
// of neighbours is taken or handed back without walking it, and a region
// that takes its nodes in stretches has them close together.
#pragma once

#include <cstdint>
#include <cstring>

#include "QVRegionPool.h"

namespace halyard::regions {

// Makes the region's caches hold at least `bands` band nodes and `rects`
// rectangle nodes, taking what is missing in whole refills (16 or 32
// nodes) from the global lists under one lock, as that many refills of an
// empty cache would.
void ReserveNodes(QVRegion* region, uint32_t bands, uint32_t rects);

// Gives the region's pieces, in walking order, the lowest of the nodes it
// holds (in its bands and caches), when it is big enough to leave the
// processor's caches and its walk goes back in memory; the nodes left over
// form its caches in address order. Pieces, bands, bDirty and the number of
// cached nodes stay; without room to sort in, nothing changes.
void LayOut(QVRegion* region);

// Empties the region and frees its header, as MakeQVRegionEmpty and then
// QVRegionFree would, under one lock.
void DeleteRegion(QVRegion* region);

template <typename Node>
inline Node* RunEnd(const Node* head) {
  Node* end;
  std::memcpy(&end, static_cast<const void*>(head), sizeof end);
  return end;
}

template <typename Node>
inline void SetRunEnd(Node* head, Node* end) {
  std::memcpy(static_cast<void*>(head), &end, sizeof end);
}

// Nodes from `head` to `end` inclusive.
template <typename Node>
inline uint32_t RunLength(const Node* head, const Node* end) {
  return static_cast<uint32_t>(end >= head ? end - head : head - end) + 1;
}

// Puts n in front of the list.
template <typename Node>
inline void PushFree(Node** list, Node* n) {
  Node* h = *list;
  Node* end = n;
  if (h != nullptr) {
    Node* e = RunEnd(h);
    // n joins h's run when it lies just before it in the run's direction.
    if ((e == h && (n + 1 == h || n - 1 == h)) || (e > h && n + 1 == h) || (e < h && n - 1 == h)) end = e;
  }
  SetRunEnd(n, end);
  n->pNext = h;
  *list = n;
}

// Takes the first node of a list that is not empty.
template <typename Node>
inline Node* PopFree(Node** list) {
  Node* h = *list;
  Node* e = RunEnd(h);
  Node* next = h->pNext;
  if (e != h) SetRunEnd(next, e);
  *list = next;
  return h;
}

// Takes up to `most` nodes (at least one) from the front of a list that is
// not empty, all from its first run: neighbours from *lowest on, returned
// as their count. Their links are left as they were.
template <typename Node>
inline uint32_t TakeFreeRange(Node** list, uint32_t most, Node** lowest) {
  Node* h = *list;
  Node* e = RunEnd(h);
  const uint32_t length = RunLength(h, e);
  const uint32_t n = length < most ? length : most;
  const bool up = e >= h;
  Node* last = up ? h + (n - 1) : h - (n - 1);
  Node* next = last->pNext;
  if (n < length) SetRunEnd(next, e);
  *list = next;
  *lowest = up ? h : last;
  return n;
}

// The last node of a list that is not empty, found run by run.
template <typename Node>
inline Node* LastFree(Node* list) {
  for (;;) {
    Node* e = RunEnd(list);
    if (e->pNext == nullptr) return e;
    list = e->pNext;
  }
}

// Counts a list's nodes, stopping once `most` are counted.
template <typename Node>
inline uint32_t CountFree(const Node* list, uint32_t most) {
  uint32_t n = 0;
  while (list != nullptr && n < most) {
    const Node* e = RunEnd(list);
    n += RunLength(list, e);
    list = e->pNext;
  }
  return n;
}

// Detaches the first `count` nodes of a list that holds that many, in list
// order, as a list of its own whose last link is cut.
template <typename Node>
inline Node* DetachFree(Node** list, uint32_t count) {
  Node* first = *list;
  Node* h = first;
  for (;;) {
    Node* e = RunEnd(h);
    const uint32_t length = RunLength(h, e);
    if (length >= count) {
      Node* last = e >= h ? h + (count - 1) : h - (count - 1);
      Node* next = last->pNext;
      if (count < length) {
        SetRunEnd(next, e);
        SetRunEnd(h, last);
      }
      last->pNext = nullptr;
      *list = next;
      return first;
    }
    count -= length;
    h = e->pNext;
  }
}

// Makes the nodes from `first` on, linked in order, a list with its runs
// marked. Walks it once; the last node is returned.
template <typename Node>
inline Node* MarkRuns(Node* first) {
  Node* h = first;
  for (;;) {
    Node* n = h;
    Node* next = n->pNext;
    if (next == n + 1) {
      while (next == n + 1) next = (n = next)->pNext;
    } else if (next == n - 1) {
      while (next == n - 1) next = (n = next)->pNext;
    }
    SetRunEnd(h, n);
    if (next == nullptr) return n;
    h = next;
  }
}

// Hands out `count` nodes from the front of a list that holds them, run by
// run, each run from its lowest address up: nodes taken one after the other
// lie one after the other.
template <typename Node>
class FreshNodes {
 public:
  FreshNodes(Node** list, uint32_t count) : list_(list), wanted_(count) {}
  Node* Next() {
    if (left_ == 0) {
      left_ = TakeFreeRange(list_, wanted_, &at_);
      wanted_ -= left_;
    }
    --left_;
    return at_++;
  }

 private:
  Node** list_;
  uint32_t wanted_;
  Node* at_ = nullptr;
  uint32_t left_ = 0;
};

// QVRegionAlloc and QVRegionFree for a region's own band and rectangle
// nodes, inlined into the operations: a pop or push on the region's cache,
// the pools asked only when the cache is empty (or the process has not
// joined them yet).
template <typename Node>
inline Node* AllocNode(QVRegion* region) {
  Node** cache = nullptr;
  if (region != nullptr) {
    if constexpr (sizeof(Node) == sizeof(RectList))
      cache = &region->pLocalRectList;
    else
      cache = &region->pLocalLOL;
  }
  if (__builtin_expect(cache == nullptr || *cache == nullptr || QVRegionMemCacheSema4 == 0, 0))
    return static_cast<Node*>(QVRegionAlloc(region, sizeof(Node)));
  Node* n = PopFree(cache);
  std::memset(static_cast<void*>(n), 0, sizeof *n);
  return n;
}

template <typename Node>
inline void FreeNode(QVRegion* region, Node* n) {
  if (__builtin_expect(region == nullptr || n == nullptr, 0)) {
    void* p = n;
    QVRegionFree(region, &p, sizeof(Node));
    return;
  }
  if constexpr (sizeof(Node) == sizeof(RectList))
    PushFree(&region->pLocalRectList, n);
  else
    PushFree(&region->pLocalLOL, n);
}

// Whether a free list's runs are as their first nodes say: each run's nodes
// follow one another in memory, in one direction, up to its last node.
template <typename Node>
inline bool RunsHold(const Node* head) {
  while (head != nullptr) {
    const Node* e = RunEnd(head);
    const std::ptrdiff_t step = e >= head ? 1 : -1;
    const Node* n = head;
    for (; n != e; n += step)
      if (n->pNext != n + step) return false;
    head = n->pNext;
  }
  return true;
}

}  // namespace halyard::regions
