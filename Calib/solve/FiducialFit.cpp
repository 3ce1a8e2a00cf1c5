#include "Calib/solve/FiducialFit.h"

#include <Eigen/Dense>

#include <cmath>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"

namespace calib3 {
namespace {

struct Pair {
  FiducialPoint* mark;
  double u, v, X, Y;
};

std::vector<Pair> Pairs(Photograph* photo) {
  std::vector<Pair> pairs;
  ChangableCollection* marks = photo->GetFiducialMarks();
  for (int i = 0; marks && i < marks->count(); ++i) {
    auto* m = dynamic_cast<FiducialPoint*>(marks->idAt(i));
    if (!m || !m->GetFiducial()) continue;
    const Point2DRandom p = m->GetPosition();
    const Point2DDouble f = m->GetFiducial()->GetPosition();
    pairs.push_back({m, p.x().GetValue(), p.y().GetValue(), f.x(), f.y()});
  }
  return pairs;
}

// The least-squares affine (or similarity) of the pairs, as the photograph fits its marks.
bool Fit(const std::vector<Pair>& pairs, bool affine, std::array<double, 6>& t) {
  const int n = static_cast<int>(pairs.size());
  if (affine) {
    Eigen::MatrixXd g(n, 3);
    Eigen::VectorXd X(n), Y(n);
    for (int i = 0; i < n; ++i) {
      g.row(i) << pairs[i].u, pairs[i].v, 1.0;
      X(i) = pairs[i].X;
      Y(i) = pairs[i].Y;
    }
    const Eigen::Matrix3d normal = g.transpose() * g;
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(normal);
    if (!lu.isInvertible()) return false;
    const Eigen::Vector3d a = lu.solve(g.transpose() * X), b = lu.solve(g.transpose() * Y);
    t = {a(0), a(1), a(2), b(0), b(1), b(2)};
  } else {
    // X = a u + b v + c, Y = -b u + a v + d.
    Eigen::MatrixXd g(2 * n, 4);
    Eigen::VectorXd r(2 * n);
    for (int i = 0; i < n; ++i) {
      g.row(2 * i) << pairs[i].u, pairs[i].v, 1.0, 0.0;
      g.row(2 * i + 1) << pairs[i].v, -pairs[i].u, 0.0, 1.0;
      r(2 * i) = pairs[i].X;
      r(2 * i + 1) = pairs[i].Y;
    }
    const Eigen::Matrix4d normal = g.transpose() * g;
    const Eigen::FullPivLU<Eigen::Matrix4d> lu(normal);
    if (!lu.isInvertible()) return false;
    const Eigen::Vector4d s = lu.solve(g.transpose() * r);
    t = {s(0), s(1), s(2), -s(1), s(0), s(3)};
  }
  for (double v : t)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

bool FitFiducials(Photograph* photo, FiducialFit& out) {
  out = FiducialFit();
  SolverPhoto sp;
  if (!photo || !photo->UsesFiducials() || !photo->GetCamera() ||
      !Calibrate::ImageToFilm(photo, photo->GetCamera(), sp))
    return false;
  const std::vector<Pair> pairs = Pairs(photo);
  out.imageToFilm = sp.imageToFilm;
  out.affine = pairs.size() > 2;
  out.redundancy = std::max(0, 2 * static_cast<int>(pairs.size()) - (out.affine ? 6 : 4));
  const auto& a = out.imageToFilm;
  const double det = a[0] * a[4] - a[1] * a[3];
  for (const Pair& p : pairs) {
    FiducialResidual r;
    r.mark = p.mark;
    r.x = p.u;
    r.y = p.v;
    r.filmMm[0] = a[0] * p.u + a[1] * p.v + a[2] - p.X;
    r.filmMm[1] = a[3] * p.u + a[4] * p.v + a[5] - p.Y;
    if (det != 0) {
      r.px[0] = (a[4] * r.filmMm[0] - a[1] * r.filmMm[1]) / det;
      r.px[1] = (-a[3] * r.filmMm[0] + a[0] * r.filmMm[1]) / det;
    }
    out.sumSquaresPx += r.px[0] * r.px[0] + r.px[1] * r.px[1];
    out.residuals.push_back(r);
  }
  return true;
}

std::vector<double> FiducialTransformCovariance(Photograph* photo, const std::function<double(FiducialPoint*)>& sd) {
  FiducialFit fit;
  if (!FitFiducials(photo, fit)) return {};
  std::vector<Pair> pairs = Pairs(photo);
  // The transform's derivatives by each mark's coordinates, by central differences.
  constexpr double kStep = 1e-3;  // pixels
  Eigen::Matrix<double, 6, 6> cov = Eigen::Matrix<double, 6, 6>::Zero();
  for (Pair& p : pairs) {
    const double s = sd(p.mark);
    for (double* c : {&p.u, &p.v}) {
      const double keep = *c;
      std::array<double, 6> plus, minus;
      *c = keep + kStep;
      const bool ok = Fit(pairs, fit.affine, plus);
      *c = keep - kStep;
      const bool ok2 = Fit(pairs, fit.affine, minus);
      *c = keep;
      if (!ok || !ok2) return {};
      Eigen::Matrix<double, 6, 1> d;
      for (int k = 0; k < 6; ++k) d(k) = (plus[k] - minus[k]) / (2 * kStep);
      cov += s * s * d * d.transpose();
    }
  }
  return std::vector<double>(cov.data(), cov.data() + 36);  // symmetric: the order does not count
}

}  // namespace calib3
