/*
 * Hands a region's contents to its own nodes again so that a walk meets rising addresses. The
 * contents are copied out, the live and cached nodes are sorted together, and the lists are then
 * relinked from the lowest nodes up, with the remainder becoming the caches. No region node is
 * allocated or freed on the way.
 */
#include "QVRegionLayout.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace halyard::graphics {

namespace {

// Sorts node addresses, by radix for long lists: keys are the offsets from
// the lowest address in steps of 8 bytes (no node is smaller), 11 bits a
// pass.
template <typename T>
void SortByAddress(std::vector<T*>& nodes, std::vector<T*>& tmp) {
  const std::size_t n = nodes.size();
  if (n < 1024) {
    std::sort(nodes.begin(), nodes.end());
    return;
  }
  auto [lo, hi] = std::minmax_element(nodes.begin(), nodes.end());
  const uintptr_t base = reinterpret_cast<uintptr_t>(*lo);
  const uintptr_t range = (reinterpret_cast<uintptr_t>(*hi) - base) >> 3;
  constexpr unsigned kBits = 11;
  tmp.resize(n);
  // Runs at least once, then only while higher digits remain: a range of 5000 takes two passes, as
  // 5000 >> 11 is 2 and 5000 >> 22 is 0.
  for (unsigned shift = 0; shift == 0 || (range >> shift) != 0; shift += kBits) {
    std::size_t count[(1u << kBits) + 1] = {};
    auto digit = [&](const T* p) {
      return ((reinterpret_cast<uintptr_t>(p) - base) >> 3 >> shift) & ((1u << kBits) - 1);
    };
    // Counting one slot up makes the sums below give each digit's first position.
    for (const T* p : nodes) ++count[digit(p) + 1];
    for (unsigned d = 0; d < (1u << kBits); ++d) count[d + 1] += count[d];
    // Equal digits keep their order, which preserves the work of the earlier passes.
    for (T* p : nodes) tmp[count[digit(p)]++] = p;
    nodes.swap(tmp);
  }
}

// A list of free nodes, in the order given.
template <typename T>
T* Chain(T* const* nodes, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; ++i) nodes[i]->pNext = nodes[i + 1];
  if (n != 0) nodes[n - 1]->pNext = nullptr;
  return n != 0 ? nodes[0] : nullptr;
}

struct Piece {
  QV_RECT rect;
  uint32_t tag;
};

struct Scratch {
  std::vector<LOL*> bands, bandsTmp;
  std::vector<RectList*> rects, rectsTmp;
  std::vector<Piece> pieces;
  std::vector<uint32_t> counts;  // pieces per band
};

}  // namespace

void LayOutInAddressOrder(QVRegion* region) {
  // Kept per thread so the vectors reuse their capacity; each call must clear the old contents
  // first.
  static thread_local Scratch s;
  s.bands.clear();
  s.rects.clear();
  s.pieces.clear();
  s.counts.clear();
  for (LOL* b = region->pLOL; b != nullptr; b = b->pNext) {
    s.bands.push_back(b);
    uint32_t n = 0;
    for (RectList* r = b->pRectList; r != nullptr; r = r->pNext, ++n) {
      s.rects.push_back(r);
      // Saved by value, since the rebuild may overwrite a node before its old contents have been
      // placed.
      s.pieces.push_back({r->rect, r->tag});
    }
    s.counts.push_back(n);
  }
  for (LOL* b = region->pLocalLOL; b != nullptr; b = b->pNext) s.bands.push_back(b);
  for (RectList* r = region->pLocalRectList; r != nullptr; r = r->pNext) s.rects.push_back(r);
  SortByAddress(s.bands, s.bandsTmp);
  SortByAddress(s.rects, s.rectsTmp);

  const std::size_t liveBands = s.counts.size(), livePieces = s.pieces.size();
  LOL** tail = &region->pLOL;
  std::size_t k = 0;
  for (std::size_t i = 0; i < liveBands; ++i) {
    LOL* b = s.bands[i];
    *tail = b;
    tail = &b->pNext;
    RectList** link = &b->pRectList;
    // k runs on across bands: with counts 2 and 3, the second band takes sorted nodes 2 to 4.
    for (uint32_t j = 0; j < s.counts[i]; ++j, ++k) {
      RectList* r = s.rects[k];
      r->rect = s.pieces[k].rect;
      r->tag = s.pieces[k].tag;
      *link = r;
      link = &r->pNext;
    }
    *link = nullptr;
  }
  *tail = nullptr;
  region->pLocalLOL = Chain(s.bands.data() + liveBands, s.bands.size() - liveBands);
  region->pLocalRectList = Chain(s.rects.data() + livePieces, s.rects.size() - livePieces);
}

}  // namespace halyard::graphics
