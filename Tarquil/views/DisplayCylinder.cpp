/*
 * Draws and hit-tests a cylinder mark through its member points. SyncMembers adds members in the
 * order of the mark's points, and the side lines rely on that order: side 0 joins members 0 and 1,
 * side 1 joins members 2 and 3. Draw chooses the pens, then DrawWith paints the member symbols,
 * both sides and the axis between the sides' midpoints. A mark with fewer points is drawn as far
 * as it goes, without the incomplete side and the axis.
 */
#include "Tarquil/views/DisplayCylinder.h"

#include <algorithm>

#include <QPainter>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/views/DisplayCylinderPoint.h"
#include "Tarquil/views/DisplayLine.h"
#include "Tarquil/views/DisplayList.h"

VCLASS_DEFINE(DisplayCylinder, DisplayFeature)

DisplayCylinder::DisplayCylinder() { referenceColour = DisplayColourSetting(kSettingReferenceColor); }

DisplayCylinder::DisplayCylinder(Cylinder* cylinder) : DisplayFeature(cylinder) {
  referenceColour = DisplayColourSetting(kSettingReferenceColor);
}

DisplayCylinder::~DisplayCylinder() = default;

bool DisplayCylinder::isEqual(const VObject* other) const {
  // The class is compared first because the cast is valid only for the same class. Models are
  // compared by address.
  return other && other->getClass() == getClass() && static_cast<const DisplayCylinder*>(other)->model == model;
}

Cylinder* DisplayCylinder::GetModel() const { return static_cast<Cylinder*>(model); }

QColor DisplayCylinder::GetColour() const {
  if (state & kDisplayReference) return referenceColour;
  if (state & kDisplaySelected) return selectionColour;
  return normalColour;
}

void DisplayCylinder::GetExtent(VRectangle& extent) const {
  const int n = memberPoints.count();
  // Without members the caller's rectangle is left as it came.
  if (n == 0) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  for (int i = 0; i < n; ++i) {
    const Point2DDouble p = GetMember(i)->GetPosition();
    const int x = static_cast<int>(p.x()), y = static_cast<int>(p.y());
    if (i == 0 || x < left) left = x;
    if (i == 0 || x > right) right = x;
    if (i == 0 || y < top) top = y;
    if (i == 0 || y > bottom) bottom = y;
  }
  // Members at (10, 20) and (50, 30) give left 4, top 14, right 56 and bottom 36.
  extent.set(VRectangle::Corners, left - 6, top - 6, right + 6, bottom + 6);
}

int DisplayCylinder::NearSideLine(const Point2DDouble& point, int side) const {
  // GetMember returns null past the end of the list, so a side with only one point placed counts
  // as not near.
  const DisplayPoint* a = GetMember(2 * side);
  const DisplayPoint* b = GetMember(2 * side + 1);
  if (!a || !b) return 0;
  return IsNearSegment(a->GetPosition(), b->GetPosition(), point);
}

Feature* DisplayCylinder::HitTest(const Point2DDouble& point) const {
  VRectangle extent;
  GetExtent(extent);
  // The box test spares the segment tests for distant points. Without members the box means
  // nothing, but NearSideLine then returns 0 for both sides, so there is still no hit.
  if (!extent.contains(static_cast<int>(point.x()), static_cast<int>(point.y()))) return nullptr;
  return NearSideLine(point, 0) || NearSideLine(point, 1) ? model : nullptr;
}

void DisplayCylinder::DrawDoubleLine(const Point2DDouble* a, const Point2DDouble* b, QPainter& port, const QPen& pen,
                                     const QPen& outlinePen) {
  if (!a || !b) return;
  const QPoint from(RoundToPixel(a->x()), RoundToPixel(a->y()));
  const QPoint to(RoundToPixel(b->x()), RoundToPixel(b->y()));
  // The outline goes first so that the pen's line lies on top. With the pens from Draw, the solid
  // black shows through the gaps between the coloured dashes; in the other order it would cover
  // them.
  port.setPen(outlinePen);
  port.drawLine(from, to);
  port.setPen(pen);
  port.drawLine(from, to);
}

std::unique_ptr<Point2DDouble> DisplayCylinder::DrawSideLine(QPainter& port, const QPen& pen, const QPen& outlinePen,
                                                             int side) {
  const DisplayPoint* a = GetMember(2 * side);
  const DisplayPoint* b = GetMember(2 * side + 1);
  if (!a || !b) return nullptr;
  const Point2DDouble pa = a->GetPosition(), pb = b->GetPosition();
  DrawDoubleLine(&pa, &pb, port, pen, outlinePen);
  // The midpoint comes from the unrounded positions, so the axis is rounded only once, when it is
  // drawn.
  return std::make_unique<Point2DDouble>((pa.x() + pb.x()) / 2, (pa.y() + pb.y()) / 2);
}

void DisplayCylinder::DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen) {
  // A hidden display returns before needsRedraw is cleared, so a pending redraw stays pending.
  if (!shown) return;
  for (int i = 0; i < memberPoints.count(); ++i)
    if (auto* member = dynamic_cast<DisplayCylinderPoint*>(GetMember(i))) member->DrawAsMember(port, pen, outlinePen);
  const std::unique_ptr<Point2DDouble> mid0 = DrawSideLine(port, pen, outlinePen, 0);
  const std::unique_ptr<Point2DDouble> mid1 = DrawSideLine(port, pen, outlinePen, 1);
  if (mid0 && mid1) DrawDoubleLine(mid0.get(), mid1.get(), port, pen, outlinePen);
  needsRedraw = 0;
}

void DisplayCylinder::Draw(QPainter& port) {
  port.save();
  DrawWith(port, QPen(GetColour(), 1, Qt::DashLine), QPen(Qt::black, 1, Qt::SolidLine));
  port.restore();
}

void DisplayCylinder::SyncMembers(CylinderMark* mark, DisplayList* list) {
  if (!mark || !list) ReportAssertion("cm && dl", "Dispcylr", __LINE__);
  CylinderPoint** points = mark->GetPoints();
  // The points end at the first null slot: a mark with three points is checked or filled for
  // members 0 to 2.
  for (int k = 0; k < 4 && points[k]; ++k) {
    // An existing member must show the point in the same slot. Slots are visited in ascending
    // order and AddMember appends, so a new display lands at index k. Members are never removed or
    // reordered here.
    if (DisplayPoint* member = GetMember(k)) {
      if (!member->IsFor(points[k])) ReportAssertion("dcp->Contains( pp )", "Dispcylr", __LINE__);
    } else {
      AddMember(list->MakeCylinderPointDisplay(points[k]));
    }
  }
}
