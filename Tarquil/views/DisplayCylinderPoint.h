#pragma once

#include "Tarquil/views/DisplayPoint.h"

class CylinderPoint;

// Display of one point of a cylinder mark. Its cylinder display draws it (DrawAsMember,
// in the cylinder's colour); DrawWith draws nothing.
class DisplayCylinderPoint : public DisplayPoint {
  VCLASS_DECLARE(DisplayCylinderPoint);

 public:
  DisplayCylinderPoint() { Initialise(); }
  explicit DisplayCylinderPoint(CylinderPoint* point);
  ~DisplayCylinderPoint() override;

  void DrawWith(QPainter&, const QPen&, const QPen&, const QBrush&) override {}
  void Draw(QPainter& port) override;
  // The cylinder symbol in the pen's colour.
  void DrawAsMember(QPainter& port, const QPen& pen, const QPen& outlinePen);
};
VCLASS_EXTERN(DisplayCylinderPoint);
