/*
 * Checks the conversion between directions and angles both ways, its tolerance for rounding, and
 * the base class defaults.
 */
#include "Tarquil/numerics/Regression.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Tarquil/numerics/Point3DDouble.h"

namespace {

TEST(RegressionTest, AnglesOfDirections) {
  struct Case {
    double x, y, z;
    double alpha, beta;
  };
  const double pi = std::acos(-1.0);
  // Covers both poles, where the azimuth is 0, the four horizontal axis directions, and one
  // slanted direction with negative y.
  const Case cases[] = {
      {0, 0, 1, pi / 2, 0},     {0, 0, -1, -pi / 2, 0}, {0, -1, 0, 0, -pi / 2},
      {-1, 0, 0, 0, pi},        {1, 0, 0, 0, 0},        {0, 1, 0, 0, pi / 2},
      {0.5, -0.5, std::sqrt(0.5), pi / 4, -pi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    Point3DDouble d(c.x, c.y, c.z);
    // 9 is outside the range of either angle, so a result left unset would fail.
    double alpha = 9, beta = 9;
    Regression::DirectionFromAngles(1, alpha, beta, d);
    EXPECT_NEAR(alpha, c.alpha, 1e-12);
    EXPECT_NEAR(beta, c.beta, 1e-12);
    Point3DDouble back;
    Regression::DirectionFromAngles(0, alpha, beta, back);
    EXPECT_NEAR(back.x(), c.x, 1e-12);
    EXPECT_NEAR(back.y(), c.y, 1e-12);
    EXPECT_NEAR(back.z(), c.z, 1e-12);
  }
}

TEST(RegressionTest, ComponentsJustBeyondOneAreClamped) {
  // Slightly above one, asin would give not a number without the clamp.
  Point3DDouble d(0, 0, 1.0 + 1e-15);
  double alpha = 0, beta = 0;
  Regression::DirectionFromAngles(1, alpha, beta, d);
  EXPECT_FALSE(std::isnan(alpha));
  // Here alpha is 0 and its cosine 1, so x / c stays below -1 and tests the clamp before acos.
  Point3DDouble e(-(1.0 + 1e-15), 0, 0);
  Regression::DirectionFromAngles(1, alpha, beta, e);
  EXPECT_FALSE(std::isnan(beta));
  EXPECT_NEAR(beta, std::acos(-1.0), 1e-12);
}

TEST(RegressionTest, HooksAnswerZero) {
  Regression r;
  int code = 5;
  // Null arrays are fine here because the default hooks never read them.
  EXPECT_EQ(r.EvaluateFunction(1, 1, 1, nullptr, nullptr, code), 0);
  EXPECT_EQ(r.EvaluateJacobian(1, 1, 1, nullptr, nullptr, code), 0);
  EXPECT_EQ(r.GetResult(), nullptr);
  EXPECT_STREQ(r.className(), "Regression");
}

}  // namespace
