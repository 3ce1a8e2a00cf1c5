/*
 * Draws a surface mark as one symbol in the pen's colour, ignoring the outline pen and the brush;
 * the offsets of 4 centre the 8 x 8 bitmap on the mark's rounded position.
 */
#include "Tarquil/views/DisplaySurfaceMark.h"

#include <QPen>

#include "Tarquil/views/DisplayBitmaps.h"

VCLASS_DEFINE(DisplaySurfaceMark, DisplayMarkedPoint)

DisplaySurfaceMark::~DisplaySurfaceMark() = default;

void DisplaySurfaceMark::DrawMarkSymbol(QPainter& port, const QColor& colour) const {
  DrawSymbol(port, colour, displayBitmaps.surfaceSymbols.get(), displayBitmaps.surfaceMask.get(), 4, 4);
}

void DisplaySurfaceMark::DrawWith(QPainter& port, const QPen& pen, const QPen&, const QBrush&) {
  if (!shown) return;
  DrawMarkSymbol(port, pen.color());
  needsRedraw = 0;
}
