#pragma once

#include "Tarquil/views/DisplayMarkedPoint.h"

// Display of an epipolar mark: the epipolar symbol at offset 3, the id label (never a
// control name) and the residual vector.
class DisplayEpipolarMark : public DisplayMarkedPoint {
  VCLASS_DECLARE(DisplayEpipolarMark);

 public:
  DisplayEpipolarMark() { Initialise(); }
  explicit DisplayEpipolarMark(MarkedPoint* mark) : DisplayMarkedPoint(mark) { Initialise(); }
  ~DisplayEpipolarMark() override;

  int IsControl() const override { return 0; }

 protected:
  void DrawMarkSymbol(QPainter& port, const QColor& colour) const override;
};
VCLASS_EXTERN(DisplayEpipolarMark);
