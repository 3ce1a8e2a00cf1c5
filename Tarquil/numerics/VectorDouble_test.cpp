/*
 * Tests the shared vector operations, partly on plain vectors and partly on the two- and
 * three-component points that inherit them. The cases cover products, normalization near its
 * length limit, component aliases, instance counts and the abort on mismatched sizes.
 */
#include "Tarquil/numerics/VectorDouble.h"

#include <gtest/gtest.h>

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"

namespace {

void ExpectPoint(const Point3DDouble& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.x(), x);
  EXPECT_DOUBLE_EQ(p.y(), y);
  EXPECT_DOUBLE_EQ(p.z(), z);
}

TEST(VectorDouble, DotNormAndNormalize) {
  Point3DDouble p(1, 2, 2);
  EXPECT_DOUBLE_EQ(p.norm(), 3);
  EXPECT_EQ(p.normalize(), 1);
  ExpectPoint(p, 1.0 / 3, 2.0 / 3, 2.0 / 3);

  VectorDouble two(2), three(3);
  two.element(1) = 1;
  three.element(1) = 1;
  // Vectors of different sizes give 0 instead of a sum over the common elements, which would be 1
  // here.
  EXPECT_EQ(two.dot(three), 0);
  EXPECT_DOUBLE_EQ(Point3DDouble(1, 2, 3).dot(Point3DDouble(4, -5, 6)), 12);
}

TEST(VectorDouble, NormalizeThreshold) {
  struct Case {
    double length;
    int expected;
  };
  // The limit of 1e-10 is inclusive. Below it normalize returns 0 and leaves the vector as it was,
  // so 5e-11 stays 5e-11.
  const Case cases[] = {{5e-11, 0}, {1e-10, 1}, {0, 0}, {2, 1}};
  for (const Case& c : cases) {
    Point3DDouble p(c.length, 0, 0);
    EXPECT_EQ(p.normalize(), c.expected) << c.length;
    EXPECT_DOUBLE_EQ(p.x(), c.expected ? 1.0 : c.length);
  }
}

TEST(VectorDouble, CrossSwapAndDifference) {
  ExpectPoint(Point3DDouble(1, 0, 0).cross(Point3DDouble(0, 1, 0)), 0, 0, 1);
  ExpectPoint(Point3DDouble(0, 1, 0).cross(Point3DDouble(1, 0, 0)), 0, 0, -1);
  Point3DDouble s(1, 2, 3);
  s.swapYZ();
  ExpectPoint(s, 1, 3, 2);
  const Point3DDouble a(4, 5, 6), b(1, 2, 3);
  ExpectPoint(a - b, 3, 3, 3);
  ExpectPoint(a, 4, 5, 6);
  // The angle names refer to the same elements as the coordinates: omega is x and kappa is z, and
  // writing through one name shows through the other.
  Point3DDouble angles;
  angles.omega() = 0.5;
  angles.z() = 0.25;
  EXPECT_EQ(angles.x(), 0.5);
  EXPECT_EQ(angles.kappa(), 0.25);
}

TEST(VectorDouble, DefaultPointsAreZeroAndOperatorsWork) {
  ExpectPoint(Point3DDouble(), 0, 0, 0);
  Point2DDouble q;
  EXPECT_EQ(q.x(), 0);
  EXPECT_EQ(q.y(), 0);
  q += Point2DDouble(1, 2);
  q -= Point2DDouble(0.5, 0.5);
  q *= 2;
  EXPECT_DOUBLE_EQ(q.x(), 1);
  EXPECT_DOUBLE_EQ(q.y(), 3);
  Point2DDouble r(9, 9);
  r = q;
  EXPECT_DOUBLE_EQ(r.y(), 3);
  EXPECT_EQ(q.rows(), 1);
  EXPECT_EQ(q.cols(), 2);
}

TEST(VectorDouble, LiveCountsCoverPointsAsVectors) {
  // Other objects may be alive already, so only differences from these starting counts are
  // compared.
  const int points = Point3DDouble::liveCount();
  const int vectors = VectorDouble::liveCount();
  {
    Point3DDouble p(1, 2, 3);
    Point3DDouble copy(p);
    EXPECT_EQ(Point3DDouble::liveCount(), points + 2);
    EXPECT_EQ(VectorDouble::liveCount(), vectors + 2);
  }
  EXPECT_EQ(Point3DDouble::liveCount(), points);
  EXPECT_EQ(VectorDouble::liveCount(), vectors);
}

TEST(VectorDoubleDeathTest, SizeMismatchIsFatal) {
  // The threadsafe style runs the death test in a freshly started process, because forking is
  // unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VectorDouble a(2), b(3);
  // Either operand's size check may be the one that stops the program, so the pattern accepts both
  // messages.
  EXPECT_DEATH(a += b, "A.cols\\(\\) == cols\\(\\)|B.cols\\(\\) == cols\\(\\)");
  EXPECT_DEATH(a.resize(3), "FALSE");
}

}  // namespace
