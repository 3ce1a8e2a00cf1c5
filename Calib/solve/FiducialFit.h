#pragma once

// What the solver and the bench need of a film photograph's fiducial fit beyond the
// model's: the transform the photograph converts image points with, the fit's redundancy,
// and what the marks' precisions leave of the transform's.

#include <array>
#include <functional>
#include <vector>

#include "Tarquil/model/FiducialFit.h"

class FiducialPoint;
class Photograph;

namespace calib3 {

struct FiducialFit {
  std::array<double, 6> imageToFilm{};  // film = A (u, v, 1): a11 a12 a13 a21 a22 a23
  bool affine = true;                   // else a similarity
  int redundancy = 0;                   // equations beyond the transform's unknowns; 0: no check
  std::vector<FiducialResidual> residuals;  // after imageToFilm
  double sumSquaresPx = 0;              // of the residuals, pixels^2
};

// The photograph's transform as it converts image points, and its marks' residuals; false
// when it has none.
bool FitFiducials(Photograph* photo, FiducialFit& out);

// The covariance (6 x 6, row-major, of a11 .. a23) of that transform when each mark's
// coordinates are off by sd(mark) pixels, independently; empty without a transform.
std::vector<double> FiducialTransformCovariance(Photograph* photo, const std::function<double(FiducialPoint*)>& sd);

}  // namespace calib3
