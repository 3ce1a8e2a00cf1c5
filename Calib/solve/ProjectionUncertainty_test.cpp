#include "Calib/solve/ProjectionUncertainty.h"
#include "tests/support/SyntheticCalibration.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>

namespace calib3 {
namespace {

using namespace calib3::testing;

SolverPhoto ScenePhoto() {
  SolverPhoto photo;
  photo.SetPixelSize(kScenePixel, kScenePixel);
  return photo;
}

std::array<double, 49> Covariance(const Eigen::Matrix<double, 7, 7>& c) {
  std::array<double, 49> out;
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 7; ++k) out[i * 7 + k] = c(i, k);
  return out;
}

SolverCamera Moved(SolverCamera c, const Eigen::Matrix<double, 7, 1>& d) {
  c.focal += d[0];
  c.ppX += d[1];
  c.ppY += d[2];
  c.k1 += d[3];
  c.k2 += d[4];
  c.p1 += d[5];
  c.p2 += d[6];
  return c;
}

TEST(ProjectionUncertainty, GridCoversTheImage) {
  const ProjectionGrid g = ProjectionGrid::Over(3600, 2400);
  EXPECT_EQ(g.stepPx, 113);
  EXPECT_GE((g.columns - 1) * g.stepPx, 3600);
  EXPECT_LT((g.columns - 2) * g.stepPx, 3600);
  EXPECT_GE((g.rows - 1) * g.stepPx, 2400);
  EXPECT_LT((g.rows - 2) * g.stepPx, 2400);
  EXPECT_EQ(ProjectionGrid::Over(0, 10).Size(), 0);
}

TEST(ProjectionUncertainty, PixelOfDirectionInvertsDirectionOfPixel) {
  const SolverCamera camera = SceneCamera();
  for (const auto& [u, v] : {std::pair{0.0, 0.0}, {3600.0, 2400.0}, {1234.5, 2001.25}}) {
    double d[2], pu = 1800, pv = 1200;
    DirectionOfPixel(camera, ScenePhoto(), u, v, d);
    ASSERT_TRUE(PixelOfDirection(camera, ScenePhoto(), d, pu, pv));
    EXPECT_NEAR(pu, u, 1e-6);
    EXPECT_NEAR(pv, v, 1e-6);
  }
}

// Cameras drawn from the covariance move their projections, after the best turn, by what
// the deviations say: everywhere on the frame, the RMS of the draws' errors is the deviation.
TEST(ProjectionUncertainty, DeviationsAreTheSpreadOfCamerasDrawnFromTheCovariance) {
  const SolverCamera camera = SceneCamera();
  const double scales[7] = {2e-6, 4e-3, 3e-3, 2.0, 2e3, 2e-3, 1e-3};  // metres, mm, metre form
  std::mt19937 rng(5);
  std::normal_distribution<double> normal;
  Eigen::Matrix<double, 7, 7> a;
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 7; ++k) a(i, k) = scales[i] * (normal(rng) + (i == k ? 2.0 : 0.0)) / 3.0;
  const Eigen::Matrix<double, 7, 7> cov = a * a.transpose();
  const ProjectionUncertainty u =
      ComputeProjectionUncertainty(camera, Covariance(cov), ScenePhoto(), kSceneWidth, kSceneHeight, 400);
  ASSERT_FALSE(u.Empty());
  ASSERT_EQ(u.sdPx.size(), static_cast<size_t>(u.grid.Size()));
  EXPECT_GT(u.Max(), 0.05);
  EXPECT_LT(u.Max(), 20.0);

  const int draws = 400;
  std::vector<double> sum2(u.grid.Size(), 0.0);
  for (int n = 0; n < draws; ++n) {
    Eigen::Matrix<double, 7, 1> z;
    for (int k = 0; k < 7; ++k) z[k] = normal(rng);
    std::vector<std::array<double, 2>> diff;
    ASSERT_TRUE(ProjectionDifference(camera, Moved(camera, a * z), ScenePhoto(), u.grid, diff));
    for (int at = 0; at < u.grid.Size(); ++at) sum2[at] += diff[at][0] * diff[at][0] + diff[at][1] * diff[at][1];
  }
  for (int at = 0; at < u.grid.Size(); ++at)
    EXPECT_NEAR(std::sqrt(sum2[at] / draws), u.sdPx[at], 0.15 * u.sdPx[at]) << at;
}

// A shift of the principal point is nearly a turn of the camera: it leaves far less than the
// shift, least in the middle; a change of focal length is no turn and grows outwards.
TEST(ProjectionUncertainty, WhatATurnTakesUpIsNotUncertain) {
  const SolverCamera camera = SceneCamera();
  const double pixelSd = 1.0;  // 1 px, in mm below
  Eigen::Matrix<double, 7, 7> pp = Eigen::Matrix<double, 7, 7>::Zero();
  pp(1, 1) = std::pow(pixelSd * kScenePixel, 2);
  Eigen::Matrix<double, 7, 7> focal = Eigen::Matrix<double, 7, 7>::Zero();
  focal(0, 0) = std::pow(1e-3 * camera.focal, 2);
  const auto a = ComputeProjectionUncertainty(camera, Covariance(pp), ScenePhoto(), kSceneWidth, kSceneHeight, 300);
  const auto b = ComputeProjectionUncertainty(camera, Covariance(focal), ScenePhoto(), kSceneWidth, kSceneHeight, 300);
  ASSERT_FALSE(a.Empty());
  ASSERT_FALSE(b.Empty());
  const int ci = a.grid.columns / 2, cj = a.grid.rows / 2;
  EXPECT_LT(a.Max(), 0.5 * pixelSd);
  EXPECT_LT(a.At(ci, cj), 0.2 * pixelSd);
  // 0.1 % of the focal length at the corner, half the diagonal from the middle (~2160 px).
  EXPECT_GT(b.At(0, 0), 1.0);
  EXPECT_LT(b.At(ci, cj), 0.5);
  const auto none = ComputeProjectionUncertainty(camera, Covariance(Eigen::Matrix<double, 7, 7>::Zero()), ScenePhoto(),
                                                 kSceneWidth, kSceneHeight);
  ASSERT_FALSE(none.Empty());
  EXPECT_EQ(none.Max(), 0.0);
}

// The solved camera's error against the truth, after the best turn, over its deviation: about
// one across the frame, over scenes with different noise.
TEST(ProjectionUncertainty, TheTrueCamerasErrorIsWithinTheDeviations) {
  double sum2 = 0, worst = 0;
  int n = 0;
  for (unsigned seed = 0; seed < 8; ++seed) {
    const Scene scene = MakeScene(0.3, 300 + seed);
    const SolverResult r = SolveCamera(scene.problem);
    ASSERT_TRUE(r.ok) << r.failure;
    const auto u = ComputeProjectionUncertainty(r.camera, r.cameraCovariance, ScenePhoto(), kSceneWidth, kSceneHeight, 300);
    ASSERT_FALSE(u.Empty());
    std::vector<std::array<double, 2>> diff;
    ASSERT_TRUE(ProjectionDifference(r.camera, scene.truth, ScenePhoto(), u.grid, diff));
    for (int at = 0; at < u.grid.Size(); ++at) {
      const double ratio = std::hypot(diff[at][0], diff[at][1]) / u.sdPx[at];
      sum2 += ratio * ratio;
      worst = std::max(worst, ratio);
      ++n;
    }
  }
  const double rms = std::sqrt(sum2 / n);
  EXPECT_GT(rms, 0.4);
  EXPECT_LT(rms, 2.0);
  EXPECT_LT(worst, 5.0);
}

}  // namespace
}  // namespace calib3
