/*
 * Draws, measures and hit-tests a line from the current positions of its two member point
 * displays, which are fetched anew through GetEndPoints, so the line follows its marks without any
 * update here. HitTest rejects points outside the box from GetExtent and leaves the finer test to
 * IsNearSegment. Both members must be added before the line is drawn, measured or hit-tested.
 */
#include "Tarquil/views/DisplayLine.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/views/DisplayPoint.h"

VCLASS_DEFINE(DisplayLine, DisplayFeature)

int IsNearSegment(const Point2DDouble& a, const Point2DDouble& b, const Point2DDouble& point) {
  const float dx = static_cast<float>(b.x() - a.x());
  const float dy = static_cast<float>(b.y() - a.y());
  const float length = std::sqrt(dx * dx + dy * dy);
  // Keeps the division below away from zero when both ends coincide.
  if (length < 1.0f) return 0;
  const float ux = dx / length, uy = dy / length;
  const float qx = static_cast<float>(point.x() - a.x());
  const float qy = static_cast<float>(point.y() - a.y());
  const float along = qx * ux + qy * uy;
  if (along < 0.0f || along > length) return 0;
  // Signed distance from the line. For a (0, 0), b (10, 0) and point (4, 8), along is 4 and across
  // is 8, which is still near; (4, 9) is not.
  const float across = -qx * uy + qy * ux;
  return across >= -8.0f && across <= 8.0f;
}

DisplayLine::DisplayLine(Line* line) : DisplayFeature(line) {}

DisplayLine::~DisplayLine() = default;

bool DisplayLine::isEqual(const VObject* other) const {
  return other && other->getClass() == getClass() && static_cast<const DisplayLine*>(other)->model == model;
}

Line* DisplayLine::GetModel() const { return static_cast<Line*>(model); }

int DisplayLine::IsKindOne() const { return model && GetModel()->GetLineKind() == 1; }

void DisplayLine::GetEndPoints(Point2DDouble& first, Point2DDouble& second) const {
  const DisplayPoint* a = GetMember(0);
  const DisplayPoint* b = GetMember(1);
  if (!a || !b) ReportAssertion("dp", "Displyln", __LINE__);
  first = a->GetPosition();
  second = b->GetPosition();
}

void DisplayLine::GetExtent(VRectangle& extent) const {
  Point2DDouble a, b;
  GetEndPoints(a, b);
  // Ends (10, 50) and (110, 50) give the box 4, 44 to 116, 56.
  extent.set(VRectangle::Corners, static_cast<int>(std::min(a.x(), b.x()) - 6),
             static_cast<int>(std::min(a.y(), b.y()) - 6), static_cast<int>(std::max(a.x(), b.x()) + 6),
             static_cast<int>(std::max(a.y(), b.y()) + 6));
}

Feature* DisplayLine::HitTest(const Point2DDouble& point) const {
  VRectangle extent;
  GetExtent(extent);
  // For a horizontal line this box is the tighter limit: a point 7 pixels below it is refused
  // here, although IsNearSegment would accept it.
  if (!extent.contains(static_cast<int>(point.x()), static_cast<int>(point.y()))) return nullptr;
  Point2DDouble a, b;
  GetEndPoints(a, b);
  return IsNearSegment(a, b, point) ? model : nullptr;
}

void DisplayLine::DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen) {
  if (!shown) return;
  Point2DDouble a, b;
  GetEndPoints(a, b);
  const QPoint from(RoundToPixel(a.x()), RoundToPixel(a.y()));
  const QPoint to(RoundToPixel(b.x()), RoundToPixel(b.y()));
  QPen dotted(pen);
  // The style is forced here, so the solid outline drawn first shows in the gaps whatever pen the
  // caller passes.
  dotted.setStyle(Qt::DotLine);
  port.setPen(outlinePen);
  port.drawLine(from, to);
  port.setPen(dotted);
  port.drawLine(from, to);
  needsRedraw = 0;
}

void DisplayLine::Draw(QPainter& port) {
  port.save();
  DrawWith(port, QPen(GetColour(), 1, Qt::DotLine), QPen(Qt::black, 1, Qt::SolidLine));
  port.restore();
}
