#pragma once

#include "Tarquil/numerics/Point2DDouble.h"

class Fiducial;
class Photograph;

// Measures a fiducial mark near where it was clicked on a photograph. The program
// installs one (the calibrator measures on the photograph's pixels); without one a
// click is the mark.
class FiducialMeasurer {
 public:
  // Shown where a click stands: the fiducial's name (%s).
  static constexpr int kKeptClickMessage = 4391;

  virtual ~FiducialMeasurer() = default;
  // True with the measured position and its standard deviation per axis (image pixels);
  // false where nothing was found near the click, which then stands.
  virtual bool Measure(Photograph& photo, const Fiducial& fiducial, const Point2DDouble& click,
                       Point2DDouble& at, double& sigma) = 0;

  static FiducialMeasurer* Installed();
  // Not owned; null removes it.
  static void Install(FiducialMeasurer* measurer);
};
