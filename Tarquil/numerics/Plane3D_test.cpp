/*
 * Checks planes and bounding boxes against small cases worked out by hand. The plane tests build a
 * plane from points or through Set, then read it back with Get or intersect it with another.
 * Output arguments start at odd values such as 7, 9 or 99, so that a failed call can be seen to
 * have left them alone.
 */
#include "Tarquil/numerics/Plane3D.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Tarquil/numerics/Extents.h"

namespace {

void ExpectPoint(const Point3DDouble& p, double x, double y, double z) {
  EXPECT_NEAR(p.x(), x, 1e-12);
  EXPECT_NEAR(p.y(), y, 1e-12);
  EXPECT_NEAR(p.z(), z, 1e-12);
}

TEST(Plane3D, FromPoints) {
  const Point3DDouble a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  Plane3D p;
  Point3DDouble n;
  double d = 99;
  ASSERT_EQ(p.PlaneFromPoints(a, b, c), 1);
  p.Get(n, d);
  ExpectPoint(n, 0, 0, 1);
  EXPECT_EQ(d, 0);
  // Swapping the first two points reverses the cross product, so the same plane comes back with
  // its normal flipped.
  ASSERT_EQ(p.PlaneFromPoints(b, a, c), 1);
  p.Get(n, d);
  ExpectPoint(n, 0, 0, -1);

  Plane3D lifted;
  ASSERT_EQ(lifted.PlaneFromPoints(Point3DDouble(0, 0, 2), Point3DDouble(1, 0, 2), Point3DDouble(0, 1, 2)), 1);
  lifted.Get(n, d);
  EXPECT_DOUBLE_EQ(d, -2);
  // All three points lie on the x axis, so the cross product is zero and cannot be normalised.
  EXPECT_EQ(lifted.PlaneFromPoints(a, b, Point3DDouble(2, 0, 0)), 0);
  lifted.Get(n, d);
  EXPECT_DOUBLE_EQ(d, -2);  // the offset keeps its earlier value
}

TEST(Plane3D, IntersectionLine) {
  Plane3D z0, x2;
  z0.Set(Point3DDouble(0, 0, 1), 0);
  x2.Set(Point3DDouble(1, 0, 0), -2);
  Point3DDouble point, direction;
  // (0, 0, 1) x (1, 0, 0) = (0, 1, 0); swapping the planes would reverse the direction.
  ASSERT_EQ(z0.IntersectPlanes(x2, point, direction), 1);
  ExpectPoint(point, 2, 0, 0);
  ExpectPoint(direction, 0, 1, 0);
}

TEST(Plane3D, NearParallelPlanes) {
  struct Case {
    double cosine;
    int expected;
  };
  // The cosines straddle the limit 1 - 1e-10: 5e-11 below one is refused, 2e-10 below is accepted.
  // The negative case covers opposed normals.
  for (const Case& c : {Case{0.99999999995, 0}, Case{0.9999999998, 1}, Case{-0.99999999995, 0}}) {
    Plane3D a, b;
    a.Set(Point3DDouble(0, 0, 1), 0);
    b.Set(Point3DDouble(std::sqrt(1 - c.cosine * c.cosine), 0, c.cosine), -1);
    Point3DDouble point(7, 7, 7), direction(7, 7, 7);
    EXPECT_EQ(a.IntersectPlanes(b, point, direction), c.expected) << c.cosine;
    if (c.expected == 0) {
      ExpectPoint(point, 7, 7, 7);
      ExpectPoint(direction, 7, 7, 7);
    } else {
      // On both planes.
      EXPECT_NEAR(point.z(), 0, 1e-9);
      Point3DDouble n;
      double d;
      b.Get(n, d);
      // The sine of the angle is about 2e-5, so the point lies near x = 50000; hence the looser
      // tolerance.
      EXPECT_NEAR(n.dot(point) + d, 0, 1e-6);
    }
  }
}

TEST(Extents, GrowsPointByPoint) {
  Extents box;
  Point3DDouble lo(9, 9, 9), hi(9, 9, 9);
  EXPECT_EQ(box.GetBounds(lo, hi), 0);
  ExpectPoint(lo, 9, 9, 9);
  ExpectPoint(box.GetSize(), 0, 0, 0);
  ExpectPoint(box.GetCenter(), 0, 0, 0);
  EXPECT_EQ(box.GetDiagonalLength(), 0);

  box.Include(Point3DDouble(1, 2, 3));
  ExpectPoint(box.GetSize(), 0, 0, 0);
  ExpectPoint(box.GetCenter(), 1, 2, 3);
  box.Reset();
  box.Include(Point3DDouble(1, 5, -1));
  // Only the values 3, 2 and 4 count; the variance 1 of the first does not widen the box.
  box.Include(Point3DRandom(RandomVariable(3, 1), RandomVariable(2), RandomVariable(4)));
  ASSERT_EQ(box.GetBounds(lo, hi), 1);
  ExpectPoint(lo, 1, 2, -1);
  ExpectPoint(hi, 3, 5, 4);
  ExpectPoint(box.GetSize(), 2, 3, 5);
  ExpectPoint(box.GetCenter(), 2, 3.5, 1.5);

  Extents flat;
  // A 2-D point enters the box with z = 0.
  flat.Include(Point2DDouble(4, 4));
  ASSERT_EQ(flat.GetBounds(lo, hi), 1);
  ExpectPoint(lo, 4, 4, 0);
  Extents diag(Point3DDouble(0, 0, 0));
  diag.Include(Point3DDouble(3, 4, 0));
  EXPECT_DOUBLE_EQ(diag.GetDiagonalLength(), 5);
  Extents copy;
  copy = diag;
  EXPECT_DOUBLE_EQ(copy.GetDiagonalLength(), 5);
  diag.Reset();
  EXPECT_EQ(diag.GetBounds(lo, hi), 0);
}

}  // namespace
