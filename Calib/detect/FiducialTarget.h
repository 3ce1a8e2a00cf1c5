#pragma once

// A fiducial mark measured where it truly is, near the position a user clicked or gave:
// a cross (two lines crossing: the crossing of the lines' middles), a frame corner (two
// edges of the exposed frame meeting: the crossing of the edges), or a dot or ring (the
// centroid of its contrast). Lines and edges come from the stage-1 chain's line fits
// (BurnsLine) in a box around the click.

#include <string>

#include "Tarquil/views/FiducialMeasurer.h"

class GreyImage;
class Image;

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
  int cornerHalfBox = 40;  // a frame corner's edges are refitted over this box around the click
};

// Measures the fiducial of `kind` (Any: cross, then corner, then dot) near the click
// (image pixels, the centre of the top-left pixel at (0.5, 0.5)). Where it fails or lands
// more than search.maxMove from the click, ok is false and the position is the click's.
FiducialMeasurement MeasureFiducial(const GreyImage& image, double clickX, double clickY,
                                    FiducialKind kind = FiducialKind::Any, const FiducialSearch& search = {});

// The same on an image (its grey rows, Image::GetGreyRow, of the box); not ok when they
// cannot be read.
FiducialMeasurement MeasureFiducialInImage(Image& image, double clickX, double clickY,
                                           FiducialKind kind = FiducialKind::Any, const FiducialSearch& search = {});

// The same on a photograph's file (its grey, as the chain reads it); not ok when
// the file cannot be read.
FiducialMeasurement MeasureFiducialInFile(const std::string& path, double clickX, double clickY,
                                          FiducialKind kind = FiducialKind::Any, const FiducialSearch& search = {});

// Measures fiducial marks clicked in the photograph windows on the photograph's pixels
// (its image, loaded as the windows show it). Install it with FiducialMeasurer::Install.
class PhotoFiducialMeasurer : public FiducialMeasurer {
 public:
  bool Measure(Photograph& photo, const Fiducial& fiducial, const Point2DDouble& click, Point2DDouble& at,
               double& sigma) override;
  static PhotoFiducialMeasurer& Instance();
};
