#include "Calib/solve/CameraSolver.h"
#include "tests/support/SyntheticCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace calib3 {
namespace {

using namespace calib3::testing;
constexpr int kWidth = kSceneWidth, kHeight = kSceneHeight;
constexpr double kPixel = kScenePixel;

// Largest difference of the lens correction at the image corners, in pixels.
double CornerDistortionError(const SolverCamera& a, const SolverCamera& b) {
  double worst = 0;
  for (double u : {0.0, double(kWidth)})
    for (double v : {0.0, double(kHeight)}) {
      double xa, ya, xb, yb, ca, da, cb, db;
      SolverPhoto photo;
      photo.SetPixelSize(kPixel, kPixel);
      ImageToPhotoMm(photo, u, v, a.ppX, a.ppY, xa, ya);
      ImageToPhotoMm(photo, u, v, b.ppX, b.ppY, xb, yb);
      CorrectPhotoMetres(a, xa / 1000, ya / 1000, ca, da);
      CorrectPhotoMetres(b, xb / 1000, yb / 1000, cb, db);
      const double dx = (ca - xa / 1000) - (cb - xb / 1000);
      const double dy = (da - ya / 1000) - (db - yb / 1000);
      worst = std::max(worst, std::hypot(dx, dy) * 1000 / kPixel);
    }
  return worst;
}

void ExpectRecovered(const SolverResult& r, const SolverCamera& truth) {
  ASSERT_TRUE(r.ok) << r.failure;
  EXPECT_NEAR(r.camera.focal, truth.focal, truth.focal * 1e-3);
  EXPECT_NEAR(r.camera.ppX, truth.ppX, 0.5 * kPixel);
  EXPECT_NEAR(r.camera.ppY, truth.ppY, 0.5 * kPixel);
  EXPECT_LT(CornerDistortionError(r.camera, truth), 0.2);
}

TEST(CameraSolver, RecoversCameraFromNoisyMarks) {
  Scene scene = MakeScene(0.2, 1);
  SolverResult r = SolveCamera(scene.problem);
  ExpectRecovered(r, scene.truth);
  EXPECT_TRUE(r.outliers.empty());
  EXPECT_NEAR(r.sigma0, 1.0, 0.1);
  EXPECT_NEAR(r.rmsPx, 0.2, 0.03);
  for (size_t i = 0; i < scene.stations.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.stations[i].position[k], scene.stations[i].position[k], 1e-3);
}

TEST(CameraSolver, DeviationsMatchSpreadOverSeeds) {
  const int seeds = 10;
  std::vector<SolverResult> results;
  for (int s = 0; s < seeds; ++s) {
    results.push_back(SolveCamera(MakeScene(0.2, 100 + s).problem));
    ASSERT_TRUE(results.back().ok);
  }
  auto check = [&](auto get, const char* name) {
    double mean = 0, sd = 0;
    for (auto& r : results) mean += get(r.camera);
    mean /= seeds;
    double spread = 0;
    for (auto& r : results) {
      spread += (get(r.camera) - mean) * (get(r.camera) - mean);
      sd += get(r.cameraSd);
    }
    spread = std::sqrt(spread / (seeds - 1));
    sd /= seeds;
    // Ten seeds estimate a spread only to about +-25 %; allow for that on top of 1.5.
    EXPECT_LT(spread, 1.5 * 1.3 * sd) << name;
    EXPECT_GT(spread, sd / (1.5 * 1.3)) << name;
  };
  check([](const SolverCamera& c) { return c.focal; }, "focal");
  check([](const SolverCamera& c) { return c.ppX; }, "ppX");
  check([](const SolverCamera& c) { return c.ppY; }, "ppY");
  check([](const SolverCamera& c) { return c.k1; }, "k1");
}

TEST(CameraSolver, WrongMarkIsDroppedAndReported) {
  Scene scene = MakeScene(0.2, 7);
  const int wrong = 40;
  scene.problem.observations[wrong].u += 20.0;
  SolverResult r = SolveCamera(scene.problem);
  ExpectRecovered(r, scene.truth);
  ASSERT_EQ(r.outliers.size(), 1u);
  EXPECT_EQ(r.outliers[0], wrong);
  EXPECT_GT(r.residualPx[wrong], 15.0);
}

TEST(CameraSolver, ProgressCanStopOrThrow) {
  Scene scene = MakeScene(0.2, 3);
  SolverOptions options;
  int calls = 0;
  options.progress = [&](int, double total) {
    EXPECT_TRUE(std::isfinite(total));
    return ++calls < 2;
  };
  SolverResult r = SolveCamera(scene.problem, options);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(calls, 2);

  options.progress = [](int, double) -> bool { throw std::runtime_error("cancelled"); };
  EXPECT_THROW(SolveCamera(scene.problem, options), std::runtime_error);
}

TEST(CameraSolver, RefusesUnsolvableInput) {
  Scene scene = MakeScene(0.2, 3);
  SolverProblem empty = scene.problem;
  empty.observations.clear();
  EXPECT_FALSE(SolveCamera(empty).ok);

  SolverProblem behind = scene.problem;
  for (auto& p : behind.photos) p.station.position[1] = -p.station.position[1];
  EXPECT_FALSE(SolveCamera(behind).ok);

  // One frontal view of a plane: focal length and distance cannot be told apart.
  SolverProblem onePhoto = scene.problem;
  onePhoto.photos.resize(1);
  onePhoto.observations.clear();
  const SolverStation frontal = LookAt({0.0, -0.6, 0.0}, {0.0, 0.0, 0.0}, 0.0);
  onePhoto.photos[0].station = frontal;
  for (int p = 0; p < static_cast<int>(onePhoto.points.size()); ++p) {
    onePhoto.points[p].sd = {0.0, 0.0, 0.0};
    double u, v;
    ProjectToImage(scene.truth, frontal, onePhoto.points[p].xyz, u, v);
    if (u > 0 && v > 0 && u < kWidth && v < kHeight) onePhoto.observations.push_back({0, p, u, v, 0.2});
  }
  EXPECT_FALSE(SolveCamera(onePhoto).ok);
}

}  // namespace
}  // namespace calib3
