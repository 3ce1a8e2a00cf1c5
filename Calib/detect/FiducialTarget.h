#pragma once

// A fiducial mark measured where it truly is, near the position a user clicked or gave:
// a cross (two lines crossing: the crossing of the lines' middles), a frame corner (two
// edges of the exposed frame meeting: the crossing of the edges), or a dot or ring (the
// centroid of its contrast). Lines and edges come from the stage-1 chain's line fits
// (BurnsLine) in a box around the click.

#include <string>

class GreyImage;

enum class FiducialKind { Any, Cross, Corner, Dot };

struct FiducialMeasurement {
  double x = 0;  // image pixels; the click where the measurement failed
  double y = 0;
  double sigma = 0;  // standard deviation per axis, pixels (0 where it failed)
  bool ok = false;
  FiducialKind kind = FiducialKind::Any;  // what was found
};

struct FiducialSearch {
  int halfBox = 24;      // the box around the click, pixels on each side
  double maxMove = 5.0;  // a measurement farther than this from the click is refused
};

// Measures the fiducial of `kind` (Any: cross, then corner, then dot) near the click
// (image pixels, the centre of the top-left pixel at (0.5, 0.5)). Where it fails or lands
// more than search.maxMove from the click, ok is false and the position is the click's.
FiducialMeasurement MeasureFiducial(const GreyImage& image, double clickX, double clickY,
                                    FiducialKind kind = FiducialKind::Any, const FiducialSearch& search = {});

// The same on a photograph's file (its first channel as the chain reads it); not ok when
// the file cannot be read.
FiducialMeasurement MeasureFiducialInFile(const std::string& path, double clickX, double clickY,
                                          FiducialKind kind = FiducialKind::Any, const FiducialSearch& search = {});

// The message shown where a fiducial mark keeps its click: the fiducial's name (%s).
constexpr int kFiducialKeptClickMessage = 4391;
