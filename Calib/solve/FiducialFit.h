#pragma once

// The fit of a film photograph's fiducial marks to the camera's fiducials that its image-to-
// film transform is (an affine of three or more marks, a similarity of two): each mark's
// residual, and what the marks' precisions leave of the transform's.

#include <array>
#include <functional>
#include <vector>

class FiducialPoint;
class Photograph;

namespace calib3 {

struct FiducialResidual {
  FiducialPoint* mark = nullptr;
  double x = 0, y = 0;          // the mark, image pixels
  double filmMm[2] = {0, 0};    // transform of the mark minus the fiducial, film mm
  double px[2] = {0, 0};        // the same in image pixels
};

struct FiducialFit {
  std::array<double, 6> imageToFilm{};  // film = A (u, v, 1): a11 a12 a13 a21 a22 a23
  bool affine = true;                   // else a similarity
  int redundancy = 0;                   // equations beyond the transform's unknowns; 0: no check
  std::vector<FiducialResidual> residuals;
  double sumSquaresPx = 0;              // of the residuals, pixels^2
};

// The photograph's transform as it converts image points, and its marks' residuals; false
// when it has none.
bool FitFiducials(Photograph* photo, FiducialFit& out);

// The covariance (6 x 6, row-major, of a11 .. a23) of that transform when each mark's
// coordinates are off by sd(mark) pixels, independently; empty without a transform.
std::vector<double> FiducialTransformCovariance(Photograph* photo, const std::function<double(FiducialPoint*)>& sd);

}  // namespace calib3
