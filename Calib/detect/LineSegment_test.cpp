/*
 * Checks a segment's slope form, angle, length, line crossings and point distances against values
 * worked by hand, including the vertical, parallel and zero-length cases, where a plain division
 * by dx or by the length has no answer.
 */
#include <gtest/gtest.h>

#include "Calib/detect/LineSegment.h"

namespace {

LineSegment Seg(double x0, double y0, double x1, double y1) { return LineSegment({x0, y0}, {x1, y1}); }

TEST(LineSegment, VerticalSegmentKeepsItsX) {
  LineSegment s = Seg(2, 3, 2, 9);
  EXPECT_EQ(s.IsVertical(), 1);
  EXPECT_EQ(s.Intercept(), 2);
  EXPECT_EQ(s.Slope(), 0);
  EXPECT_EQ(s.Length(), 6);
  EXPECT_NEAR(s.Angle(), 90, 1e-5);
}

TEST(LineSegment, Angles) {
  EXPECT_NEAR(Seg(0, 0, 0, -1).Angle(), 270, 1e-5);
  EXPECT_NEAR(Seg(0, 0, -1, 0).Angle(), 180, 1e-5);
  EXPECT_EQ(Seg(1, 1, 1, 1).Angle(), 0);
}

TEST(LineSegment, Intersections) {
  struct Case {
    LineSegment a, b;
    int meets;
    double x, y;
  } cases[] = {
      {Seg(0, 5, 10, 5), Seg(0, 0, 1, 1), 1, 5, 5},        // y = 5 and y = x
      {Seg(4, 0, 4, 10), Seg(0, 0, 1, 1), 1, 4, 4},        // vertical and slope 1
      {Seg(4, 0, 4, 10), Seg(0, 7, 10, 7), 1, 4, 7},       // vertical and horizontal
      {Seg(4, 0, 4, 10), Seg(0, 0, 10, 0.05), 1, 4, 0.02}, // vertical and slope 0.005
      {Seg(0, 7, 10, 7), Seg(4, 0, 4, 10), 1, 4, 7},       // the same, other way round
      {Seg(0, 0, 10, 5), Seg(0, 1, 10, 6.05), 0, 0, 0},    // slopes 0.500 and 0.505
      {Seg(1, 0, 1, 5), Seg(3, 0, 3, 9), 0, 0, 0},         // both vertical
      {Seg(1, 1, 1, 1), Seg(0, 0, 5, 5), 0, 0, 0},         // no length
  };
  for (const Case& c : cases) {
    PixelPoint at;
    EXPECT_EQ(c.a.Intersect(c.b, at), c.meets);
    if (c.meets) {
      EXPECT_NEAR(at.x, c.x, 1e-12);
      EXPECT_NEAR(at.y, c.y, 1e-12);
    }
  }
}

TEST(LineSegment, DistanceToASegment) {
  LineSegment s = Seg(0, 0, 10, 0);
  EXPECT_DOUBLE_EQ(s.DistanceTo({5, 1}), 1);
  EXPECT_DOUBLE_EQ(s.DistanceTo({12, 0}), 2);
  // The foot of the perpendicular falls before the start, so the nearest point is (0, 0) and the
  // distance hypot(3, 4) = 5.
  EXPECT_DOUBLE_EQ(s.DistanceTo({-3, 4}), 5);
}

}  // namespace
