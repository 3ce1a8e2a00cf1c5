#include "Calib/solve/ProjectionUncertainty.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace calib3 {
namespace {

using Matrix27 = Eigen::Matrix<double, 2, 7>;

// The photo position in metres of image pixel (u, v) and its derivatives by u and v.
void PhotoMetres(const SolverPhoto& photo, double ppX, double ppY, double u, double v, double& x, double& y,
                 Eigen::Matrix2d* dPixel) {
  ImageToPhotoMm(photo, u, v, ppX, ppY, x, y);
  x *= 1e-3;
  y *= 1e-3;
  if (dPixel) {
    const auto& a = photo.imageToFilm;
    *dPixel << 1e-3 * a[0] * photo.squareness, 1e-3 * a[1] * photo.squareness, -1e-3 * a[3], -1e-3 * a[4];
  }
}

// The lens correction of (x, y) (metres) and its derivatives by x and y.
void Corrected(const SolverCamera& c, double x, double y, double& xc, double& yc, Eigen::Matrix2d& d) {
  const double r2 = x * x + y * y;
  const double radial = c.k1 * r2 + c.k2 * r2 * r2;
  const double dRadial = 2.0 * (c.k1 + 2.0 * c.k2 * r2);  // times x or y
  xc = x + x * radial + c.p1 * (r2 + 2 * x * x) + 2 * c.p2 * x * y;
  yc = y + y * radial + c.p2 * (r2 + 2 * y * y) + 2 * c.p1 * x * y;
  d << 1 + radial + x * x * dRadial + 6 * c.p1 * x + 2 * c.p2 * y, x * y * dRadial + 2 * c.p1 * y + 2 * c.p2 * x,
      x * y * dRadial + 2 * c.p2 * x + 2 * c.p1 * y, 1 + radial + y * y * dRadial + 6 * c.p2 * y + 2 * c.p1 * x;
}

// The direction of (u, v) and its derivatives by the pixel and by the interior orientation.
void Direction(const SolverCamera& c, const SolverPhoto& photo, double u, double v, Eigen::Vector2d& g,
               Eigen::Matrix2d& dPixel, Matrix27* dCamera) {
  double x, y, xc, yc;
  Eigen::Matrix2d dMetres, dCorrect;
  PhotoMetres(photo, c.ppX, c.ppY, u, v, x, y, &dMetres);
  Corrected(c, x, y, xc, yc, dCorrect);
  g << xc / c.focal, yc / c.focal;
  dPixel = dCorrect * dMetres / c.focal;
  if (!dCamera) return;
  const double r2 = x * x + y * y;
  auto& d = *dCamera;
  d.col(0) = -g / c.focal;
  d.col(1) = dCorrect.col(0) * (-1e-3 / c.focal);
  d.col(2) = dCorrect.col(1) * (1e-3 / c.focal);
  d.col(3) << x * r2, y * r2;
  d.col(4) << x * r2 * r2, y * r2 * r2;
  d.col(5) << r2 + 2 * x * x, 2 * x * y;
  d.col(6) << 2 * x * y, r2 + 2 * y * y;
  d.rightCols<4>() /= c.focal;
}

// The direction (a, b) turned by the small rotation w of the camera's frame, in which it is
// (a, b, -1): its change.
Eigen::Matrix<double, 2, 3> TurnDerivatives(double a, double b) {
  // d = w x (a, b, -1); da = dx + a dz, db = dy + b dz.
  Eigen::Matrix<double, 3, 3> cross;
  cross << 0, -1, -b, 1, 0, a, b, -a, 0;  // columns: by w_x, w_y, w_z
  Eigen::Matrix<double, 2, 3> out;
  out.row(0) = cross.row(0) + a * cross.row(2);
  out.row(1) = cross.row(1) + b * cross.row(2);
  return out;
}

// (a, b, -1) turned by the rotation vector w, as a direction again.
void Turn(const double in[2], const Eigen::Vector3d& w, double out[2]) {
  const Eigen::Vector3d v(in[0], in[1], -1.0);
  const double angle = w.norm();
  const Eigen::Vector3d t = angle > 0 ? Eigen::AngleAxisd(angle, w / angle) * v : v;
  out[0] = -t.x() / t.z();
  out[1] = -t.y() / t.z();
}

bool Usable(const SolverCamera& c) { return c.focal > 0 && std::isfinite(c.focal); }

}  // namespace

ProjectionGrid ProjectionGrid::Over(int width, int height, double stepPx) {
  ProjectionGrid g;
  if (width <= 0 || height <= 0) return g;
  if (!(stepPx > 0) || !std::isfinite(stepPx)) stepPx = std::max(1.0, std::round(std::max(width, height) / 32.0));
  g.stepPx = stepPx;
  g.columns = static_cast<int>(std::ceil(width / stepPx)) + 1;
  g.rows = static_cast<int>(std::ceil(height / stepPx)) + 1;
  return g;
}

double ProjectionUncertainty::Max() const {
  return sdPx.empty() ? 0.0 : *std::max_element(sdPx.begin(), sdPx.end());
}

void DirectionOfPixel(const SolverCamera& camera, const SolverPhoto& photo, double u, double v, double direction[2]) {
  Eigen::Vector2d g;
  Eigen::Matrix2d d;
  Direction(camera, photo, u, v, g, d, nullptr);
  direction[0] = g.x();
  direction[1] = g.y();
}

bool PixelOfDirection(const SolverCamera& camera, const SolverPhoto& photo, const double direction[2], double& u,
                      double& v) {
  if (!Usable(camera)) return false;
  const Eigen::Vector2d target(direction[0], direction[1]);
  for (int k = 0; k < 50; ++k) {
    Eigen::Vector2d g;
    Eigen::Matrix2d d;
    Direction(camera, photo, u, v, g, d, nullptr);
    const double det = d.determinant();
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    const Eigen::Vector2d step = d.inverse() * (g - target);
    u -= step.x();
    v -= step.y();
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    if (step.norm() < 1e-10) return true;
  }
  return false;
}

ProjectionUncertainty ComputeProjectionUncertainty(const SolverCamera& camera, const std::array<double, 49>& covariance,
                                                   const SolverPhoto& photo, int width, int height, double stepPx) {
  ProjectionUncertainty out;
  out.grid = ProjectionGrid::Over(width, height, stepPx);
  const int n = out.grid.Size();
  if (n == 0 || !Usable(camera) || !(photo.Scale() > 0)) return out;
  for (double c : covariance)
    if (!std::isfinite(c)) return out;
  const Eigen::Matrix<double, 7, 7> cov = Eigen::Map<const Eigen::Matrix<double, 7, 7, Eigen::RowMajor>>(covariance.data());

  // Each position's pixel moves by the interior orientation (J) and by a turn of the frame (T).
  Eigen::MatrixXd j(2 * n, 7), t(2 * n, 3);
  for (int r = 0; r < out.grid.rows; ++r)
    for (int c = 0; c < out.grid.columns; ++c) {
      const int at = r * out.grid.columns + c;
      Eigen::Vector2d g;
      Eigen::Matrix2d dPixel;
      Matrix27 dCamera;
      Direction(camera, photo, c * out.grid.stepPx, r * out.grid.stepPx, g, dPixel, &dCamera);
      const double det = dPixel.determinant();
      if (!(std::fabs(det) > 0) || !std::isfinite(det)) return out;
      const Eigen::Matrix2d inverse = dPixel.inverse();
      // G(q, theta) = direction: dq = -G_q^-1 G_theta dtheta, and a turn's dq = G_q^-1 d(direction).
      j.middleRows<2>(2 * at) = -inverse * dCamera;
      t.middleRows<2>(2 * at) = inverse * TurnDerivatives(g.x(), g.y());
    }
  // Less what the best common turn takes up: J - T (T'T)^-1 T'J.
  const Eigen::Matrix3d tt = t.transpose() * t;
  Eigen::LDLT<Eigen::Matrix3d> solve(tt);
  if (solve.info() != Eigen::Success) return out;
  const Eigen::MatrixXd moved = j - t * solve.solve(t.transpose() * j);
  out.sdPx.resize(n);
  for (int at = 0; at < n; ++at) {
    const Eigen::Matrix<double, 2, 7> a = moved.middleRows<2>(2 * at);
    const double variance = (a * cov * a.transpose()).trace();
    out.sdPx[at] = std::sqrt(std::max(0.0, variance));
    if (!std::isfinite(out.sdPx[at])) {
      out.sdPx.clear();
      return out;
    }
  }
  return out;
}

bool ProjectionDifference(const SolverCamera& camera, const SolverCamera& other, const SolverPhoto& photo,
                          const ProjectionGrid& grid, std::vector<std::array<double, 2>>& difference) {
  const int n = grid.Size();
  difference.assign(n, {0.0, 0.0});
  if (n == 0 || !Usable(camera) || !Usable(other)) return false;
  std::vector<std::array<double, 2>> directions(n), pixels(n);
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c) {
      const int at = r * grid.columns + c;
      pixels[at] = {c * grid.stepPx, r * grid.stepPx};
      DirectionOfPixel(camera, photo, pixels[at][0], pixels[at][1], directions[at].data());
    }
  // Gauss-Newton for the turn; each step's derivatives from the other camera's turn field.
  Eigen::Vector3d w = Eigen::Vector3d::Zero();
  for (int round = 0; round < 5; ++round) {
    Eigen::VectorXd e(2 * n);
    Eigen::MatrixXd t(2 * n, 3);
    for (int at = 0; at < n; ++at) {
      double turned[2];
      Turn(directions[at].data(), w, turned);
      double u = pixels[at][0], v = pixels[at][1];
      if (!PixelOfDirection(other, photo, turned, u, v)) return false;
      e(2 * at) = u - pixels[at][0];
      e(2 * at + 1) = v - pixels[at][1];
      difference[at] = {e(2 * at), e(2 * at + 1)};
      Eigen::Vector2d g;
      Eigen::Matrix2d dPixel;
      Direction(other, photo, u, v, g, dPixel, nullptr);
      t.middleRows<2>(2 * at) = dPixel.inverse() * TurnDerivatives(g.x(), g.y());
    }
    const Eigen::Vector3d step = (t.transpose() * t).ldlt().solve(t.transpose() * e);
    if (!step.allFinite()) return false;
    w -= step;
    if (step.norm() < 1e-13) break;
  }
  for (int at = 0; at < n; ++at) {
    double turned[2];
    Turn(directions[at].data(), w, turned);
    double u = pixels[at][0], v = pixels[at][1];
    if (!PixelOfDirection(other, photo, turned, u, v)) return false;
    difference[at] = {u - pixels[at][0], v - pixels[at][1]};
  }
  return true;
}

}  // namespace calib3
