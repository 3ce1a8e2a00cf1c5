/*
 * Keeps the window position, state bits and rubber-band line of one point drawn over a photograph,
 * and paints its symbol for subclasses. The position comes from the model, by way of a callback if
 * one is set, or is set directly; both ways round it to a pixel before calling PositionChanged.
 * Hit tests use the exact position, while the extent and the symbol use the rounded one. State
 * changes request a redraw, which RedrawIfNeeded passes on to the overridable Draw.
 */
#include "Tarquil/views/DisplayPoint.h"

#include <algorithm>
#include <cstdlib>

#include <QPainter>
#include <QRegion>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/PhotoPoint.h"
#include "Tarquil/numerics/Point2DRandom.h"

VCLASS_DEFINE(DisplayPoint, SelectableObject)

namespace {

// The pen of the rubber band: solid white, width 1, drawn exclusive-or.
void DrawXorLine(QPainter& port, const Point2DDouble& from, const Point2DDouble& to) {
  const QPoint a(static_cast<int>(from.x()), static_cast<int>(from.y()));
  const QPoint b(static_cast<int>(to.x()), static_cast<int>(to.y()));
  if (a == b) return;  // a zero-length line draws nothing
  port.save();
  port.setRenderHint(QPainter::Antialiasing, false);
  // Exclusive-or with white inverts the pixels, so drawing the same line twice restores the
  // picture. Antialiasing is off so that both passes touch the same pixels with full strength.
  port.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  port.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap));
  port.drawLine(a, b);
  port.restore();
}

}  // namespace

DisplayPoint::DisplayPoint() { InitialiseDisplay(); }

DisplayPoint::DisplayPoint(PhotoPoint* point) {
  // Must come before the assignment below, because it resets the model to null.
  InitialiseDisplay();
  model = point;
}

DisplayPoint::~DisplayPoint() = default;

void DisplayPoint::InitialiseDisplay() {
  model = nullptr;
  state = kDisplayConstructed;
  needsRedraw = 1;
  shown = 1;
  positionCallback = nullptr;
  dragging = 0;
  normalColour = DisplayColourSetting(kSettingNormalColor);
  selectionColour = DisplayColourSetting(kSettingSelectionColor);
}

int DisplayPoint::IsSelected() const { return (state & kDisplaySelected) != 0; }

void DisplayPoint::SetResidualDisplay(int, int) {}
void DisplayPoint::SetShowTags(int) {}
void DisplayPoint::SetShowIds(int) {}

void DisplayPoint::RoundPosition() {
  pixelX = RoundToPixel(position.x());
  pixelY = RoundToPixel(position.y());
}

void DisplayPoint::RefreshFromModel() {
  // Without a model the position stays as it was and PositionChanged is not called.
  if (!model) return;
  position = FilterPosition(model->GetPosition());
  RoundPosition();
  PositionChanged();
}

void DisplayPoint::SetPosition(const Point2DDouble& point) {
  position = point;
  RoundPosition();
  PositionChanged();
}

Point2DDouble DisplayPoint::FilterPosition(const Point2DRandom& point) const {
  Point2DDouble result(point.x().Value(), point.y().Value());
  if (positionCallback) positionCallback(result);
  return result;
}

PhotoPoint* DisplayPoint::HitTest(const Point2DDouble& point) const {
  if (std::abs(point.x() - position.x()) < 6.0 && std::abs(point.y() - position.y()) < 6.0) return model;
  return nullptr;
}

VRectangle DisplayPoint::GetExtent(const QFont&) const {
  return VRectangle(VRectangle::Corners, pixelX - 4, pixelY - 4, pixelX + 4, pixelY + 4);
}

QColor DisplayPoint::GetColour() const { return (state & kDisplaySelected) ? selectionColour : normalColour; }

void DisplayPoint::DrawWith(QPainter&, const QPen&, const QPen&, const QBrush&) {}

void DisplayPoint::Draw(QPainter&) {}

void DisplayPoint::SetStateBits(int bits) {
  state |= bits;
  needsRedraw = 1;
}

void DisplayPoint::ClearStateBits(int bits) {
  // Clearing bits that were not set changes nothing and requests no redraw, unlike SetStateBits,
  // which requests one regardless.
  if (state & bits) needsRedraw = 1;
  state &= ~bits;
}

void DisplayPoint::ToggleSelected() {
  state ^= kDisplaySelected;
  needsRedraw = 1;
}

int DisplayPoint::IsInsideRegion(const QRegion& region) const {
  return region.contains(QPoint(static_cast<int>(position.x()), static_cast<int>(position.y())));
}

void DisplayPoint::RedrawIfNeeded(QPainter& port) {
  if (needsRedraw) Draw(port);
}

void DisplayPoint::StartDrag() {
  // Starting with both ends equal gives a zero-length line, so the first DragTo has nothing to
  // erase.
  dragEnd = position;
  dragging = 1;
}

void DisplayPoint::DragTo(const Point2DDouble& point, QPainter* port) {
  if (port) {
    DrawXorLine(*port, position, dragEnd);  // erases the previous line
    DrawXorLine(*port, position, point);
  }
  // The next move or EndDrag erases the line up to this point, so it must match the line just
  // drawn.
  dragEnd = point;
}

void DisplayPoint::EraseDragLine(QPainter& port) const { DrawXorLine(port, position, dragEnd); }

void DisplayPoint::EndDrag(QPainter* port) {
  if (port) EraseDragLine(*port);
  dragging = 0;
}

VRectangle DisplayPoint::GetDragLineArea() const {
  if (!dragging) return VRectangle();
  const int x0 = static_cast<int>(position.x()), y0 = static_cast<int>(position.y());
  const int x1 = static_cast<int>(dragEnd.x()), y1 = static_cast<int>(dragEnd.y());
  // The right and bottom edges are exclusive: a line from x = 10 to 20 gives 9 to 22, one spare
  // pixel on each side.
  return VRectangle(VRectangle::Corners, std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 2,
                    std::max(y0, y1) + 2);
}

void DisplayPoint::DrawSymbol(QPainter& port, const QColor& colour, const ColourVariants* symbols, const QImage* mask,
                              int offsetX, int offsetY) const {
  const ColourVariants::const_iterator found =
      symbols ? symbols->find(colour.rgb()) : ColourVariants::const_iterator();
  // The null test comes first so that the default-made iterator is never compared with a real one.
  if (!symbols || found == symbols->end() || !mask) ReportAssertion("sym", "Dsplypnt", __LINE__);
  const QPoint corner(pixelX - offsetX, pixelY - offsetY);
  port.save();
  // Black mask pixels clear the photograph and white ones keep it. The OR below then puts the
  // symbol's colour into the cleared pixels; where the symbol is black, the result of the mask
  // stays.
  port.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  port.drawImage(corner, *mask);
  port.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  port.drawImage(corner, found->second);
  port.restore();
}
