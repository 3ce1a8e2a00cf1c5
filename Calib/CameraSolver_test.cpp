/*
 * Tests the solver on made-up scenes whose true camera and stations are known. MakeScene projects
 * a flat grid through the true camera, undoes the lens correction to get measured points, adds
 * seeded noise in pixels and gives the solver a start that is slightly wrong. The tests then
 * compare the result with the truth, the reported deviations with the real spread, and the
 * handling of a wrong mark, a stopped run and unsolvable input.
 */
#include "Calib/CameraSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace calib3 {
namespace {

constexpr double kPi = 3.14159265358979323846;
// With the pixel size below this is a 36 by 24 mm frame, centred at 18, 12 mm.
constexpr int kWidth = 3600, kHeight = 2400;
constexpr double kPixel = 0.01;  // mm

SolverCamera TrueCamera() {
  SolverCamera c;
  // Focal length is in metres but the principal point is in millimetres, hence the factors of 1000
  // further down. The principal point lies 12 and 7 pixels off the frame centre.
  c.focal = 0.035;
  c.ppX = 18.0 + 0.12;
  c.ppY = 12.0 - 0.07;
  c.k1 = -40.0;
  c.k2 = 8000.0;
  c.p1 = 0.01;
  c.p2 = -0.006;
  return c;
}

// Angles of the rotation that looks from `eye` at `target`, rolled about the view axis.
SolverStation LookAt(const std::array<double, 3>& eye, const std::array<double, 3>& target,
                     double roll) {
  double z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};  // camera looks along -w
  double n = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (double& v : z) v /= n;
  double up[3] = {0, 0, 1};
  // Looking nearly along the Z axis would make the cross product below almost zero, so the X axis
  // serves as up direction instead.
  if (std::fabs(z[2]) > 0.9) up[0] = 1, up[2] = 0;
  double x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
  n = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (double& v : x) v /= n;
  double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  const double c = std::cos(roll), s = std::sin(roll);
  double r1[3], r2[3];
  for (int i = 0; i < 3; ++i) {
    r1[i] = c * x[i] + s * y[i];
    r2[i] = -s * x[i] + c * y[i];
  }
  // Rows of M are the camera axes; M31 = sin phi, M32 = -sin omega cos phi, M33 = cos omega cos phi.
  SolverStation st;
  st.angles[1] = std::asin(z[0]);
  // The common factor cos phi cancels in the quotient. For an eye at (0, -0.6, 0) looking at the
  // origin, z is (0, -1, 0), which gives phi 0 and omega 90 degrees.
  st.angles[0] = std::atan2(-z[1], z[2]);
  st.angles[2] = std::atan2(-r2[0], r1[0]);
  st.position = eye;
  return st;
}

// Measured photo point (metres) whose lens correction gives the corrected point.
void Uncorrect(const SolverCamera& cam, double xc, double yc, double& x, double& y) {
  x = xc;
  y = yc;
  // Newton's method from the corrected point: the derivatives come from steps of 1e-9 m, and a 2
  // by 2 system gives each update. The number of rounds is fixed, with no test for convergence.
  for (int it = 0; it < 50; ++it) {
    double fx, fy;
    CorrectPhotoMetres(cam, x, y, fx, fy);
    const double h = 1e-9;
    double ax, ay, bx, by;
    CorrectPhotoMetres(cam, x + h, y, ax, ay);
    CorrectPhotoMetres(cam, x, y + h, bx, by);
    const double j11 = (ax - fx) / h, j21 = (ay - fy) / h, j12 = (bx - fx) / h, j22 = (by - fy) / h;
    const double ex = fx - xc, ey = fy - yc;
    const double det = j11 * j22 - j12 * j21;
    x -= (j22 * ex - j12 * ey) / det;
    y -= (-j21 * ex + j11 * ey) / det;
  }
}

// The solver sees only problem; truth and stations are kept for comparing its answer.
struct Scene {
  SolverProblem problem;
  SolverCamera truth;
  std::vector<SolverStation> stations;
};

// A planar grid in Y = 0 seen from twelve converging, rolled stations.
Scene MakeScene(double noisePx, unsigned seed) {
  Scene scene;
  scene.truth = TrueCamera();
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, noisePx);
  const int rows = 13, cols = 17;
  const double spacing = 0.05;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      SolverPoint p;
      // Centres the grid on the origin, from -0.4 to 0.4 m in X and -0.3 to 0.3 m in Z.
      p.xyz = {(c - 8) * spacing, 0.0, (r - 6) * spacing};
      p.sd = {1e-5, 1e-5, 1e-5};
      scene.problem.points.push_back(p);
    }
  const int a = 0, b = rows * cols - 1;
  scene.problem.scalePointA = a;
  scene.problem.scalePointB = b;
  const auto& pa = scene.problem.points[a].xyz;
  const auto& pb = scene.problem.points[b].xyz;
  // The points are opposite corners, 0.8 m apart in X and 0.6 m in Z, so the scale is 1 m.
  scene.problem.scale = std::hypot(pa[0] - pb[0], pa[2] - pb[2]);

  // Turning the camera about its axis helps to separate the principal point from the station's
  // position and tilt.
  const double rolls[3] = {0.0, kPi / 2, 3 * kPi / 2};
  for (int i = 0; i < 12; ++i) {
    const double az = i * 2 * kPi / 12;
    const double tilt = 30.0 * kPi / 180.0;
    const double dist = 0.6 + 0.05 * (i % 3);
    std::array<double, 3> eye = {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt),
                                 dist * std::sin(tilt) * std::sin(az)};
    SolverStation st = LookAt(eye, {0.0, 0.0, 0.0}, rolls[i % 3]);
    scene.stations.push_back(st);
    SolverPhoto photo;
    photo.pixelW = photo.pixelH = kPixel;
    photo.station = st;
    // The true station was stored above; only the solver's start is moved, by 0.01 rad in two
    // angles and 1 cm in X.
    photo.station.angles[0] += 0.01;
    photo.station.angles[2] -= 0.01;
    photo.station.position[0] += 0.01;
    scene.problem.photos.push_back(photo);
    for (int p = 0; p < rows * cols; ++p) {
      double xc, yc, x, y;
      if (!ProjectMetres(scene.truth, st, scene.problem.points[p].xyz, xc, yc)) continue;
      Uncorrect(scene.truth, xc, yc, x, y);
      // Millimetres from the principal point become pixels, with v running downwards: x = 0.001 m
      // gives (1 + 18.12) / 0.01 = 1912 before noise.
      const double u = (x * 1000.0 + scene.truth.ppX) / kPixel + noise(rng);
      const double v = (scene.truth.ppY - y * 1000.0) / kPixel + noise(rng);
      if (u < 0 || v < 0 || u > kWidth || v > kHeight) continue;
      // Points off the frame were skipped, so an observation's index is not its point's index. The
      // floor of 0.05 keeps the deviation above zero when the noise is very small.
      scene.problem.observations.push_back({i, p, u, v, std::max(noisePx, 0.05)});
    }
  }
  // The start is 2 % too long, 35.7 mm instead of 35, with the principal point at the frame
  // centre.
  scene.problem.camera.focal = scene.truth.focal * 1.02;
  scene.problem.camera.ppX = 18.0;
  scene.problem.camera.ppY = 12.0;
  return scene;
}

// Largest difference of the lens correction at the image corners, in pixels.
double CornerDistortionError(const SolverCamera& a, const SolverCamera& b) {
  double worst = 0;
  for (double u : {0.0, double(kWidth)})
    for (double v : {0.0, double(kHeight)}) {
      double xa, ya, xb, yb, ca, da, cb, db;
      ImageToPhotoMm(u, v, kPixel, kPixel, a.ppX, a.ppY, xa, ya);
      ImageToPhotoMm(u, v, kPixel, kPixel, b.ppX, b.ppY, xb, yb);
      CorrectPhotoMetres(a, xa / 1000, ya / 1000, ca, da);
      CorrectPhotoMetres(b, xb / 1000, yb / 1000, cb, db);
      // Subtracting the uncorrected point leaves just the lens shift, so a different principal
      // point doesn't count by itself.
      const double dx = (ca - xa / 1000) - (cb - xb / 1000);
      const double dy = (da - ya / 1000) - (db - yb / 1000);
      worst = std::max(worst, std::hypot(dx, dy) * 1000 / kPixel);
    }
  return worst;
}

void ExpectRecovered(const SolverResult& r, const SolverCamera& truth) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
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
  // The observations carry the true noise as their deviation, so a correct weighting gives a value
  // near 1.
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
    // The spread of the estimates over the seeds must agree with the mean reported deviation
    // within a factor of 1.5 * 1.3 = 1.95 either way.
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
  // The shift is 100 times the noise, so this mark should stand out clearly from the rest.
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
    // Returns true on the first call and false on the second, so a solver that obeys makes exactly
    // two calls and reports failure.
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
  // Moves the stations to the other side of the grid without turning them, so the points lie
  // behind the cameras.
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
    double x, y;
    ProjectMetres(scene.truth, frontal, onePhoto.points[p].xyz, x, y);
    const double u = (x * 1000.0 + scene.truth.ppX) / kPixel, v = (scene.truth.ppY - y * 1000.0) / kPixel;
    if (u > 0 && v > 0 && u < kWidth && v < kHeight) onePhoto.observations.push_back({0, p, u, v, 0.2});
  }
  EXPECT_FALSE(SolveCamera(onePhoto).ok);
}

}  // namespace
}  // namespace calib3
