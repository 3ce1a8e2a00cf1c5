#pragma once

#include <memory>

#include <QColor>

#include "Tarquil/views/DisplayFeature.h"

class Cylinder;
class CylinderMark;
class DisplayList;
class QPen;

// Display of a cylinder mark: the two side lines (members 0-1 and 2-3, the mark's
// four point slots in order), the axis between their midpoints, and the member point
// symbols, all in the cylinder's colour.
class DisplayCylinder : public DisplayFeature {
  VCLASS_DECLARE(DisplayCylinder);

 public:
  DisplayCylinder();
  explicit DisplayCylinder(Cylinder* cylinder);
  ~DisplayCylinder() override;

  bool isEqual(const VObject* other) const override;  // same class and model
  // Reference when bit 8 is set, else selection when selected, else normal.
  QColor GetColour() const override;
  Feature* HitTest(const Point2DDouble& point) const override;
  // The members' box widened by 6.
  void GetExtent(VRectangle& extent) const override;
  void Draw(QPainter& port) override;

  void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen);
  // Checks the members against the mark's points; makes the displays of new points
  // through the list. Fatal assertions "cm && dl", "dcp->Contains( pp )".
  void SyncMembers(CylinderMark* mark, DisplayList* list);
  // 1 when the point is near side line 0 or 1 (both members present).
  int NearSideLine(const Point2DDouble& point, int side) const;
  // Draws the side line; its midpoint, or null when a member is missing.
  std::unique_ptr<Point2DDouble> DrawSideLine(QPainter& port, const QPen& pen, const QPen& outlinePen, int side);
  void DrawDoubleLine(const Point2DDouble* a, const Point2DDouble* b, QPainter& port, const QPen& pen,
                      const QPen& outlinePen);
  Cylinder* GetModel() const;

 protected:
  QColor referenceColour;
};
VCLASS_EXTERN(DisplayCylinder);
