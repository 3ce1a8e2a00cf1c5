/*
 * Supplies the symbol step of a marked point's drawing, passing the shared epipolar table and mask
 * with the centre (3, 3).
 */
#include "Tarquil/views/DisplayEpipolarMark.h"

#include "Tarquil/views/DisplayBitmaps.h"

VCLASS_DEFINE(DisplayEpipolarMark, DisplayMarkedPoint)

DisplayEpipolarMark::~DisplayEpipolarMark() = default;

void DisplayEpipolarMark::DrawMarkSymbol(QPainter& port, const QColor& colour) const {
  DrawSymbol(port, colour, displayBitmaps.epipolarSymbols.get(), displayBitmaps.epipolarMask.get(), 3, 3);
}
