#pragma once

#include "Calib/detect/LineSegment.h"

// A smooth map of image positions to a plane where the grid's edges are straight (the
// lens correction of a solved camera), and its inverse. The line fits of the chain take
// each support pixel's position through Forward; the crossing found there comes back
// through Inverse. Both are called from the measuring threads at once, so they must not
// change the object.
class PointMapping {
 public:
  virtual ~PointMapping() = default;
  virtual PixelPoint Forward(const PixelPoint& image) const = 0;
  virtual PixelPoint Inverse(const PixelPoint& straight) const = 0;
};
