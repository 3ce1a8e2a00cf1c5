#pragma once

#include "Tarquil/views/DisplayMarkedPoint.h"

// Display of a surface mark: the surface symbol only, no label and no residual.
class DisplaySurfaceMark : public DisplayMarkedPoint {
  VCLASS_DECLARE(DisplaySurfaceMark);

 public:
  DisplaySurfaceMark() { Initialise(); }
  explicit DisplaySurfaceMark(MarkedPoint* mark) : DisplayMarkedPoint(mark) { Initialise(); }
  ~DisplaySurfaceMark() override;

  int IsControl() const override { return 0; }
  void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen, const QBrush& brush) override;
  void DrawResidualVector(QPainter&, const QPen&, const QPen&) override {}

 protected:
  void DrawMarkSymbol(QPainter& port, const QColor& colour) const override;
};
VCLASS_EXTERN(DisplaySurfaceMark);
