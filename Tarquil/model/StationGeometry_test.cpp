/*
 * Checks the angle conversions by round trips and by matrices chosen to reach each branch, and the
 * resection by recovering a known station. Project makes the synthetic photo positions for that
 * with the forward rotation only, so it shares no code with the inverse solution. Refusals are
 * tested with singular input.
 */
#include "Tarquil/model/StationGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vec3 = StationGeometry::Vec3;
using Mat3 = StationGeometry::Mat3;
constexpr double kPi = 3.141592653589793;

// Photo position in millimetres of an object point seen from a station.
std::array<double, 2> Project(const Vec3& point, const Vec3& position, const Vec3& angles,
                              double f) {
  const Mat3 m = StationGeometry::RotationFromAngles(angles);
  Vec3 d = {point[0] - position[0], point[1] - position[1], point[2] - position[2]};
  Vec3 c{};
  for (int i = 0; i < 3; ++i) c[i] = StationGeometry::Dot(m[i], d);
  // A point in front of the camera has a negative c[2], so the two minus signs give a positive
  // scale. With f = 0.05, a point 2 to the side and 10 ahead lands at 10 mm.
  return {-f * c[0] / c[2] * 1000, -f * c[1] / c[2] * 1000};
}

TEST(StationGeometry, ZeroAnglesGiveIdentityAndLookDown) {
  const Mat3 m = StationGeometry::RotationFromAngles({0, 0, 0});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(m[i][j], i == j ? 1.0 : 0.0);
  const Vec3 d = StationGeometry::DirectionFromAngles({0, 0, 0});
  EXPECT_DOUBLE_EQ(d[2], -1.0);
  const Vec3 a = StationGeometry::AnglesFromDirection({0, 0, -1}, 0);
  for (double v : a) EXPECT_DOUBLE_EQ(v, 0.0);
}

TEST(StationGeometry, AnglesRoundTripThroughMatrix) {
  // Each phi lies within +-pi/2 and the other angles within +-pi, the ranges the inverse returns;
  // an equivalent triple outside them would not compare equal. The sines of phi stay below
  // 0.998999, so the main branch is the one tested.
  const Vec3 cases[] = {{0.2, -0.1, 0.3}, {-1.0, 0.7, 2.5}, {0.5, 1.2, -3.0}, {3.0, -1.3, 0.01}};
  for (const Vec3& a : cases) {
    const Vec3 back = StationGeometry::AnglesFromRotation(StationGeometry::RotationFromAngles(a));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], a[i], 1e-12) << i;
  }
}

TEST(StationGeometry, NearVerticalThresholdBranches) {
  // m31 = 0.999 with c above 0.003725: phi = acos(c) from the first column.
  Mat3 m{};
  // About 0.0447, well above the limit at which kappa is given up.
  const double c = std::sqrt(1 - 0.999 * 0.999);
  m[0] = {c, 0, -0.999};
  m[1] = {0, 1, 0};
  m[2] = {0.999, 0, c};
  Vec3 a = StationGeometry::AnglesFromRotation(m);
  EXPECT_NEAR(a[1], std::acos(c), 1e-15);
  EXPECT_NEAR(a[2], 0, 1e-15);
  // m31 = -0.999: phi negated.
  m[2][0] = -0.999;
  a = StationGeometry::AnglesFromRotation(m);
  EXPECT_NEAR(a[1], -std::acos(c), 1e-15);
  // m31 = 1 and c = 0: phi = pi/2, kappa 0, omega from m23 and m22.
  Mat3 g{};
  g[0] = {0, 0, -1};
  g[1] = {0, 0.8, 0.6};
  g[2] = {1, 0, 0};
  a = StationGeometry::AnglesFromRotation(g);
  EXPECT_DOUBLE_EQ(a[1], kPi / 2);
  EXPECT_DOUBLE_EQ(a[2], 0);
  EXPECT_DOUBLE_EQ(a[0], std::atan2(0.6, 0.8));
  // This branch takes only the sign of the entry for phi, so the matrix need not remain a
  // rotation.
  g[2][0] = -1;
  EXPECT_DOUBLE_EQ(StationGeometry::AnglesFromRotation(g)[1], -kPi / 2);
}

TEST(StationGeometry, DirectionRoundTripsThroughAngles) {
  const double s = 1 / std::sqrt(3.0);
  // Includes straight up, where the azimuth is undefined, and the X axis, which puts phi at -90
  // degrees and reaches the last fall-back. The second vector is not quite of unit length, hence
  // the division by len.
  const Vec3 dirs[] = {{-s, -s, -s}, {0.3, -0.4, 0.866}, {0, 0, 1}, {1, 0, 0}, {0.6, 0.8, 0}};
  for (const Vec3& d : dirs) {
    const Vec3 a = StationGeometry::AnglesFromDirection(d, 0.4);
    const Vec3 back = StationGeometry::DirectionFromAngles(a);
    const double len = StationGeometry::Length(d);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], d[i] / len, 1e-12);
  }
}

TEST(StationGeometry, TwistGrowsKappa) {
  const Vec3 d = {0.3, -0.4, -0.866};
  const Vec3 a0 = StationGeometry::AnglesFromDirection(d, 0);
  const Vec3 a1 = StationGeometry::AnglesFromDirection(d, kPi / 2);
  // A twist of a quarter turn has to reach kappa unchanged, and TwistFromAngles has to find it
  // again from the angles alone.
  EXPECT_NEAR(a1[2] - a0[2], kPi / 2, 1e-12);
  EXPECT_NEAR(StationGeometry::TwistFromAngles(a1), kPi / 2, 1e-12);
  EXPECT_NEAR(StationGeometry::TwistFromAngles(a0), 0, 1e-12);
}

TEST(StationGeometry, InvertRefusesSingular) {
  Mat3 inv;
  // The second row is twice the first, so no usable pivot remains for the last step.
  EXPECT_FALSE(StationGeometry::Invert({Vec3{1, 2, 3}, Vec3{2, 4, 6}, Vec3{0, 1, 1}}, inv));
  // The entries 4 and 1 lie off the diagonal, so this passes only if the row swaps are undone as
  // column swaps.
  ASSERT_TRUE(StationGeometry::Invert({Vec3{2, 0, 0}, Vec3{0, 0, 4}, Vec3{0, 1, 0}}, inv));
  EXPECT_DOUBLE_EQ(inv[0][0], 0.5);
  EXPECT_DOUBLE_EQ(inv[1][2], 1.0);
  EXPECT_DOUBLE_EQ(inv[2][1], 0.25);
}

TEST(StationGeometry, ResectionOfWorkedExample) {
  // A tilted station is used so that the horizon lies at a finite distance and both in-plane
  // corrections take part.
  const Vec3 position = {3, -4, 10}, angles = {0.2, -0.1, 0.3};
  const double f = 0.05;
  const Vec3 pts[4] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
  std::array<std::array<double, 2>, 4> photo, plane;
  for (int k = 0; k < 4; ++k) {
    photo[k] = Project(pts[k], position, angles, f);
    plane[k] = {pts[k][0], pts[k][1]};
  }
  double u, v, h;
  ASSERT_TRUE(StationGeometry::PlanarResection(photo, plane, f, u, v, h));
  const Vec3 p = StationGeometry::PositionOnPlane(3, u, v, h);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], position[i], 1e-6) << i;
  // Uses marks 1 to 3, while the resection builds its base matrices from marks 0 to 2. The
  // recovered p goes in rather than the true position, so the two steps are tested as a chain.
  std::array<std::array<double, 2>, 3> ph = {photo[1], photo[2], photo[3]};
  std::array<Vec3, 3> obj = {pts[1], pts[2], pts[3]};
  const Vec3 a = StationGeometry::AnglesFromThreeRays(p, ph, obj, f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], angles[i], 1e-6) << i;
}

TEST(StationGeometry, ResectionRefusesCollinearImagePoints) {
  // The first three photo points lie on the line x = y, which makes the photo matrix singular
  // although the plane points are good.
  std::array<std::array<double, 2>, 4> photo = {{{0, 0}, {1, 1}, {2, 2}, {3, -1}}};
  std::array<std::array<double, 2>, 4> plane = {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}};
  double u = 7, v = 7, h = 7;
  EXPECT_FALSE(StationGeometry::PlanarResection(photo, plane, 0.05, u, v, h));
  // A refusal leaves the caller's value alone.
  EXPECT_EQ(u, 7);
}

TEST(StationGeometry, PositionOnEachPlane) {
  EXPECT_EQ(StationGeometry::PositionOnPlane(1, 1, 2, 3), (Vec3{-3, 2, 1}));
  EXPECT_EQ(StationGeometry::PositionOnPlane(2, 1, 2, 3), (Vec3{1, -3, 2}));
  EXPECT_EQ(StationGeometry::PositionOnPlane(3, 1, 2, 3), (Vec3{1, 2, 3}));
}

}  // namespace
