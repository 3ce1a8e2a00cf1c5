#pragma once

// Synthetic calibration scenes: a planar grid in Y = 0 seen by a known camera from converging,
// rolled stations, with the marks' image positions made by inverting the lens correction.

#include "Calib/solve/CameraSolver.h"

#include <array>
#include <vector>

namespace calib3::testing {

constexpr int kSceneWidth = 3600, kSceneHeight = 2400;
constexpr double kScenePixel = 0.01;  // mm

struct Scene {
  SolverProblem problem;
  SolverCamera truth;
  std::vector<SolverStation> stations;
};

SolverCamera SceneCamera();

// Angles of the station at `eye` looking at `target`, rolled about the view axis.
SolverStation LookAt(const std::array<double, 3>& eye, const std::array<double, 3>& target, double roll);

// Measured photo point (metres) whose lens correction is (xc, yc), by Newton's method.
void Uncorrect(const SolverCamera& camera, double xc, double yc, double& x, double& y);

// Image pixel position of an object point, without noise; false when behind the camera.
bool ProjectToImage(const SolverCamera& camera, const SolverStation& station,
                    const std::array<double, 3>& point, double& u, double& v);

struct SceneLayout {
  int photos = 12;
  int rows = 13, cols = 17;
  double spacing = 0.05;  // metres
  double distance = 0.6;  // metres, the nearest of three rings
  double tiltDeg = 30;    // the view's angle from the grid's normal
};

// Converging stations (tiltDeg, rolled 0, 90 and 270 degrees) around a grid, with
// Gaussian noise on the marks.
Scene MakeScene(double noisePx, unsigned seed, const SceneLayout& layout = {});

}  // namespace calib3::testing
