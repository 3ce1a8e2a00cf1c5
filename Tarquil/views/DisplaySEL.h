#pragma once

#include <QPolygon>

#include "Tarquil/views/DisplayFeature.h"

class QBrush;
class SurfaceElement;

// Display of a surface element: a see-through stippled triangle over its three marks.
class DisplaySEL : public DisplayFeature {
  VCLASS_DECLARE(DisplaySEL);

 public:
  DisplaySEL() = default;
  explicit DisplaySEL(SurfaceElement* element);
  ~DisplaySEL() override;

  bool isEqual(const VObject* other) const override;  // same class and model
  // Hit inside the triangle, in either winding.
  Feature* HitTest(const Point2DDouble& point) const override;
  // The rounded vertices' box widened by 6.
  void GetExtent(VRectangle& extent) const override;
  // Two passes: the white stipple clears the dots (AND with the inverted pen), the
  // coloured stipple ORs the colour in; a white element needs only the second.
  void Draw(QPainter& port) override;

  // Fills the triangle with the brush, in the port's current composition mode.
  void FillWithBrush(QPainter& port, const QBrush& brush);
  // The rounded positions of members 0, 1, 2.
  QPolygon BuildTriangle() const;
  SurfaceElement* GetModel() const;
};
VCLASS_EXTERN(DisplaySEL);
