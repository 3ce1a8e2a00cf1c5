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

// Marks made from the camera model with a known error, stated at `statedSd`: Gaussian noise
// of `noisePx`, and the radial pull of lens-curved edges: all marks scaled about the
// principal point so that the frame's corner moves inwards by `pullPx`, and moved by
// `follow` times their lens correction.
Scene SceneWithErrors(unsigned seed, double noisePx, double pullPx, double statedSd, double follow = 0,
                      const SceneLayout& layout = {}) {
  Scene scene = MakeScene(0.0, seed, layout);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, noisePx);
  const double cu = scene.truth.ppX / kPixel, cv = kHeight - scene.truth.ppY / kPixel;
  const double shrink = pullPx / std::hypot(kWidth / 2.0, kHeight / 2.0);
  SolverPhoto photo;
  photo.SetPixelSize(kPixel, kPixel);
  for (auto& o : scene.problem.observations) {
    double x, y, xc, yc;
    ImageToPhotoMm(photo, o.u, o.v, scene.truth.ppX, scene.truth.ppY, x, y);
    CorrectPhotoMetres(scene.truth, x / 1000, y / 1000, xc, yc);
    o.u += follow * (xc * 1000 - x) / kPixel;
    o.v -= follow * (yc * 1000 - y) / kPixel;
    o.u -= (o.u - cu) * shrink;
    o.v -= (o.v - cv) * shrink;
    o.u += noise(rng);
    o.v += noise(rng);
    o.sd = statedSd;
  }
  return scene;
}

// The grid spans about 15 % of the frame's width, in its middle.
SceneLayout FarLayout() {
  SceneLayout far;
  far.distance = 5.2;
  return far;
}

TEST(CameraSolver, FarPhotographsSolveWithTheLensHeldNearItsStart) {
  Scene scene = MakeScene(0.2, 11, FarLayout());
  SolverResult r = SolveCamera(scene.problem);
  ASSERT_TRUE(r.ok) << r.failure;
  // Focal length and principal point come from the photographs.
  EXPECT_NEAR(r.camera.focal, scene.truth.focal, 4 * r.cameraSd.focal);
  EXPECT_LT(r.cameraSd.focal, 0.01 * scene.truth.focal);
  EXPECT_NEAR(r.camera.ppX, scene.truth.ppX, 4 * r.cameraSd.ppX);
  // K2 is mostly the prior's: its precision is near the prior's and it stays near its start (0).
  const double priorK2 = SolverOptions().lensPrior / std::pow(0.01, 4);
  EXPECT_GT(r.cameraSd.k2, 0.1 * r.covarianceScale * priorK2);
  EXPECT_LT(std::fabs(r.camera.k2), 4 * r.cameraSd.k2);
}

TEST(CameraSolver, WellCoveredPhotographsAreNotMovedByTheLensPrior) {
  // Marks forty times better than stated (as the stage-1 chain's) and a start lens far
  // from the truth weigh the prior most against them.
  Scene scene = SceneWithErrors(12, 0.005, 0.0, 0.2);
  scene.problem.camera.k1 = scene.truth.k1 + 400;
  scene.problem.camera.k2 = scene.truth.k2 - 4e6;
  SolverOptions free;
  free.lensPrior = 0;
  const SolverResult a = SolveCamera(scene.problem, free), b = SolveCamera(scene.problem);
  ASSERT_TRUE(a.ok && b.ok);
  auto pick = [](const SolverCamera& c) { return std::array{c.focal, c.ppX, c.ppY, c.k1, c.k2, c.p1, c.p2}; };
  const auto va = pick(a.camera), vb = pick(b.camera), sd = pick(a.cameraSd), sdb = pick(b.cameraSd);
  for (size_t k = 0; k < va.size(); ++k) {
    EXPECT_LT(std::fabs(va[k] - vb[k]), 0.05 * sd[k]) << k;
    EXPECT_NEAR(sdb[k], sd[k], 0.05 * sd[k]) << k;
  }
}

// Errors against the truth over their reported deviations, RMS over seeds, per parameter.
std::array<double, 7> ErrorRatios(double noisePx, double pullPx, double follow, double statedSd,
                                  const SolverOptions& options) {
  std::array<double, 7> sum{};
  const int seeds = 8;
  for (int s = 0; s < seeds; ++s) {
    Scene scene = SceneWithErrors(200 + s, noisePx, pullPx, statedSd, follow);
    const SolverResult r = SolveCamera(scene.problem, options);
    EXPECT_TRUE(r.ok) << r.failure;
    if (!r.ok) return {};
    const SolverCamera& c = r.camera;
    const SolverCamera& t = scene.truth;
    const SolverCamera& sd = r.cameraSd;
    const double z[7] = {(c.focal - t.focal) / sd.focal, (c.ppX - t.ppX) / sd.ppX, (c.ppY - t.ppY) / sd.ppY,
                         (c.k1 - t.k1) / sd.k1,          (c.k2 - t.k2) / sd.k2,    (c.p1 - t.p1) / sd.p1,
                         (c.p2 - t.p2) / sd.p2};
    for (int k = 0; k < 7; ++k) sum[k] += z[k] * z[k] / seeds;
  }
  for (double& v : sum) v = std::sqrt(v);
  return sum;
}

TEST(CameraSolver, ErrorsOverReportedDeviationsAreAboutOne) {
  struct Case {
    const char* name;
    double noise, pull, follow, stated;
    double considered;  // the marks' pull the precisions consider, per lens correction
  } cases[] = {
      {"noise as stated", 0.2, 0.0, 0.0, 0.2, 0.0},
      {"noise a tenth of the stated", 0.02, 0.0, 0.0, 0.2, 0.0},
      // The scene's lens corrects the corners by 1.7 %: 4e-3 of it is 0.15 px there.
      {"marks pulled inwards by 0.1 px at the corner", 0.02, 0.1, 1e-3, 0.2, 4e-3},
      {"the pull under noise as stated", 0.2, 0.1, 1e-3, 0.2, 4e-3},
  };
  for (const Case& c : cases) {
    SolverOptions options;
    options.markPullPerCorrection = c.considered;
    const auto ratios = ErrorRatios(c.noise, c.pull, c.follow, c.stated, options);
    for (int k = 0; k < 7; ++k) {
      EXPECT_GT(ratios[k], 0.5) << c.name << ", parameter " << k;
      EXPECT_LT(ratios[k], 2.0) << c.name << ", parameter " << k;
    }
  }
}

}  // namespace
}  // namespace calib3
