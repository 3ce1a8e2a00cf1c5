/*
 * Builds a bundle-adjustment test case with a known answer. MakeScene lays out the grid, aims each
 * station with LookAt, projects every point through ProjectToImage and stores the noisy pixels as
 * observations. ProjectToImage inverts the lens correction with Uncorrect, so correcting a
 * noise-free mark leads back to the exact projection. The true camera and stations are kept beside
 * a problem whose starting values are deliberately shifted.
 */
#include "tests/support/SyntheticCalibration.h"

#include <cmath>
#include <random>

namespace calib3::testing {
namespace {
constexpr double kPi = 3.14159265358979323846;
}


SolverCamera SceneCamera() {
  SolverCamera c;
  c.focal = 0.035;
  // Sets the principal point 12 pixels right of the image centre and 7 pixels off it vertically,
  // so a solver must recover it.
  c.ppX = 18.0 + 0.12;
  c.ppY = 12.0 - 0.07;
  c.k1 = -40.0;
  c.k2 = 8000.0;
  c.p1 = 0.01;
  c.p2 = -0.006;
  return c;
}

SolverStation LookAt(const std::array<double, 3>& eye, const std::array<double, 3>& target,
                     double roll) {
  double z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};  // camera looks along -w
  double n = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (double& v : z) v /= n;
  double up[3] = {0, 0, 1};
  // Near the Z axis the cross product with up shrinks towards zero, so X takes over as the
  // reference direction.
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
  st.angles[0] = std::atan2(-z[1], z[2]);
  // Both arguments carry a factor cos phi, so this angle is undefined when the view runs along X.
  st.angles[2] = std::atan2(-r2[0], r1[0]);
  st.position = eye;
  return st;
}

void Uncorrect(const SolverCamera& cam, double xc, double yc, double& x, double& y) {
  x = xc;
  y = yc;
  // The step count is fixed, with no convergence test; the Jacobian comes from forward differences
  // of 1 nm.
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

Scene MakeScene(double noisePx, unsigned seed, const SceneLayout& layout) {
  const int photos = layout.photos;
  Scene scene;
  scene.truth = SceneCamera();
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, noisePx);
  const int rows = layout.rows, cols = layout.cols;
  const double spacing = layout.spacing;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      SolverPoint p;
      // Points are stored row by row, so index r * cols + c holds and the grid is centred on the
      // origin.
      p.xyz = {(c - (cols - 1) / 2.0) * spacing, 0.0, (r - (rows - 1) / 2.0) * spacing};
      p.sd = {1e-5, 1e-5, 1e-5};
      scene.problem.points.push_back(p);
    }
  const int a = 0, b = rows * cols - 1;
  scene.problem.scalePointA = a;
  scene.problem.scalePointB = b;
  const auto& pa = scene.problem.points[a].xyz;
  const auto& pb = scene.problem.points[b].xyz;
  // The scale is the grid's diagonal: 16 and 12 steps of 0.05 give 0.8 and 0.6, hence 1.0 m.
  scene.problem.scale = std::hypot(pa[0] - pb[0], pa[2] - pb[2]);

  const double rolls[3] = {0.0, kPi / 2, 3 * kPi / 2};
  for (int i = 0; i < photos; ++i) {
    const double az = i * 2 * kPi / photos;
    const double tilt = layout.tiltDeg * kPi / 180.0;
    // Ring and roll both follow i % 3: 0.6 m goes with 0, 0.648 m with 90 and 0.696 m with 270
    // degrees.
    const double dist = layout.distance * (1.0 + 0.08 * (i % 3));
    std::array<double, 3> eye = {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt),
                                 dist * std::sin(tilt) * std::sin(az)};
    SolverStation st = LookAt(eye, {0.0, 0.0, 0.0}, rolls[i % 3]);
    scene.stations.push_back(st);
    SolverPhoto photo;
    photo.SetPixelSize(kScenePixel, kScenePixel);
    photo.station = st;
    // Only the starting values move, by 0.01 rad and 1 cm; scene.stations keeps the truth.
    photo.station.angles[0] += 0.01;
    photo.station.angles[2] -= 0.01;
    photo.station.position[0] += 0.01;
    scene.problem.photos.push_back(photo);
    for (int p = 0; p < rows * cols; ++p) {
      double u, v;
      if (!ProjectToImage(scene.truth, st, scene.problem.points[p].xyz, u, v)) continue;
      u += noise(rng);
      v += noise(rng);
      // Tested after the noise, so a mark pushed over the edge is dropped.
      if (u < 0 || v < 0 || u > kSceneWidth || v > kSceneHeight) continue;
      // The floor of 0.05 keeps the deviation above zero in noise-free scenes.
      scene.problem.observations.push_back({i, p, u, v, std::max(noisePx, 0.05)});
    }
  }
  scene.problem.camera.focal = scene.truth.focal * 1.02;
  scene.problem.camera.ppX = 18.0;
  scene.problem.camera.ppY = 12.0;
  return scene;
}

bool ProjectToImage(const SolverCamera& camera, const SolverStation& station,
                    const std::array<double, 3>& point, double& u, double& v) {
  double xc, yc, x, y;
  if (!ProjectMetres(camera, station, point, xc, yc)) return false;
  Uncorrect(camera, xc, yc, x, y);
  u = (x * 1000.0 + camera.ppX) / kScenePixel;
  // Rows count downwards while y points up: y = 0.001 m with ppY 11.93 gives (11.93 - 1) / 0.01 =
  // 1093.
  v = (camera.ppY - y * 1000.0) / kScenePixel;
  return true;
}

}  // namespace calib3::testing
