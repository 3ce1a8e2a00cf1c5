/*
 * Draws and hit-tests a surface element as the triangle spanned by the display positions of its
 * three marks. BuildTriangle reads those positions afresh on each call, so the fill and the extent
 * follow marks that have moved. Draw picks the raster mode and FillWithBrush paints in it, once or
 * twice; HitTest screens with GetExtent, then compares the point's side of each edge.
 */
#include "Tarquil/views/DisplaySEL.h"

#include <algorithm>

#include <QPainter>

#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/views/DisplayPoint.h"
#include "Tarquil/views/DotDotBrush.h"

VCLASS_DEFINE(DisplaySEL, DisplayFeature)

namespace {

// The turn of the edge a-b seen from p: +1 one way, -1 the other; on the edge's line,
// -1 between the ends, else +1 when a is nearer, else 0.
int Orientation(const QPointF& p, const QPointF& start, const QPointF& end) {
  const double ax = start.x() - p.x(), ay = start.y() - p.y();
  const double bx = end.x() - p.x(), by = end.y() - p.y();
  if (ax * by > ay * bx) return 1;
  if (ax * by < ay * bx) return -1;
  // The point is on the edge's line here. Opposite signs in x or in y put it between the ends:
  // offsets (-2, 0) and (8, 0) multiply to -16, which gives -1.
  if (ax * bx < 0 || ay * by < 0) return -1;
  return ax * ax + ay * ay < bx * bx + by * by ? 1 : 0;
}

}  // namespace

DisplaySEL::DisplaySEL(SurfaceElement* element) : DisplayFeature(element) {}

DisplaySEL::~DisplaySEL() = default;

bool DisplaySEL::isEqual(const VObject* other) const {
  return other && other->getClass() == getClass() && static_cast<const DisplaySEL*>(other)->model == model;
}

SurfaceElement* DisplaySEL::GetModel() const { return static_cast<SurfaceElement*>(model); }

QPolygon DisplaySEL::BuildTriangle() const {
  QPolygon triangle;
  // A missing member is skipped, so the polygon can have fewer than three corners.
  for (int i = 0; i < 3; ++i)
    if (const DisplayPoint* member = GetMember(i))
      triangle << QPoint(RoundToPixel(member->GetPosition().x()), RoundToPixel(member->GetPosition().y()));
  return triangle;
}

void DisplaySEL::GetExtent(VRectangle& extent) const {
  const QPolygon triangle = BuildTriangle();
  if (triangle.isEmpty()) return;
  const QRect box = triangle.boundingRect();
  extent.set(VRectangle::Corners, box.left() - 6, box.top() - 6, box.right() + 6, box.bottom() + 6);
}

Feature* DisplaySEL::HitTest(const Point2DDouble& point) const {
  QPointF vertices[3];
  for (int i = 0; i < 3; ++i) {
    const DisplayPoint* member = GetMember(i);
    if (!member) return nullptr;
    vertices[i] = QPointF(member->GetPosition().x(), member->GetPosition().y());
  }
  VRectangle extent;
  GetExtent(extent);
  if (!extent.contains(static_cast<int>(point.x()), static_cast<int>(point.y()))) return nullptr;
  const QPointF p(point.x(), point.y());
  bool negative = false, other = false;
  // Inside, the three turns agree whichever way the corners run. For (0, 0), (10, 0), (0, 10) and
  // the point (2, 2) each turn is +1, so only "other" is set and the model is returned.
  for (int i = 0; i < 3; ++i) {
    const int turn = Orientation(p, vertices[i], vertices[(i + 1) % 3]);
    (turn == -1 ? negative : other) = true;
  }
  return negative && other ? nullptr : model;
}

void DisplaySEL::FillWithBrush(QPainter& port, const QBrush& brush) {
  if (!shown) return;
  const QPolygon triangle = BuildTriangle();
  port.save();
  port.setBackgroundMode(Qt::TransparentMode);
  port.setPen(Qt::NoPen);
  port.setBrush(brush);
  port.drawPolygon(triangle, Qt::OddEvenFill);
  port.restore();
  needsRedraw = 0;
}

void DisplaySEL::Draw(QPainter& port) {
  const QColor colour = GetColour();
  const DotDotBrush colourBrush(-1, colour);
  const QPainter::CompositionMode mode = port.compositionMode();
  if (colour != QColor(Qt::white)) {
    // Both brushes read the same opacity setting, so their dots coincide. Red (255, 0, 0) ORed
    // straight onto (10, 20, 30) would give (255, 20, 30); clearing the dot first leaves plain
    // red.
    const DotDotBrush white(-1, Qt::white);
    port.setCompositionMode(QPainter::RasterOp_NotSourceAndDestination);
    FillWithBrush(port, white.GetBrush());
  }
  port.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  FillWithBrush(port, colourBrush.GetBrush());
  port.setCompositionMode(mode);
}
