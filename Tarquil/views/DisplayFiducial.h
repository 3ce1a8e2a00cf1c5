#pragma once

#include "Tarquil/views/DisplayPoint.h"
#include "platform/classlib/VString.h"

class FiducialPoint;

// Display of a fiducial mark: the fiducial symbol inside a haloed cross that shows on a
// dark film border as on a bright frame, and the fiducial's name beside it.
class DisplayFiducial : public DisplayPoint {
  VCLASS_DECLARE(DisplayFiducial);

 public:
  DisplayFiducial() { Initialise(); }
  explicit DisplayFiducial(FiducialPoint* mark);
  ~DisplayFiducial() override;

  // The cross and the name's box.
  VRectangle GetExtent(const QFont& font) const override;
  void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen, const QBrush& brush) override;
  void Draw(QPainter& port) override;

  // Half the length of the cross's arms, in window pixels.
  static constexpr int kArm = 10;
  // The fiducial's name (empty for a mark without a fiducial) and its box at the
  // mark's lower right.
  VString GetLabel() const;
  VRectangle LabelBox(const QFont& font) const;
};
VCLASS_EXTERN(DisplayFiducial);
