#pragma once

#include "Tarquil/views/DisplayFeature.h"

class Line;
class QPen;

// Display of a line between the displays of its two marks: dots of its colour over a
// black line. Members 0 and 1 are the displays of the line's points 0 and 1.
class DisplayLine : public DisplayFeature {
  VCLASS_DECLARE(DisplayLine);

 public:
  DisplayLine() = default;
  explicit DisplayLine(Line* line);
  ~DisplayLine() override;

  bool isEqual(const VObject* other) const override;  // same class and model
  // Hit within 8 pixels across the segment, not beyond its ends, inside the extent.
  Feature* HitTest(const Point2DDouble& point) const override;
  // The end points' box widened by 6.
  void GetExtent(VRectangle& extent) const override;
  void Draw(QPainter& port) override;

  // The outline pen (black, solid) first, then the pen (set to dotted); leaves the
  // pen selected.
  void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen);
  // The window positions of members 0 and 1; a missing member is a fatal assertion.
  void GetEndPoints(Point2DDouble& first, Point2DDouble& second) const;
  int IsKindOne() const;
  Line* GetModel() const;
};
VCLASS_EXTERN(DisplayLine);

// The segment test shared by line and cylinder displays, in single precision: the
// point lies within 8 pixels across the segment a-b and not beyond its ends; a segment
// shorter than 1 pixel is never near.
int IsNearSegment(const Point2DDouble& a, const Point2DDouble& b, const Point2DDouble& point);
