// Portion mapping between the reference rectangles of a scaled copy: both
// directions, widening to whole pixels and the clamp to the reference.
#include <gtest/gtest.h>

#include "QVScalePortion.h"

static bool operator==(const QV_RECT& a, const QV_RECT& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
static std::ostream& operator<<(std::ostream& o, const QV_RECT& r) {
  return o << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}

namespace {

struct Case {
  QV_RECT srcRef, dstRef, portion, want;
};

TEST(PortionMapping, SourceToDestination) {
  const Case cases[] = {
      // Doubling: exact.
      {{0, 0, 960, 540}, {0, 0, 1920, 1080}, {10, 20, 30, 40}, {20, 40, 60, 80}},
      // One pixel grows to every destination pixel it touches.
      {{0, 0, 720, 480}, {0, 0, 960, 540}, {1, 1, 1, 1}, {1, 1, 2, 2}},
      // Reduction: left edge truncated, right edge rounded up.
      {{0, 0, 960, 540}, {0, 0, 720, 480}, {10, 10, 10, 10}, {7, 8, 8, 10}},
      // Left of the reference: x is moved in, the width is not shortened.
      {{100, 50, 960, 540}, {0, 0, 1920, 1080}, {90, 50, 30, 40}, {0, 0, 60, 80}},
      // Past the right and bottom edges: cut to the reference.
      {{0, 0, 100, 100}, {10, 20, 200, 200}, {90, 95, 20, 20}, {190, 210, 20, 10}},
      // Reference offsets on both sides.
      {{5, 7, 16, 9}, {100, 200, 9, 16}, {5, 7, 16, 9}, {100, 200, 9, 16}},
      // Same size: unchanged.
      {{0, 0, 720, 480}, {0, 0, 720, 480}, {3, 4, 5, 6}, {3, 4, 5, 6}},
      // An empty portion still gives one pixel.
      {{0, 0, 720, 480}, {0, 0, 720, 480}, {3, 4, 0, 0}, {3, 4, 1, 1}},
      // A one-pixel reference.
      {{0, 0, 1, 1}, {0, 0, 1920, 1080}, {0, 0, 1, 1}, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    QV_RECT out{-1, -1, -1, -1};
    FindDstPortionRect(&c.srcRef, &c.dstRef, &c.portion, &out);
    EXPECT_EQ(out, c.want) << c.portion << " " << c.srcRef << " -> " << c.dstRef;
  }
}

TEST(PortionMapping, DestinationToSource) {
  const Case cases[] = {
      {{0, 0, 960, 540}, {0, 0, 1920, 1080}, {20, 40, 60, 80}, {10, 20, 30, 40}},
      {{0, 0, 960, 540}, {0, 0, 1920, 1080}, {21, 41, 60, 80}, {11, 21, 30, 40}},
      // Reduction: one pixel in from the exact inverse on the left and top.
      {{0, 0, 1920, 1080}, {0, 0, 960, 540}, {10, 20, 30, 40}, {21, 41, 59, 79}},
      // Wider but lower: the rows follow the widths' enlargement rules.
      {{0, 0, 720, 540}, {0, 0, 960, 480}, {4, 8, 6, 8}, {3, 9, 4, 8}},
      // Clamped into the source reference.
      {{10, 10, 100, 100}, {0, 0, 200, 200}, {190, 190, 40, 40}, {105, 105, 5, 5}},
      {{0, 0, 720, 480}, {0, 0, 720, 480}, {3, 4, 5, 6}, {3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    QV_RECT out{-1, -1, -1, -1};
    FindSrcPortionRect(&c.srcRef, &c.dstRef, &out, &c.portion);
    EXPECT_EQ(out, c.want) << c.portion << " " << c.dstRef << " -> " << c.srcRef;
  }
}

}  // namespace
