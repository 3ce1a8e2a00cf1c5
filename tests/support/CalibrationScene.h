#pragma once

// A calibration project as stage 1 leaves it: photographs of the grid with the control
// marks first and a mark at every target in frame (truth plus noise), the scale set.

#include <memory>

#include "tests/support/SyntheticCalibration.h"

class Project;

namespace calib3::testing {

constexpr double kGridSceneScale = 0.5;  // metres between control points 1 and 4

struct GridScene {
  SolverCamera truth = SceneCamera();
  std::unique_ptr<Project> project;

  explicit GridScene(unsigned seed, int photos = 12, double noise = 0.2, double distance = 0.85,
                     double tiltDeg = 30);
  ~GridScene();
};

}  // namespace calib3::testing
