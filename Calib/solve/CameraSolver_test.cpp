#include "Calib/solve/CameraSolver.h"
#include "tests/support/SyntheticCalibration.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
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

// Marks that scatter far less than their stated precision: one a pixel off (five of its
// stated deviations, a hundred times the others' scatter) is dropped, and no good one is.
TEST(CameraSolver, AMarkFarBeyondTheOthersScatterIsDroppedWhateverItsStatedPrecision) {
  for (const bool withWrongMark : {true, false}) {
    SCOPED_TRACE(withWrongMark ? "one mark a pixel off" : "all marks good");
    Scene scene = MakeScene(0.01, 11);
    for (auto& o : scene.problem.observations) o.sd = 0.2;
    const int wrong = 40;
    if (withWrongMark) scene.problem.observations[wrong].u += 1.0;
    SolverResult r = SolveCamera(scene.problem);
    ExpectRecovered(r, scene.truth);
    EXPECT_EQ(r.outliers, withWrongMark ? std::vector<int>{wrong} : std::vector<int>{});
    EXPECT_LT(r.rmsPx, 0.02);
  }
}

// The solve ends converged: started again from its own solution, it moves the camera and
// the stations by no more than a hundredth of their deviations. The cases have marks all
// well inside the robust threshold, some beyond it, and one wrong mark.
TEST(CameraSolver, SolvingAgainFromTheSolutionMovesNothing) {
  struct Case {
    const char* name;
    double noise;
    bool wrongMark;
  } cases[] = {{"marks well inside the robust threshold", 0.01, false},
               {"noise as stated", 0.2, false},
               {"a wrong mark", 0.2, true}};
  SolverOptions options;
  options.lensPrior = 0;  // its pull is towards the start, which the second solve moves
  for (const Case& c : cases) {
    Scene scene = MakeScene(c.noise, 21);
    if (c.wrongMark) scene.problem.observations[40].u += 20.0;
    const SolverResult first = SolveCamera(scene.problem, options);
    ASSERT_TRUE(first.ok) << c.name << ": " << first.failure;
    SolverProblem again = scene.problem;
    again.camera = first.camera;
    for (size_t i = 0; i < again.photos.size(); ++i) again.photos[i].station = first.stations[i];
    const SolverResult second = SolveCamera(again, options);
    ASSERT_TRUE(second.ok) << c.name << ": " << second.failure;
    auto pick = [](const SolverCamera& v) { return std::array{v.focal, v.ppX, v.ppY, v.k1, v.k2, v.p1, v.p2}; };
    const auto a = pick(first.camera), b = pick(second.camera), sd = pick(second.cameraSd);
    for (size_t k = 0; k < a.size(); ++k) EXPECT_LT(std::fabs(a[k] - b[k]), 0.01 * sd[k]) << c.name << ", " << k;
    for (size_t i = 0; i < first.stations.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        EXPECT_LT(std::fabs(first.stations[i].angles[k] - second.stations[i].angles[k]),
                  0.01 * second.stationsSd[i].angles[k])
            << c.name << ", station " << i;
        EXPECT_LT(std::fabs(first.stations[i].position[k] - second.stations[i].position[k]),
                  0.01 * second.stationsSd[i].position[k])
            << c.name << ", station " << i;
      }
  }
}

// The robust pass only screens the marks: the solution is least squares over the marks it
// keeps, as a solve without the robust loss gives, though some marks lie beyond its threshold.
TEST(CameraSolver, TheSolutionIsLeastSquaresOverTheKeptMarks) {
  Scene scene = MakeScene(0.2, 5);
  // Three marks four and a half deviations off: beyond the robust threshold, not dropped.
  for (int i : {40, 300, 700}) {
    SolverObservation& o = scene.problem.observations[i];
    ASSERT_TRUE(ProjectToImage(scene.truth, scene.stations[o.photo], scene.problem.points[o.point].xyz, o.u, o.v));
    o.u += 4.5 * o.sd;
  }
  const SolverResult robust = SolveCamera(scene.problem);
  SolverOptions plainOptions;
  plainOptions.robustThreshold = 0;
  const SolverResult plain = SolveCamera(scene.problem, plainOptions);
  ASSERT_TRUE(robust.ok) << robust.failure;
  ASSERT_TRUE(plain.ok) << plain.failure;
  EXPECT_TRUE(robust.outliers.empty());
  EXPECT_TRUE(plain.outliers.empty());
  EXPECT_NEAR(robust.sigma0, plain.sigma0, 1e-6 * plain.sigma0);
  EXPECT_NEAR(robust.camera.focal, plain.camera.focal, 0.001 * plain.cameraSd.focal);
  EXPECT_NEAR(robust.camera.k1, plain.camera.k1, 0.001 * plain.cameraSd.k1);
  for (size_t i = 0; i < plain.stations.size(); ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(robust.stations[i].position[k], plain.stations[i].position[k],
                  0.001 * plain.stationsSd[i].position[k]);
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

  // A photograph with two marks leaves its station undetermined.
  SolverProblem twoMarks = scene.problem;
  int kept = 0;
  std::erase_if(twoMarks.observations, [&](const SolverObservation& o) { return o.photo == 0 && ++kept > 2; });
  const SolverResult r = SolveCamera(twoMarks);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, "singular problem");

  // A scale between a point and itself, or a point the problem does not have.
  for (const auto& [a, b] : {std::pair{3, 3}, std::pair{3, 100000}}) {
    SolverProblem scaled = scene.problem;
    scaled.scalePointA = a;
    scaled.scalePointB = b;
    scaled.scale = 0.1;
    const SolverResult s = SolveCamera(scaled);
    EXPECT_FALSE(s.ok) << a << " " << b;
    EXPECT_EQ(s.failure, "bad scale") << a << " " << b;
  }
}

// The solver's derivatives against central differences of its residual, for a digital
// camera with a strong lens and a film camera whose fiducial transform shears and squeezes,
// with the marks' scale away from 0 so that its factor shows in every derivative.
TEST(CameraSolver, MarkDerivativesMatchDifferences) {
  SolverCamera strong = SceneCamera();
  strong.k1 = -400.0;
  strong.k2 = 2.0e5;
  strong.p1 = 0.03;
  strong.p2 = -0.02;
  SolverPhoto digital;
  digital.SetPixelSize(kPixel, kPixel);
  SolverPhoto film;
  film.imageToFilm = {0.0102, 0.0004, -1.5, -0.0003, 0.0098, 0.8};
  film.squareness = 1.003;
  const SolverStation tilted = LookAt({0.3, -0.5, 0.25}, {0.02, 0.0, -0.03}, 0.7);
  struct Case {
    const char* name;
    SolverPhoto photo;
    SolverObservation mark;
    std::array<double, 3> point;
  } cases[] = {{"digital, image corner", digital, {0, 0, 150.0, 2300.0, 0.2}, {0.04, 0.01, -0.02}},
               {"digital, near the centre", digital, {0, 0, 1850.0, 1150.0, 0.5}, {-0.01, 0.03, 0.05}},
               {"film", film, {0, 0, 3400.0, 300.0, 0.3}, {0.1, -0.02, 0.07}}};
  // A mark exactly where the model puts the point has no residual.
  for (const auto& point : {std::array<double, 3>{0.04, 0.01, -0.02}, std::array<double, 3>{-0.1, 0.0, 0.08}}) {
    SolverObservation exact{0, 0, 0.0, 0.0, 0.2};
    ASSERT_TRUE(ProjectToImage(strong, tilted, point, exact.u, exact.v));
    double r[2], dCamera[14], dStation[12], dPoint[6];
    MarkEquations(digital, exact, strong, tilted, point, r, dCamera, dStation, dPoint);
    EXPECT_LT(std::hypot(r[0], r[1]), 1e-6);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double markScale = 4e-3;
    double r[2], dCamera[14], dStation[12], dPoint[6], dScale[2];
    MarkEquations(c.photo, c.mark, strong, tilted, c.point, r, dCamera, dStation, dPoint, markScale, dScale);
    // Each unknown: its step, and where it sits.
    auto check = [&](double* value, double step, const double* analytic, int columns, int column, const char* what) {
      const double keep = *value;
      double plus[2], minus[2], unused[14];
      *value = keep + step;
      MarkEquations(c.photo, c.mark, strong, tilted, c.point, plus, unused, unused, unused, markScale, unused);
      *value = keep - step;
      MarkEquations(c.photo, c.mark, strong, tilted, c.point, minus, unused, unused, unused, markScale, unused);
      *value = keep;
      for (int row = 0; row < 2; ++row) {
        const double numeric = (plus[row] - minus[row]) / (2 * step);
        const double a = analytic[row * columns + column];
        EXPECT_NEAR(a, numeric, 1e-6 * std::max(std::fabs(numeric), 1.0)) << what << " row " << row;
      }
    };
    SolverCamera& cam = strong;
    double* camera[7] = {&cam.focal, &cam.ppX, &cam.ppY, &cam.k1, &cam.k2, &cam.p1, &cam.p2};
    const double cameraSteps[7] = {1e-7, 1e-5, 1e-5, 1e-3, 1.0, 1e-6, 1e-6};
    const char* cameraNames[7] = {"focal", "ppX", "ppY", "k1", "k2", "p1", "p2"};
    for (int k = 0; k < 7; ++k) check(camera[k], cameraSteps[k], dCamera, 7, k, cameraNames[k]);
    SolverStation& st = const_cast<SolverStation&>(tilted);
    for (int k = 0; k < 3; ++k) check(&st.angles[k], 1e-7, dStation, 6, k, "angle");
    for (int k = 0; k < 3; ++k) check(&st.position[k], 1e-7, dStation, 6, 3 + k, "position");
    auto& point = const_cast<std::array<double, 3>&>(c.point);
    for (int k = 0; k < 3; ++k) check(&point[k], 1e-7, dPoint, 3, k, "point");
    check(&markScale, 1e-6, dScale, 1, 0, "mark scale");
  }
}

// The reported precisions are the inverse normal matrix's diagonal, with the points' priors,
// partly and wholly fixed points, the scale tying two points and the lens prior: against a
// dense inverse of the whole normal matrix formed from the same equations. With a common
// scale error of the marks, the variances grow by the shift it brings, squared.
TEST(CameraSolver, PrecisionsAreTheInverseNormalMatrix) {
  SceneLayout layout;
  layout.photos = 6;
  layout.rows = 5;
  layout.cols = 7;
  layout.spacing = 0.12;
  Scene scene = MakeScene(0.2, 11, layout);
  auto& points = scene.problem.points;
  for (auto& p : points) p.sd = {2e-3, 2e-3, 2e-3};
  points[3].sd = {2e-3, 0.0, 2e-3};
  points[9].sd = {0.0, 0.0, 1e-3};
  points[17].sd = {0.0, 0.0, 0.0};
  SolverOptions options;
  options.scaleCovariance = false;
  const SolverResult r = SolveCamera(scene.problem, options);
  ASSERT_TRUE(r.ok) << r.failure;
  ASSERT_TRUE(r.outliers.empty());
  const double markScaleSd = 1e-3;
  options.markScaleSd = markScaleSd;
  const SolverResult considered = SolveCamera(scene.problem, options);
  ASSERT_TRUE(considered.ok) << considered.failure;

  // Columns: camera, stations, then every free point coordinate.
  const int photos = static_cast<int>(scene.problem.photos.size());
  std::vector<std::array<int, 3>> column(points.size(), {-1, -1, -1});
  int columns = 7 + 6 * photos;
  for (size_t i = 0; i < points.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (points[i].sd[k] > 0) column[i][k] = columns++;
  std::vector<Eigen::VectorXd> rows;
  auto add = [&](const Eigen::VectorXd& row) { rows.push_back(row); };
  Eigen::VectorXd scaleCoupling = Eigen::VectorXd::Zero(columns);  // the marks' equations' by their scale
  for (const SolverObservation& o : scene.problem.observations) {
    double res[2], dCamera[14], dStation[12], dPoint[6], dScale[2];
    MarkEquations(scene.problem.photos[o.photo], o, r.camera, r.stations[o.photo], r.points[o.point], res, dCamera,
                  dStation, dPoint, 0.0, dScale);
    for (int row = 0; row < 2; ++row) {
      Eigen::VectorXd j = Eigen::VectorXd::Zero(columns);
      for (int k = 0; k < 7; ++k) j[k] = dCamera[row * 7 + k];
      for (int k = 0; k < 6; ++k) j[7 + 6 * o.photo + k] = dStation[row * 6 + k];
      for (int k = 0; k < 3; ++k)
        if (column[o.point][k] >= 0) j[column[o.point][k]] = dPoint[row * 3 + k];
      add(j);
      scaleCoupling += j * dScale[row];
    }
  }
  // The lens prior's equations, in the camera's units (the solver's relative to a 1 cm radius).
  const double radius = 0.01, radiusPower[4] = {radius * radius, std::pow(radius, 4), radius, radius};
  for (int k = 0; k < 4; ++k) {
    Eigen::VectorXd j = Eigen::VectorXd::Zero(columns);
    j[3 + k] = radiusPower[k] / options.lensPrior;
    add(j);
  }
  for (size_t i = 0; i < points.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (column[i][k] >= 0) {
        Eigen::VectorXd j = Eigen::VectorXd::Zero(columns);
        j[column[i][k]] = 1.0 / points[i].sd[k];
        add(j);
      }
  const auto& a = r.points[scene.problem.scalePointA];
  const auto& b = r.points[scene.problem.scalePointB];
  const double length = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  Eigen::VectorXd scale = Eigen::VectorXd::Zero(columns);
  for (int k = 0; k < 3; ++k) {
    const double d = (a[k] - b[k]) / length / (scene.problem.scale * 1e-6);
    if (column[scene.problem.scalePointA][k] >= 0) scale[column[scene.problem.scalePointA][k]] = d;
    if (column[scene.problem.scalePointB][k] >= 0) scale[column[scene.problem.scalePointB][k]] = -d;
  }
  add(scale);
  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(columns, columns);
  for (const auto& j : rows) normal.selfadjointView<Eigen::Lower>().rankUpdate(j);
  normal = normal.selfadjointView<Eigen::Lower>();
  const Eigen::MatrixXd inverse = normal.ldlt().solve(Eigen::MatrixXd::Identity(columns, columns));
  const Eigen::VectorXd shift = inverse * scaleCoupling;

  const double cameraSd[7] = {r.cameraSd.focal, r.cameraSd.ppX, r.cameraSd.ppY, r.cameraSd.k1,
                              r.cameraSd.k2,    r.cameraSd.p1,  r.cameraSd.p2};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(cameraSd[k], std::sqrt(inverse(k, k)), 1e-6 * cameraSd[k]) << k;
  for (int i = 0; i < photos; ++i)
    for (int k = 0; k < 6; ++k) {
      const double sd = k < 3 ? r.stationsSd[i].angles[k] : r.stationsSd[i].position[k - 3];
      const int c = 7 + 6 * i + k;
      EXPECT_NEAR(sd, std::sqrt(inverse(c, c)), 1e-6 * sd) << "station " << i << " " << k;
    }

  // The scale moves the focal length by far more than its noise, the stations' distance too.
  auto expected = [&](int c) { return std::sqrt(inverse(c, c) + std::pow(shift[c] * markScaleSd, 2)); };
  EXPECT_GT(expected(0), 2 * std::sqrt(inverse(0, 0)));
  const double consideredSd[7] = {considered.cameraSd.focal, considered.cameraSd.ppX, considered.cameraSd.ppY,
                                  considered.cameraSd.k1,    considered.cameraSd.k2,  considered.cameraSd.p1,
                                  considered.cameraSd.p2};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(consideredSd[k], expected(k), 1e-6 * consideredSd[k]) << k;
  // The interior orientation's whole covariance block, with the common error's outer product.
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 7; ++k) {
      const double limit = 1e-6 * cameraSd[i] * cameraSd[k];
      EXPECT_NEAR(r.cameraCovariance[i * 7 + k], inverse(i, k), limit) << i << " " << k;
      EXPECT_NEAR(considered.cameraCovariance[i * 7 + k],
                  inverse(i, k) + shift[i] * shift[k] * markScaleSd * markScaleSd, 1e-6 * consideredSd[i] * consideredSd[k])
          << i << " " << k;
    }
  for (int i = 0; i < photos; ++i)
    for (int k = 0; k < 6; ++k) {
      const double sd = k < 3 ? considered.stationsSd[i].angles[k] : considered.stationsSd[i].position[k - 3];
      EXPECT_NEAR(sd, expected(7 + 6 * i + k), 1e-6 * sd) << "station " << i << " " << k;
    }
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

TEST(CameraSolver, FarNearlyFrontalPhotographsAreNotTakenAsSingular) {
  // Three photographs from far away and almost square on: the principal point and the
  // stations' angles hold each other only weakly, and their units lie many orders of
  // magnitude apart, yet the photographs determine the focal length and the principal point.
  // Farther still they do not, and the solve says so.
  const struct {
    double distance;
    const char* failure;  // null: solved
  } cases[] = {{5.2, nullptr}, {7.8, "the photographs do not determine the camera"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    SceneLayout layout;
    layout.photos = 3;
    layout.distance = c.distance;
    layout.tiltDeg = 5;
    Scene scene = MakeScene(0.2, 12, layout);
    const SolverResult r = SolveCamera(scene.problem);
    if (c.failure) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.failure, c.failure);
      continue;
    }
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_NEAR(r.camera.focal, scene.truth.focal, 4 * r.cameraSd.focal);
    EXPECT_NEAR(r.camera.ppX, scene.truth.ppX, 4 * r.cameraSd.ppX);
    EXPECT_NEAR(r.camera.ppY, scene.truth.ppY, 4 * r.cameraSd.ppY);
  }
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

// Moves every mark by the radial terms of a lens of K1 `k1` and K2 `k2` alone: an error
// that the radial terms take up.
void ShiftInRadialShape(Scene& scene, double k1, double k2) {
  SolverCamera lens;
  lens.k1 = k1;
  lens.k2 = k2;
  SolverPhoto photo;
  photo.SetPixelSize(kPixel, kPixel);
  for (auto& o : scene.problem.observations) {
    double x, y, xc, yc;
    ImageToPhotoMm(photo, o.u, o.v, scene.truth.ppX, scene.truth.ppY, x, y);
    CorrectPhotoMetres(lens, x / 1000, y / 1000, xc, yc);
    o.u += (xc * 1000 - x) / kPixel;
    o.v -= (yc * 1000 - y) / kPixel;
  }
}

// Errors against the truth over their reported deviations, RMS over seeds, per parameter.
std::array<double, 7> ErrorRatios(double noisePx, double pullPx, double follow, double statedSd,
                                  const SolverOptions& options, double k1Shift = 0, double k2Shift = 0) {
  std::array<double, 7> sum{};
  const int seeds = 8;
  for (int s = 0; s < seeds; ++s) {
    Scene scene = SceneWithErrors(200 + s, noisePx, pullPx, statedSd, follow);
    ShiftInRadialShape(scene, k1Shift, k2Shift);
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
    double k1Shift = 0, k2Shift = 0;  // m^-2, m^-4: the marks' error in the radial terms' shape
    double radialConsidered = 0;      // the radial terms' error the precisions consider, per lens correction
  } cases[] = {
      {"noise as stated", 0.2, 0.0, 0.0, 0.2, 0.0},
      {"noise a tenth of the stated", 0.02, 0.0, 0.0, 0.2, 0.0},
      // The scene's lens corrects the corners by 1.7 %: 4e-3 of it is 0.15 px there.
      {"marks pulled inwards by 0.1 px at the corner", 0.02, 0.1, 1e-3, 0.2, 4e-3},
      {"the pull under noise as stated", 0.2, 0.1, 1e-3, 0.2, 4e-3},
      // K2 off by 50 m^-4 moves the corners by 0.024 px, more than the marks' noise leaves
      // it; 3e-4 of the correction at the farthest mark, as K2's r^4 term there, is
      // some 25 m^-4.
      {"marks off in K2's shape", 0.01, 0.0, 0.0, 0.2, 0.0, 0, 50, 3e-4},
      // K1 and K2 off together, cancelling at the corners (the marks at most 0.003 px off in
      // between): the focal length and the stations follow.
      {"marks off in K1's and K2's shapes together", 0.005, 0.0, 0.0, 0.2, 0.0, -0.014, 30, 3e-4},
  };
  for (const Case& c : cases) {
    SolverOptions options;
    options.markPullPerCorrection = c.considered;
    options.radialPullPerCorrection = c.radialConsidered;
    const auto ratios = ErrorRatios(c.noise, c.pull, c.follow, c.stated, options, c.k1Shift, c.k2Shift);
    for (int k = 0; k < 7; ++k) {
      EXPECT_GT(ratios[k], 0.5) << c.name << ", parameter " << k;
      EXPECT_LT(ratios[k], 2.0) << c.name << ", parameter " << k;
    }
  }
}

// Marks whose errors are the pixel grid's own: a target's error follows its sub-pixel phase,
// and as the targets' spacing beats against the pixels the phase walks slowly over the
// photograph, so neighbouring marks are off alike. Here a wave of 0.01 px over each
// photograph (about 1500 px long, of its own direction and phase), beside 0.001 px of
// noise; the marks state 0.2 px. Far photographs, the grid small in the frame, see little
// more of the wave than a shift and a tilt, which the stations take up: the residuals are
// smaller still, and precisions from them as from independent errors are too small by
// several times.
Scene SceneWithAliasing(unsigned seed, const SceneLayout& layout = {}) {
  Scene scene = SceneWithErrors(seed, 0.001, 0.0, 0.2, 0.0, layout);
  std::mt19937 rng(500 + seed);
  std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
  std::vector<std::array<double, 4>> waves(scene.problem.photos.size());
  for (auto& w : waves) w = {angle(rng), angle(rng), angle(rng), angle(rng)};
  const double k = 2 * M_PI / 1500, amplitude = 0.01;
  for (auto& o : scene.problem.observations) {
    const auto& w = waves[o.photo];
    const double along = o.u * std::cos(w[0]) + o.v * std::sin(w[0]);
    o.u += amplitude * std::sin(k * along + w[1]);
    o.v += amplitude * std::sin(k * along + w[2]);
  }
  return scene;
}

TEST(CameraSolver, ErrorsAlikeOverAPhotographAreInThePrecisions) {
  for (const bool far : {false, true}) {
    std::array<double, 7> sum{};
    const int seeds = 8;
    for (int s = 0; s < seeds; ++s) {
      const Scene scene = SceneWithAliasing(700 + s, far ? FarLayout() : SceneLayout{});
      const SolverResult r = SolveCamera(scene.problem);
      ASSERT_TRUE(r.ok) << r.failure;
      const SolverCamera &c = r.camera, &t = scene.truth, &sd = r.cameraSd;
      const double z[7] = {(c.focal - t.focal) / sd.focal, (c.ppX - t.ppX) / sd.ppX, (c.ppY - t.ppY) / sd.ppY,
                           (c.k1 - t.k1) / sd.k1,          (c.k2 - t.k2) / sd.k2,    (c.p1 - t.p1) / sd.p1,
                           (c.p2 - t.p2) / sd.p2};
      for (int k = 0; k < 7; ++k) sum[k] += z[k] * z[k] / seeds;
    }
    for (int k = 0; k < 7; ++k) {
      const double ratio = std::sqrt(sum[k]);
      EXPECT_LT(ratio, 2.0) << (far ? "far" : "near") << ", parameter " << k;
      EXPECT_GT(ratio, 0.3) << (far ? "far" : "near") << ", parameter " << k;
    }
  }
}

// Film photographs: each photograph's image-to-film map is the affine fit of four fiducial
// marks clicked 1.5 px off. The solve holds the maps; the precisions carry their error, so
// the camera's errors stay about one of its deviations (without it, many).
TEST(CameraSolver, FiducialMapErrorsEnterThePrecisions) {
  const double fiducials[4][2] = {{0, 0}, {0, 24}, {36, 0}, {36, 24}};  // film mm
  const double clickSd = 1.5;                                           // pixels
  const int seeds = 8;
  std::array<double, 3> sum{};
  for (int seed = 0; seed < seeds; ++seed) {
    Scene scene = MakeScene(0.02, 300 + seed);
    std::mt19937 random(900 + seed);
    std::normal_distribution<double> click(0.0, clickSd);
    for (SolverPhoto& photo : scene.problem.photos) {
      // The marks' image positions under the true map (the pixel size), clicked off.
      Eigen::Matrix<double, 4, 3> g;
      Eigen::Vector4d X, Y;
      for (int i = 0; i < 4; ++i) {
        g.row(i) << fiducials[i][0] / kPixel + click(random), fiducials[i][1] / kPixel + click(random), 1.0;
        X(i) = fiducials[i][0];
        Y(i) = fiducials[i][1];
      }
      const Eigen::Matrix3d normal = g.transpose() * g;
      const Eigen::Vector3d a = normal.ldlt().solve(g.transpose() * X), b = normal.ldlt().solve(g.transpose() * Y);
      photo.imageToFilm = {a(0), a(1), a(2), b(0), b(1), b(2)};
      // Each row's error: the pixel size times the click's through the fit, the rows apart.
      const Eigen::Matrix3d row = std::pow(kPixel * clickSd, 2) * normal.inverse();
      photo.imageToFilmCovariance.assign(36, 0.0);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          photo.imageToFilmCovariance[6 * i + j] = row(i, j);
          photo.imageToFilmCovariance[6 * (i + 3) + j + 3] = row(i, j);
        }
    }
    const SolverResult r = SolveCamera(scene.problem);
    ASSERT_TRUE(r.ok) << r.failure;
    const SolverCamera &c = r.camera, &t = scene.truth, &sd = r.cameraSd;
    const double z[3] = {(c.focal - t.focal) / sd.focal, (c.ppX - t.ppX) / sd.ppX, (c.ppY - t.ppY) / sd.ppY};
    for (int k = 0; k < 3; ++k) sum[k] += z[k] * z[k] / seeds;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(std::sqrt(sum[k]), 0.4) << "parameter " << k;
    EXPECT_LT(std::sqrt(sum[k]), 2.0) << "parameter " << k;
  }
}

}  // namespace
}  // namespace calib3
