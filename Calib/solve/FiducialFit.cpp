/*
 * Measures how a photograph's fiducial marks agree with its image-to-film transform, and how
 * errors in the marks carry into that transform. FitFiducials takes the transform from
 * Calibrate::ImageToFilm and computes the marks' residuals against it. FiducialTransformCovariance
 * calls it first, to settle affine or similarity, then refits with shifted marks through Fit and
 * sums their effects.
 */
#include "Calib/solve/FiducialFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/model/Photograph.h"

namespace calib3 {
namespace {

// The least-squares affine (or similarity) of the pairs, as the photograph fits its own.
bool Fit(const std::vector<FiducialPair>& pairs, bool affine, std::array<double, 6>& t) {
  if (!FitFiducialMap(pairs, affine ? ::FiducialFit::affine : ::FiducialFit::similarity, t)) return false;
  for (double v : t)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

bool FitFiducials(Photograph* photo, FiducialFit& out) {
  // Reset before the checks, so a false return leaves defaults and the sum of squares starts at
  // zero.
  out = FiducialFit();
  SolverPhoto sp;
  if (!photo || !photo->UsesFiducials() || !photo->GetCamera() ||
      !Calibrate::ImageToFilm(photo, photo->GetCamera(), sp))
    return false;
  const std::vector<FiducialPair> pairs = FiducialMarkPairs(*photo);
  out.imageToFilm = sp.imageToFilm;
  out.affine = pairs.size() > 2;
  // Two equations per mark: four marks leave 8 - 6 = 2, three leave 0, and a lone mark's 2 - 4 is
  // clamped to 0.
  out.redundancy = std::max(0, 2 * static_cast<int>(pairs.size()) - (out.affine ? 6 : 4));
  out.residuals =
      FiducialResiduals(pairs, out.affine ? ::FiducialFit::affine : ::FiducialFit::similarity, out.imageToFilm)
          .residuals;
  for (const FiducialResidual& r : out.residuals) out.sumSquaresPx += r.image.x() * r.image.x() + r.image.y() * r.image.y();
  return true;
}

std::vector<double> FiducialTransformCovariance(Photograph* photo, const std::function<double(FiducialPoint*)>& sd) {
  FiducialFit fit;
  if (!FitFiducials(photo, fit)) return {};
  std::vector<FiducialPair> pairs = FiducialMarkPairs(*photo);
  // The transform's derivatives by each mark's coordinates, by central differences.
  constexpr double kStep = 1e-3;  // pixels
  Eigen::Matrix<double, 6, 6> cov = Eigen::Matrix<double, 6, 6>::Zero();
  for (FiducialPair& p : pairs) {
    const double s = sd(p.mark);
    // The pointers reach into pairs itself, so Fit sees the shift; each coordinate is restored
    // before the next moves.
    for (double* c : {&p.image.x(), &p.image.y()}) {
      const double keep = *c;
      FiducialMap plus, minus;
      *c = keep + kStep;
      const bool ok = Fit(pairs, fit.affine, plus);
      *c = keep - kStep;
      const bool ok2 = Fit(pairs, fit.affine, minus);
      *c = keep;
      if (!ok || !ok2) return {};
      Eigen::Matrix<double, 6, 1> d;
      for (int k = 0; k < 6; ++k) d(k) = (plus[k] - minus[k]) / (2 * kStep);
      // Independent errors add as variances, one rank-one term per coordinate.
      cov += s * s * d * d.transpose();
    }
  }
  return std::vector<double>(cov.data(), cov.data() + 36);  // symmetric: the order does not count
}

}  // namespace calib3
