/*
 * Draws a fiducial mark and measures the area it takes. Draw picks pens in the display's colour
 * and hands them to DrawWith, which a caller with its own pens can use directly. DrawWith lays
 * down cross, symbol and name box in that order, and GetExtent has to cover the same cross and
 * box, so both take the box from LabelBox. The font given to GetExtent must match the painter's,
 * or the measured area will not fit the name.
 */
#include "Tarquil/views/DisplayFiducial.h"

#include <QFontMetrics>
#include <QPainter>

#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/views/DisplayBitmaps.h"

VCLASS_DEFINE(DisplayFiducial, DisplayPoint)

namespace {

// A colour that stands out against the black halo.
QColor Bright(const QColor& colour) { return colour.lightness() >= 128 ? colour : QColor(Qt::yellow); }

}  // namespace

DisplayFiducial::DisplayFiducial(FiducialPoint* mark) : DisplayPoint(mark) { Initialise(); }

DisplayFiducial::~DisplayFiducial() = default;

VString DisplayFiducial::GetLabel() const {
  auto* mark = dynamic_cast<FiducialPoint*>(GetModel());
  Fiducial* fiducial = mark ? mark->GetFiducial() : nullptr;
  return fiducial ? fiducial->GetName() : VString();
}

VRectangle DisplayFiducial::LabelBox(const QFont& font) const {
  const VString label = GetLabel();
  if (label.length() == 0) return VRectangle();
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QString::fromUtf8(label.c_str())) + 4;
  // With the mark at pixel (100, 50) the box starts at (107, 57): half an arm is 5, plus 2.
  const int left = pixelX + kArm / 2 + 2, top = pixelY + kArm / 2 + 2;
  return VRectangle(VRectangle::Corners, left, top, left + width, top + metrics.height());
}

VRectangle DisplayFiducial::GetExtent(const QFont& font) const {
  // One pixel more than the arms leaves room for the 3-pixel halo, and right and bottom are
  // exclusive: at pixelX 100 the cross covers 89 to 111.
  VRectangle cross(VRectangle::Corners, pixelX - kArm - 1, pixelY - kArm - 1, pixelX + kArm + 2, pixelY + kArm + 2);
  const VRectangle label = LabelBox(font);
  return label.isEmpty() ? cross : cross.unionWith(label);
}

void DisplayFiducial::DrawWith(QPainter& port, const QPen& pen, const QPen&, const QBrush&) {
  if (!shown) return;
  const QColor bright = Bright(pen.color());
  port.save();
  port.setRenderHint(QPainter::Antialiasing, false);
  // The arms leave the symbol's middle free, so the film under the mark stays visible.
  const QLine arms[] = {{pixelX - kArm, pixelY, pixelX - 5, pixelY}, {pixelX + 5, pixelY, pixelX + kArm, pixelY},
                        {pixelX, pixelY - kArm, pixelX, pixelY - 5}, {pixelX, pixelY + 5, pixelX, pixelY + kArm}};
  port.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap));
  port.drawLines(arms, 4);
  port.setPen(QPen(bright, 1, Qt::SolidLine, Qt::FlatCap));
  port.drawLines(arms, 4);
  port.restore();
  DrawSymbol(port, pen.color(), displayBitmaps.fiducialSymbols.get(), displayBitmaps.fiducialMask.get(), 4, 4);
  const VRectangle box = LabelBox(port.font());
  if (!box.isEmpty()) {
    const QRect rect(box.left(), box.top(), box.width(), box.height());
    port.save();
    port.fillRect(rect, bright);
    port.setPen(Qt::black);
    // A 1-pixel outline of the full rectangle would paint one pixel beyond its right and bottom
    // edges, outside LabelBox.
    port.drawRect(rect.adjusted(0, 0, -1, -1));
    port.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(GetLabel().c_str()));
    port.restore();
  }
  needsRedraw = 0;
}

void DisplayFiducial::Draw(QPainter& port) {
  const QColor colour = GetColour();
  port.setBackgroundMode(Qt::OpaqueMode);
  DrawWith(port, QPen(colour, 1, Qt::SolidLine), QPen(Qt::black, 1, Qt::DotLine), QBrush(colour));
}
