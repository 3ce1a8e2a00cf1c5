#pragma once

// What a calibration is worth, as the results window shows it: the camera with each
// parameter's standard deviation and its effect at the frame's corner, the residuals overall
// and per photograph, every mark's residual vector, the frame's coverage by the marks, the
// lens correction and the projection uncertainty over the frame, the warning and the worst
// marks. Computed once from a successful run; it refers to photographs by their place
// among the solved project's photographs and file name, and to marks by their point's id,
// never by pointer, so it outlives the project it came from.

#include <array>
#include <string>
#include <vector>

#include "Calib/solve/ProjectionUncertainty.h"

class Calibrate;
class Project;

namespace calib3 {

struct CalibrationResults {
  struct Parameter {
    std::string name;
    double value = 0, sd = 0;  // as the camera stores them
    double cornerPx = 0;       // how far one standard deviation moves the frame's corner
    bool poor = false;         // beyond Calibrate::kPoorlyDeterminedPx
  };
  struct Photo {
    int photo = 0;  // place among the project's photographs
    std::string file;  // the file's name, without its folder
    int marks = 0;
    double rmsPx = 0, worstPx = 0;
  };
  struct Mark {
    int photo = 0;
    long pointId = 0;
    double u = 0, v = 0;    // where it is (pixels)
    double du = 0, dv = 0;  // it less where the solved camera puts its point
    double lengthPx = 0;
    bool rejected = false;
  };
  static constexpr int kWorstMarks = 20;
  static constexpr int kCoverageCells = 12;  // along each side of the frame

  std::vector<Parameter> parameters;  // focal length, principal point x, y, K1, K2, P1, P2
  double rmsPx = 0;                   // over every kept mark, per coordinate
  int keptMarks = 0, rejectedMarks = 0;
  std::vector<Photo> photos;  // worst RMS first
  std::vector<Mark> marks;    // every mark of the solve
  std::vector<int> worst;     // places in marks, largest residual first
  int width = 0, height = 0;  // the frame (pixels)
  double coverageArea = 0, coverageRadius = 0;
  std::vector<int> coverage;  // kept marks per cell, row by row, kCoverageCells square
  // The lens correction at each grid position: where the corrected ray lands in a camera
  // without distortion, less the position (pixels).
  ProjectionGrid lensGrid;
  std::vector<std::array<double, 2>> lensShiftPx;
  ProjectionUncertainty uncertainty;
  std::string warning;
  // The solved camera and the frame's map of pixels to film millimetres.
  SolverCamera camera;
  SolverPhoto framePhoto;

  bool Empty() const { return parameters.empty(); }
  // The place in photos of the photograph with this place in the project; -1 for none.
  int FindPhoto(int photo) const;

  // From a successful run of calibrate; solved is its result project.
  static CalibrationResults From(const Calibrate& calibrate, Project& solved);
};

}  // namespace calib3
