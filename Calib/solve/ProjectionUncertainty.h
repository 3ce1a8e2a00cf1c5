#pragma once

// How well a solved camera projects, over its whole image.
//
// A direction in the camera's frame lands on an image position; the camera's interior
// orientation is known only to its covariance, so that position is uncertain. The standard
// deviation here is of where a fixed direction (a point at any distance: only the interior
// orientation varies) is projected, after the rotation of the camera that best matches the
// two projections over the whole image: a rotation of the frame costs nothing, as the
// stations take it up. The figure at a position is sqrt(var(u) + var(v)) in pixels, the
// RMS length of the 2-D error, so the true camera's error there is of that size.

#include <array>
#include <vector>

#include "Calib/solve/CameraSolver.h"

namespace calib3 {

// A grid over the image: position (i, j) is image pixel (i * stepPx, j * stepPx) for
// i < columns, j < rows; the last column and row lie at or beyond the image's right and
// bottom edges, so the grid covers the whole image.
struct ProjectionGrid {
  double stepPx = 0;
  int columns = 0, rows = 0;

  // A grid of about 32 steps along the image's longer side (whole pixels).
  static ProjectionGrid Over(int width, int height, double stepPx = 0);
  int Size() const { return columns * rows; }
};

struct ProjectionUncertainty {
  ProjectionGrid grid;
  // Row-major: sdPx[j * grid.columns + i] at image pixel (i * stepPx, j * stepPx). Empty
  // when the camera or the covariance does not allow the figure.
  std::vector<double> sdPx;

  bool Empty() const { return sdPx.empty(); }
  double At(int i, int j) const { return sdPx[static_cast<size_t>(j) * grid.columns + i]; }
  double Max() const;
};

// The uncertainty of `camera` with its covariance (SolverResult::cameraCovariance) over a
// width x height image whose pixels become film millimetres as `photo` says (its station
// is not used), on ProjectionGrid::Over(width, height, stepPx).
ProjectionUncertainty ComputeProjectionUncertainty(const SolverCamera& camera, const std::array<double, 49>& covariance,
                                                   const SolverPhoto& photo, int width, int height,
                                                   double stepPx = 0);

// The image position of a direction in the camera's frame, given as corrected photo
// metres over the focal length (the pinhole image at unit distance): the inverse of the
// lens correction by Newton's method, from the image position (u, v) given as the start.
// False when it does not converge.
bool PixelOfDirection(const SolverCamera& camera, const SolverPhoto& photo, const double direction[2], double& u,
                      double& v);
// The direction of image pixel (u, v): its photo position in metres, corrected, over the focal length.
void DirectionOfPixel(const SolverCamera& camera, const SolverPhoto& photo, double u, double v, double direction[2]);

// Where camera `other` puts the directions that `camera` sees at the grid's positions,
// less those positions (pixels, x then y, row-major as the grid), after the rotation of
// `other` that best matches them over the grid; false when a projection does not converge.
bool ProjectionDifference(const SolverCamera& camera, const SolverCamera& other, const SolverPhoto& photo,
                          const ProjectionGrid& grid, std::vector<std::array<double, 2>>& difference);

}  // namespace calib3
