#pragma once

// A calibration project of grid photographs rendered through a strongly distorted lens
// and written as image files (so they can be read again after stage 1), with the control
// marks a pixel off, the scale set and stage 1 run. Small enough for the test suite.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/TempDir.h"

class MarkedPoint;
class Project;

namespace calib3::test {

struct DistortedGridProject {
  RenderCamera camera;
  std::vector<RenderedPhoto> truth;  // per photograph, in project order
  TempDir files;
  std::unique_ptr<Project> project;

  // photos: how many photographs (each with the grid filling most of the frame).
  explicit DistortedGridProject(int photos = 6);
  ~DistortedGridProject();

  // Errors of the marks of `of` (a project with these photographs in this order) against
  // the truth: RMS, and the mean of the error's component away from the principal point.
  struct MarkErrors {
    int marks = 0;
    double rms = 0;
    double meanRadial = 0;
  };
  MarkErrors Errors(Project& of) const;
};

}  // namespace calib3::test
