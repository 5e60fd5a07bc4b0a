// Rectangle geometry as tables of known cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QVRect.h"
#include "stdout_death.h"

namespace {

// The expected rectangle is a named parameter, so a braced list written at the call has an address
// to hand to RectsEqual.
bool Same(const QV_RECT& a, QV_RECT b) { return RectsEqual(&a, &b) != 0; }
std::string Text(const QV_RECT& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
         std::to_string(r.h) + ")";
}

TEST(Rect, ContainmentAndEquality) {
  // Covers 10 to 14 on both axes. The far side, 10 + 5 = 15, is already outside, which is why x 14
  // hits and x 15 misses.
  const QV_RECT r{10, 10, 5, 5};
  EXPECT_TRUE(PointInRect(10, 10, &r));
  EXPECT_TRUE(PointInRect(14, 14, &r));
  EXPECT_FALSE(PointInRect(15, 10, &r));
  EXPECT_FALSE(PointInRect(10, 9, &r));
  // The rectangle out reaches from 95 to 105 and so crosses the right side of big at 100. The
  // negative one lies far away, but its width of -3 makes it empty.
  const QV_RECT big{0, 0, 100, 100}, out{95, 0, 10, 10}, negative{500, 500, -3, 4};
  EXPECT_TRUE(RectInRect(&r, &big));
  EXPECT_FALSE(RectInRect(&out, &big));
  EXPECT_TRUE(RectInRect(&negative, &big));  // empty counts as inside
  EXPECT_FALSE(RectInRect(&big, &r));
  EXPECT_TRUE(RectsEqual(&r, &r));
  EXPECT_FALSE(RectsEqual(&r, &big));
}

TEST(Rect, UnionAndIntersection) {
  // The union is the bounding box, and an operand with a zero width or height is ignored. A
  // negative width is not treated as empty here: {0,0,-5,10} still contributes its origin, so x
  // runs from 0 to max(-5, 15) = 15.
  struct Case {
    QV_RECT a, b, unionR;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{0, 0, 0, 10}, {5, 5, 10, 10}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {5, 5, 10, 0}, {0, 0, 10, 10}},
      {{0, 0, -5, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    QV_RECT d{};
    QVUnionRect(&c.a, &c.b, &d);
    EXPECT_TRUE(Same(d, c.unionR)) << Text(c.a) << " u " << Text(c.b) << " = " << Text(d);
  }
  // Starts with non-zero values, so the null cases below show that the destination is really
  // overwritten.
  QV_RECT d{1, 2, 3, 4};
  const QV_RECT a{0, 0, 10, 10};
  QVUnionRect(nullptr, nullptr, &d);
  EXPECT_TRUE(Same(d, {0, 0, 0, 0}));
  QVUnionRect(nullptr, &a, &d);
  EXPECT_TRUE(Same(d, a));
  QVUnionRect(&a, nullptr, &d);
  EXPECT_TRUE(Same(d, a));
  // The destination may be an input.
  QV_RECT x{0, 0, 10, 10};
  // Disjoint from x. The result takes the larger origins, 20 and 20, and its sizes stop at 0
  // instead of becoming 10 - 20 = -10.
  const QV_RECT y{20, 20, 5, 5};
  QVIntersectRect(&x, &y, &x);
  EXPECT_TRUE(Same(x, {20, 20, 0, 0}));
  QV_RECT p{0, 0, 10, 10};
  // Horizontally 5..15 meets 0..10 in 5..10, and vertically 2..5 lies wholly inside 0..10, which
  // gives {5,2,5,3}.
  const QV_RECT q{5, 2, 10, 3};
  QVIntersectRect(&p, &q, &p);
  EXPECT_TRUE(Same(p, {5, 2, 5, 3}));
  QV_RECT u{0, 0, 10, 10};
  // Here the second input is the destination; above it was the first.
  QVUnionRect(&y, &u, &u);
  EXPECT_TRUE(Same(u, {0, 0, 25, 25}));
}

TEST(Rect, ConstrainClickAndDrag) {
  const QV_RECT box{0, 0, 200, 200};
  // A rectangle that fits is moved and keeps its size: 180 + 50 passes 200, so x becomes 150. One
  // too wide for the box is cut to the box's width, while its y of 10 stays.
  struct {
    QV_RECT in, out;
    bool changed;
  } constrain[] = {
      {{-5, -5, 50, 50}, {0, 0, 50, 50}, true},
      {{180, 190, 50, 50}, {150, 150, 50, 50}, true},
      {{10, 10, 300, 20}, {0, 10, 200, 20}, true},
      {{10, 10, 20, 20}, {10, 10, 20, 20}, false},
  };
  for (auto& c : constrain) {
    QV_RECT t = c.in;
    EXPECT_EQ(constrainRectToRect(&t, &box) != 0, c.changed) << Text(c.in);
    EXPECT_TRUE(Same(t, c.out)) << Text(c.in) << " -> " << Text(t);
  }

  // Spans x 10..110 and y 10..60, the base for both the click table and the drag table.
  const QV_RECT r{10, 10, 100, 50};
  struct {
    int x, y;
    RectEdge edge;
  } clicks[] = {{11, 30, leftEdge},  {9, 30, leftEdge},   {108, 30, rightEdge}, {111, 30, rightEdge},
                {112, 30, noEdge},   {50, 11, topEdge},   {50, 58, bottomEdge}, {50, 30, inside},
                {10, 10, leftEdge},  {5, 5, noEdge}};
  // With a tolerance of 2 the right side at 110 answers for x 108 to 111 but not for 112. At the
  // corner (10,10) both left and top are in reach and left wins.
  for (auto& c : clicks) EXPECT_EQ(clickEdge(&r, c.x, c.y, 2), c.edge) << c.x << "," << c.y;

  // The height stops at 8 when an edge is dragged too close to its opposite: top to 55 with the
  // bottom at 60 gives y 52. With an aspect the other side follows, 140 * 3 / 4 = 105. Left to -50
  // at 16:9 is sized first, 160 by 90, and then pushed into the box. For inside, the offset from
  // (px,py) to (x,y) moves the rectangle, here by (10,20).
  struct {
    RectEdge edge;
    int x, y, px, py, aw, ah;
    QV_RECT out;
  } drags[] = {
      {topEdge, 0, 55, 0, 0, 0, 0, {10, 52, 100, 8}},
      {bottomEdge, 0, 12, 0, 0, 0, 0, {10, 10, 100, 8}},
      {rightEdge, 150, 0, 0, 0, 0, 0, {10, 10, 140, 50}},
      {rightEdge, 150, 0, 0, 0, 4, 3, {10, 0, 140, 105}},
      {leftEdge, -50, 0, 0, 0, 16, 9, {0, 0, 160, 90}},
      {inside, 20, 30, 10, 10, 0, 0, {20, 30, 100, 50}},
  };
  for (auto& d : drags) {
    // A fresh copy for each row, because rectDrag changes its target in place.
    QV_RECT t = r;
    rectDrag(&t, d.edge, d.x, d.y, d.px, d.py, d.aw, d.ah, &box);
    EXPECT_TRUE(Same(t, d.out)) << "edge " << d.edge << " -> " << Text(t);
  }
  QV_RECT t = r;
  EXPECT_LIB_DEATH(rectDrag(&t, noEdge, 0, 0, 0, 0, 0, 0, &box), "rectDrag: bad edge");
}

TEST(Rect, GridAlignment) {
  // The fat variant grows outward: 3..13 by 4 becomes 0..16. The other rounds the origin up and
  // the size down separately: by 2, y 5 becomes 6 and height 7 becomes 6.
  struct {
    bool fat;
    QV_RECT in;
    int xs, ys;
    QV_RECT out;
    bool changed;
  } cases[] = {
      {false, {3, 5, 10, 7}, 2, 2, {4, 6, 10, 6}, true},
      {true, {3, 5, 10, 7}, 4, 4, {0, 4, 16, 8}, true},
      {false, {4, 4, 8, 8}, 2, 2, {4, 4, 8, 8}, false},
      {true, {4, 4, 8, 8}, 4, 4, {4, 4, 8, 8}, false},
      {false, {-3, 1, 5, 5}, 2, 2, {-2, 2, 4, 4}, true},
  };
  for (auto& c : cases) {
    QV_RECT t = c.in;
    // Both calls work in place and return whether they altered the rectangle, so the flag and the
    // result are checked separately.
    bool changed = c.fat ? FatRectEven(&t, c.xs, c.ys) : MakeRectEven(&t, c.xs, c.ys);
    EXPECT_EQ(changed, c.changed) << Text(c.in);
    EXPECT_TRUE(Same(t, c.out)) << Text(c.in) << " -> " << Text(t);
  }
  // Both sides move outward to 32-byte steps: 32 pixels at 8 bits, 8 pixels at 32 bits. So 13..23
  // becomes 0..32 or 8..24. A negative left side ends at 0, so -3..7 becomes 0..8.
  struct {
    QV_RECT in;
    int bpp;
    QV_RECT out;
  } align[] = {{{13, 0, 10, 1}, 8, {0, 0, 32, 1}},
               {{13, 0, 10, 1}, 32, {8, 0, 16, 1}},
               {{-3, 0, 10, 1}, 32, {0, 0, 8, 1}}};
  for (auto& a : align) {
    QV_RECT t = a.in;
    PixelAlignment(&t, a.bpp);
    EXPECT_TRUE(Same(t, a.out)) << Text(a.in) << " @" << a.bpp << " -> " << Text(t);
  }
}

TEST(Rect, ScaledPairsAndPortions) {
  const QV_RECT srcCanvas{0, 0, 100, 100}, dstCanvas{0, 0, 1000, 1000};
  // The destination is twice the source's size, so the 10 columns cut from the source's left cost
  // the destination 20.
  QV_RECT s{-10, 0, 50, 50}, d{0, 0, 100, 100};
  EXPECT_TRUE(MapRects(&srcCanvas, &s, &dstCanvas, &d));
  EXPECT_TRUE(Same(s, {0, 0, 40, 50})) << Text(s);
  EXPECT_TRUE(Same(d, {20, 0, 80, 100})) << Text(d);
  // Clipping on the destination side takes the inverse amount off the source.
  const QV_RECT smallDst{0, 0, 50, 50};
  // Half of the 100 destination pixels fall outside the 50-pixel canvas, so half of the source
  // goes too, 50 to 25.
  s = {0, 0, 50, 50};
  d = {0, 0, 100, 100};
  EXPECT_TRUE(MapRects(&srcCanvas, &s, &smallDst, &d));
  EXPECT_TRUE(Same(s, {0, 0, 25, 25})) << Text(s);
  EXPECT_TRUE(Same(d, {0, 0, 50, 50})) << Text(d);
  // The source begins at 200 on a canvas 100 wide; nothing is left to map.
  s = {200, 0, 50, 50};
  d = {0, 0, 100, 100};
  EXPECT_FALSE(MapRects(&srcCanvas, &s, &dstCanvas, &d));
  // A zero-width source is refused before the destination rectangle is written.
  QV_RECT zero{0, 0, 0, 10}, untouched{1, 2, 3, 4};
  EXPECT_FALSE(MapRects(&srcCanvas, &zero, &dstCanvas, &untouched));
  EXPECT_TRUE(Same(untouched, {1, 2, 3, 4}));

  const QV_RECT S{0, 0, 720, 480};
  // Enlarging adds one pixel on both sides: doubled, 10..40 is 20..80 and becomes 19..81, so x 19
  // and width 62. Shrinking rounds the near side down and extends the far side: 21..61 halved is
  // 10.5..30.5 and becomes 10..31. At scale 1 nothing is added.
  struct {
    QV_RECT D, P, out;
  } portions[] = {
      {{0, 0, 1440, 960}, {10, 20, 30, 40}, {19, 39, 62, 82}},
      {{0, 0, 1440, 960}, {0, 0, 1, 1}, {0, 0, 3, 3}},
      {{0, 0, 720, 480}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {{0, 0, 720, 240}, {10, 20, 30, 40}, {10, 10, 31, 21}},
      {{0, 0, 360, 240}, {11, 21, 30, 40}, {5, 10, 16, 21}},
      {{100, 50, 360, 240}, {700, 470, 20, 10}, {450, 285, 10, 5}},  // clipped to D
  };
  for (auto& p : portions) {
    QV_RECT out{};
    FindDstPortionRectTEX(&S, &p.D, &p.P, &out);
    EXPECT_TRUE(Same(out, p.out)) << Text(p.P) << " in " << Text(p.D) << " -> " << Text(out);
  }
  QV_RECT untouchedOut{7, 7, 7, 7};
  // With no destination rectangle the output keeps what it held.
  FindDstPortionRectTEX(&S, nullptr, &S, &untouchedOut);
  EXPECT_TRUE(Same(untouchedOut, {7, 7, 7, 7}));
}

TEST(Rect, TraceFormatting) {
  EXPECT_STREQ(TRACE_PRINT_RECT(nullptr, 0), "(NULL)");
  QV_RECT r{-1, 2, 300, 4};
  EXPECT_STREQ(TRACE_PRINT_RECT_CONST(&r, 4), "(x,y,w,h)=(-1,2,300,4)");
  // Each slot keeps its own text; long texts are cut to 39 characters.
  QV_RECT big{-2000000000, -2000000000, -2000000000, -2000000000};
  // Uncut, this text would have 59 characters.
  const char* a = TRACE_PRINT_RECT(&big, 1);
  // Uses another slot while a is still held, so a must survive this call for the comparison below.
  const char* b = TRACE_PRINT_RECT(&r, 2);
  EXPECT_EQ(std::strlen(a), 39u);
  EXPECT_STRNE(a, b);
}

}  // namespace
