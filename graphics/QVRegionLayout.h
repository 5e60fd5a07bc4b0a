// Where a region's nodes lie in memory. The operations between regions walk
// every band and piece node of their operands and write every node of the
// result; nodes that lie in the order of the walk, one after the other, are
// read and written as forward streams, while nodes scattered by earlier
// splits and frees cost a cache miss each.
#pragma once

#include <cstdint>

#include "QVRegionPool.h"

namespace halyard::graphics {

// Counts, along a walk, the steps that go back in memory: a layout in
// address order has none, however far apart its nodes lie. The operations
// step once per band (its node, its first piece), which tells a laid-out
// region from a scattered one at a fraction of the cost of every node.
class LayoutCheck {
 public:
  void Step(const void* node) {
    const auto at = reinterpret_cast<uintptr_t>(node);
    backward_ += at < last_;
    last_ = at;
    ++nodes_;
  }
  // Worth laying out: big enough to leave the caches, and going back at
  // more than one step in eight. A region laid out goes back nowhere, so it
  // is not laid out again until edits have scattered it.
  bool Scattered() const { return nodes_ >= kMinNodes && backward_ * 8 > nodes_; }

 private:
  static constexpr uint32_t kMinNodes = 64;
  uintptr_t last_ = 0;
  uint32_t backward_ = 0, nodes_ = 0;
};

// Gives the region's bands and pieces, in walking order, to the band and
// rectangle nodes it holds (in its bands and in its caches), lowest address
// first; the nodes left over form its caches, lowest address first. Bands,
// pieces, tags, bDirty and the number of nodes in the caches stay as they
// were.
void LayOutInAddressOrder(QVRegion* region);

}  // namespace halyard::graphics
