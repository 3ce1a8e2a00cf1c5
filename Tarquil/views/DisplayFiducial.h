#pragma once

#include "Tarquil/views/DisplayPoint.h"

class FiducialPoint;

// Display of a fiducial mark: the fiducial symbol, no label.
class DisplayFiducial : public DisplayPoint {
  VCLASS_DECLARE(DisplayFiducial);

 public:
  DisplayFiducial() { Initialise(); }
  explicit DisplayFiducial(FiducialPoint* mark);
  ~DisplayFiducial() override;

  void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen, const QBrush& brush) override;
  void Draw(QPainter& port) override;
};
VCLASS_EXTERN(DisplayFiducial);
