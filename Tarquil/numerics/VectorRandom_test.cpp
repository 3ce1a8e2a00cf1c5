/*
 * Tests vector operations on elements that carry a value, a variance and a fixed flag. Expected
 * variances follow this library's averaging rule, not the usual propagation of errors: a sum or
 * product takes the mean of its operands' variances. The order of accumulation therefore affects
 * the result.
 */
#include "Tarquil/numerics/VectorRandom.h"

#include <gtest/gtest.h>

#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Point3DRandom.h"

namespace {

void ExpectRv(const RandomVariable& r, double value, double variance, int fixed) {
  EXPECT_DOUBLE_EQ(r.GetValue(), value);
  EXPECT_DOUBLE_EQ(r.Variance(), variance);
  EXPECT_EQ(r.Fixed(), fixed);
}

TEST(VectorRandom, NormAndDotFollowTheVarianceRule) {
  const Point2DRandom p(RandomVariable(3, 4), RandomVariable(4, 4));
  // The norm drops the variances: 3 and 4, each with variance 4, give 5 with variance 0.
  ExpectRv(p.norm(), 5, 0, 0);
  const Point2DRandom q(RandomVariable(1, 2, 1), RandomVariable(1, 2, 1));
  ExpectRv(q.dot(q), 2, 1.5, 0);  // (0 + 2) / 2 = 1, then (1 + 2) / 2
  // The sizes differ, two against three, so the dot product is a plain zero.
  ExpectRv(q.dot(Point3DRandom()), 0, 0, 0);
}

TEST(VectorRandom, NormalizeScalesValuesOnly) {
  Point2DRandom zero(RandomVariable(0, 1), RandomVariable(0, 1));
  EXPECT_EQ(zero.normalize(), 0);
  ExpectRv(zero.x(), 0, 1, 0);
  // The values are divided by the length 5, giving 0.6 and 0.8, while the variances and the fixed
  // flag pass through untouched.
  Point2DRandom p(RandomVariable(3, 1), RandomVariable(4, 1, 1));
  EXPECT_EQ(p.normalize(), 1);
  ExpectRv(p.x(), 0.6, 1, 0);
  ExpectRv(p.y(), 0.8, 1, 1);
}

TEST(VectorRandom, CrossIsFixedOnlyWhenAllFactorsAre) {
  const Point3DRandom a(RandomVariable(1, 0, 1), RandomVariable(0, 0, 1), RandomVariable(0, 0, 1));
  const Point3DRandom b(RandomVariable(0, 0, 1), RandomVariable(1, 0, 1), RandomVariable(0, 0, 1));
  const Point3DRandom c = a.cross(b);
  ExpectRv(c.z(), 1, 0, 1);
  EXPECT_EQ(c.x().Fixed(), 1);
  Point3DRandom loose(b);
  // The reference returned by Fixed is writable, which lets the test loosen a single factor of the
  // product.
  loose.y().Fixed() = 0;  // used by the x and z components, not by y
  const Point3DRandom d = a.cross(loose);
  EXPECT_EQ(d.x().Fixed(), 0);
  EXPECT_EQ(d.y().Fixed(), 1);
  EXPECT_EQ(d.z().Fixed(), 0);
  // Each component's variance is the mean of its two products' variances.
  const Point3DRandom e = Point3DRandom(RandomVariable(0, 4), RandomVariable(2, 0), RandomVariable(3, 2))
                              .cross(Point3DRandom(RandomVariable(1, 0), RandomVariable(5, 6), RandomVariable(7, 0)));
  // The value is 14 - 15 = -1; the products have variances 0 and 4, so their mean is 2.
  ExpectRv(e.x(), 2 * 7 - 3 * 5, ((0 + 0) / 2.0 + (2 + 6) / 2.0) / 2, 0);
}

TEST(VectorRandom, SwapDifferenceAndAngles) {
  Point3DRandom p(RandomVariable(1, 0.1), RandomVariable(2, 0.2, 1), RandomVariable(3, 0.3));
  // The swap moves whole variables, so variance and fixed flag travel with the value.
  p.swapYZ();
  ExpectRv(p.y(), 3, 0.3, 0);
  ExpectRv(p.z(), 2, 0.2, 1);
  const Point3DRandom d = Point3DRandom(RandomVariable(4, 1), RandomVariable(5), RandomVariable(6))
                          - Point3DRandom(RandomVariable(1, 3), RandomVariable(2), RandomVariable(3));
  // The variances 1 and 3 average to 2; they are not added.
  ExpectRv(d.x(), 3, 2, 0);
  p.kappa() = RandomVariable(9);
  EXPECT_EQ(p.z().GetValue(), 9);
  Point3DRandom sum;
  sum += d;
  // The sum starts with variance 0, so adding d with variance 2 leaves (0 + 2) / 2 = 1.
  ExpectRv(sum.x(), 3, 1, 0);
}

TEST(VectorRandom, LiveCounts) {
  const int points = Point2DRandom::liveCount();
  const int vectors = VectorRandom::liveCount();
  {
    Point2DRandom p;
    EXPECT_EQ(Point2DRandom::liveCount(), points + 1);
    EXPECT_EQ(VectorRandom::liveCount(), vectors + 1);
  }
  EXPECT_EQ(Point2DRandom::liveCount(), points);
  EXPECT_EQ(VectorRandom::liveCount(), vectors);
}

}  // namespace
