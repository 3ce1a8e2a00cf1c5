/*
 * Draws one mark in a photograph window as a symbol, an optional text label and an optional
 * residual vector to the projection of its object point. Draw chooses the colour from the state
 * bits and hands its pens to DrawWith, which runs the three steps in turn. Drawing also stores the
 * label and residual boxes, which GetExtent and HitTest read later, so what they answer depends on
 * what was last drawn. The setters here only store values and never paint, so the caller must
 * arrange the repaint.
 */
#include "Tarquil/views/DisplayMarkedPoint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/views/DisplayBitmaps.h"

VCLASS_DEFINE(DisplayMarkedPoint, DisplayPoint)

DisplayMarkedPoint::DisplayMarkedPoint() { InitialiseMarkedPoint(); }

DisplayMarkedPoint::DisplayMarkedPoint(MarkedPoint* mark) : DisplayPoint(mark) { InitialiseMarkedPoint(); }

DisplayMarkedPoint::~DisplayMarkedPoint() = default;

// Both boxes start invalid, so no label can be hit before the first drawing. The two colours are
// looked up here, at construction, not at each draw.
void DisplayMarkedPoint::InitialiseMarkedPoint() {
  residualBox = VRectangle();
  labelBox = VRectangle();
  referenceColour = DisplayColourSetting(kSettingReferenceColor);
  scaleColour = DisplayColourSetting(kSettingScaleColor);
  showIds = 0;
  showTags = 0;
  showResidual = 0;
  residualFactor = 1;
  residualBoxValid = 0;
  labelBoxValid = 0;
  Initialise();
}

// The cast is unchecked, so the model must be a MarkedPoint or null.
MarkedPoint* DisplayMarkedPoint::GetModel() const { return static_cast<MarkedPoint*>(model); }

int DisplayMarkedPoint::IsFor(const MarkedPoint* mark) const { return model == mark; }

// A null argument matches a mark that has no object point.
int DisplayMarkedPoint::IsForObjectPoint(const ObjectPoint* point) const {
  const MarkedPoint* mark = GetModel();
  return mark && mark->GetObjectPoint() == point;
}

void DisplayMarkedPoint::SetResidualDisplay(int show, int factor) {
  showResidual = show ? 1 : 0;
  residualFactor = factor;
}

// Discards the boxes of the last drawing. A caller that has to repaint the old label or vector
// must take GetExtent before this call.
void DisplayMarkedPoint::RefreshFromModel() {
  DisplayPoint::RefreshFromModel();
  labelBoxValid = 0;
  residualBoxValid = 0;
}

void DisplayMarkedPoint::SetShowTags(int flag) { showTags = flag ? 1 : 0; }

void DisplayMarkedPoint::SetShowIds(int flag) { showIds = flag ? 1 : 0; }

// The label hangs off the mark's pixel position, so its old box must not be hit after a move.
void DisplayMarkedPoint::SetPosition(const Point2DDouble& point) {
  DisplayPoint::SetPosition(point);
  labelBoxValid = 0;
}

int DisplayMarkedPoint::IsControl() const {
  const MarkedPoint* mark = GetModel();
  const ObjectPoint* point = mark ? mark->GetObjectPoint() : nullptr;
  return point && point->IsControl() ? 1 : 0;
}

// The symbol is tried first, then the label box as last drawn, with the pointer cut to whole
// pixels.
PhotoPoint* DisplayMarkedPoint::HitTest(const Point2DDouble& point) const {
  if (PhotoPoint* hit = DisplayPoint::HitTest(point)) return hit;
  if ((showIds || showTags) && labelBoxValid &&
      labelBox.contains(static_cast<int>(point.x()), static_cast<int>(point.y())))
    return model;
  return nullptr;
}

VRectangle DisplayMarkedPoint::GetExtent(const QFont& font) const {
  VRectangle extent = DisplayPoint::GetExtent(font);
  if (showIds || showTags || IsControl()) {
    // Unites the label as last drawn with the label as it would be now, so that one repaint both
    // erases the old text and shows the new.
    if (labelBoxValid) extent = extent.unionWith(labelBox);
    VRectangle next;
    BuildPointLabel(next, font);
    extent = extent.unionWith(next);
  }
  if (showResidual && residualBoxValid) extent = extent.unionWith(residualBox);
  return extent;
}

// The order sets the priority: a selected reference mark keeps the reference colour.
QColor DisplayMarkedPoint::GetColour() const {
  if (state & kDisplayReference) return referenceColour;
  if (state & kDisplayScalePoint) return scaleColour;
  if (state & kDisplaySelected) return selectionColour;
  return normalColour;
}

// With id 12 and control name A, a tagged mark reads " T 12:A" when ids are shown and " T " when
// they are not; untagged it reads "12:A". The object point is required, even when the text turns
// out empty.
VString DisplayMarkedPoint::BuildPointLabel(VRectangle& box, const QFont& font) const {
  const MarkedPoint* mark = GetModel();
  const ObjectPoint* point = mark ? mark->GetObjectPoint() : nullptr;
  if (!point) ReportAssertion("op", "Dsplymkp", __LINE__);
  const GeomPoint* control = IsControl() ? point->GetControlPoint() : nullptr;
  const bool tagged = showTags && point->GetUserTag() != 0;
  const long id = point->GetId();
  char text[200] = "";
  if (tagged) {
    if (showIds && control)
      std::snprintf(text, sizeof text, " T %ld:%s", id, control->GetName().c_str());
    else if (showIds)
      std::snprintf(text, sizeof text, " T %ld", id);
    else
      std::snprintf(text, sizeof text, " T ");
  } else if (showIds) {
    if (control)
      std::snprintf(text, sizeof text, "%ld:%s", id, control->GetName().c_str());
    else
      std::snprintf(text, sizeof text, "%ld", id);
  } else if (IsControl()) {
    // A control mark always shows its number: the user marks them by number.
    std::snprintf(text, sizeof text, "%ld", id);
  }
  if (text[0] == '\0') {
    // Empty text still gives a box, of zero size, at the label's corner.
    box = VRectangle(VRectangle::CornerDim, pixelX + 2, pixelY + 2, 0, 0);
  } else {
    const QFontMetrics metrics(font);
    const QString label = QString::fromUtf8(text);
    box = VRectangle(VRectangle::CornerDim, pixelX + 2, pixelY + 2, metrics.horizontalAdvance(label),
                     metrics.height());
  }
  return VString(text);
}

void DisplayMarkedPoint::DrawMarkSymbol(QPainter& port, const QColor& colour) const {
  if (IsControl())
    DrawSymbol(port, colour, displayBitmaps.controlSymbols.get(), displayBitmaps.controlMask.get(), 4, 4);
  else
    DrawSymbol(port, colour, displayBitmaps.pointSymbols.get(), displayBitmaps.pointMask.get(), 4, 4);
}

void DisplayMarkedPoint::DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen, const QBrush& brush) {
  // A hidden mark returns before needsRedraw is cleared, so its redraw request stays pending.
  if (!shown) return;
  DrawMarkSymbol(port, pen.color());
  DrawLabel(port, brush);
  if (showResidual) DrawResidualVector(port, pen, outlinePen);
  needsRedraw = 0;
}

void DisplayMarkedPoint::Draw(QPainter& port) {
  const QColor colour = GetColour();
  const QPen pen(colour, 1, Qt::SolidLine);
  const QPen outline(Qt::black, 1, Qt::DotLine);
  port.setBackgroundMode(Qt::OpaqueMode);
  DrawWith(port, pen, outline, QBrush(colour));
}

void DisplayMarkedPoint::DrawLabel(QPainter& port, const QBrush& brush) {
  // Measures with the painter's font, so GetExtent must be given the same font for its area to
  // match.
  const VString text = BuildPointLabel(labelBox, port.font());
  labelBoxValid = 1;
  if (text.length() == 0) return;
  const QRect box(labelBox.left(), labelBox.top(), labelBox.width(), labelBox.height());
  port.save();
  port.fillRect(box, brush.color());
  port.setPen(Qt::black);
  port.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(text.c_str()));
  port.restore();
}

void DisplayMarkedPoint::DrawResidualVector(QPainter& port, const QPen& pen, const QPen& outlinePen) {
  MarkedPoint* mark = GetModel();
  if (!mark) ReportAssertion("mp", "Dsplymkp", __LINE__);
  ObjectPoint* point = mark->GetObjectPoint();
  if (!point) ReportAssertion("op", "Dsplymkp", __LINE__);
  Point2DDouble projected;
  if (!point->ProjectToPhotograph(mark->GetPhotograph(), projected)) return;
  // Brings the projection into the same coordinates as position, since the two are subtracted
  // below.
  const Point2DDouble p = FilterPosition(Point2DRandom(RandomVariable(projected.x()), RandomVariable(projected.y())));
  const double mx = position.x(), my = position.y();
  double ex = p.x(), ey = p.y();
  // Stretches the vector away from the mark: with the mark at x 100, the projection at 103 and
  // factor 10, it ends at 130. A factor of 1 or less leaves the true length.
  if (residualFactor > 1) {
    ex = mx + residualFactor * (p.x() - mx);
    ey = my + residualFactor * (p.y() - my);
  }
  const int length = static_cast<int>(std::hypot(ex - mx, ey - my));
  // The length is truncated first, so a vector of 1.9 pixels is not drawn.
  if (length <= 1) return;
  const int x0 = static_cast<int>(mx), y0 = static_cast<int>(my);
  const int x1 = static_cast<int>(ex), y1 = static_cast<int>(ey);
  port.save();
  QPen border(outlinePen);
  // Three pixels wide under the one-pixel pen, this leaves an edge on both sides; the dotted style
  // set in Draw is replaced here.
  border.setWidth(3);
  border.setStyle(Qt::SolidLine);
  port.setPen(border);
  port.drawLine(x0, y0, x1, y1);
  port.setPen(pen);
  port.drawLine(x0, y0, x1, y1);
  port.restore();
  // The vector and its 3-pixel border, one pixel beyond each end.
  residualBox = VRectangle(VRectangle::Corners, std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 2,
                           std::max(y0, y1) + 2);
  residualBoxValid = 1;
}
