/*
 * Checks the rectangle arithmetic on small hand-worked cases: the three forms against each other,
 * the exclusive edges, and union, intersection and normalizing. Comparisons go through operator==,
 * so a failure in one edge fails the whole expectation.
 */
#include "platform/classlib/VRectangle.h"

#include <gtest/gtest.h>

namespace {

TEST(VRectangle, FormsAgree) {
  VRectangle c(VRectangle::Corners, 2, 3, 12, 23);
  VRectangle d(VRectangle::CornerDim, 2, 3, 10, 20);
  // Centre (7, 13) less half of 10 x 20 gives left 2 and top 3, the same corner as the other two.
  VRectangle m(VRectangle::CenterDim, 7, 13, 10, 20);
  EXPECT_EQ(c, d);
  EXPECT_EQ(c, m);
  EXPECT_EQ(c.width(), 10);
  EXPECT_EQ(c.height(), 20);
  int x, y, w, h;
  c.get(VRectangle::CenterDim, &x, &y, &w, &h);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 13);
  // The 8 x 8 square centred on (10, 10).
  EXPECT_EQ(VRectangle(VRectangle::CenterDim, 10, 10, 8, 8), VRectangle(VRectangle::Corners, 6, 6, 14, 14));
  // Odd sizes: left = centre - size / 2.
  EXPECT_EQ(VRectangle(VRectangle::CenterDim, 10, 10, 5, 3), VRectangle(VRectangle::Corners, 8, 9, 13, 12));
}

TEST(VRectangle, RightAndBottomAreExclusive) {
  VRectangle r(VRectangle::Corners, 0, 0, 10, 5);
  struct Case {
    int x, y;
    bool inside;
  };
  // (9, 4) is the last point inside a 10 x 5 rectangle; (10, 0) and (0, 5) lie on the excluded
  // edges.
  const Case cases[] = {{0, 0, true}, {9, 4, true}, {10, 0, false}, {0, 5, false}, {-1, 0, false}, {5, 2, true}};
  for (const Case& c : cases) EXPECT_EQ(r.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
  EXPECT_TRUE(VRectangle(VRectangle::Corners, 3, 3, 3, 9).isEmpty());
  EXPECT_FALSE(r.intersects(VRectangle(VRectangle::Corners, 10, 0, 20, 5)));  // touching edges
}

TEST(VRectangle, UnionIgnoresEmptyAndIntersectionClips) {
  VRectangle a(VRectangle::Corners, 0, 0, 10, 10);
  VRectangle b(VRectangle::Corners, 5, 5, 20, 15);
  // Zero width but a height of 20, placed far away: if it were not ignored, the union with a would
  // stretch to (0, 0, 100, 120).
  VRectangle empty(VRectangle::Corners, 100, 100, 100, 120);
  EXPECT_EQ(a.unionWith(b), VRectangle(VRectangle::Corners, 0, 0, 20, 15));
  EXPECT_EQ(a.unionWith(empty), a);
  EXPECT_EQ(empty.unionWith(a), a);
  EXPECT_EQ(a.intersection(b), VRectangle(VRectangle::Corners, 5, 5, 10, 10));
  EXPECT_TRUE(a.intersection(VRectangle(VRectangle::Corners, 50, 50, 60, 60)).isEmpty());
  // Both axes are reversed here, so left and right swap as well as top and bottom.
  EXPECT_EQ(VRectangle(VRectangle::Corners, 10, 8, 2, 1).normalized(), VRectangle(VRectangle::Corners, 2, 1, 10, 8));
}

}  // namespace
