/*
 * Draws a cylinder point as the shared cylinder symbol, centred on its pixel (4, 4). Draw and the
 * owning cylinder's drawing both go through DrawAsMember, which takes only the colour from the
 * pen.
 */
#include "Tarquil/views/DisplayCylinderPoint.h"

#include <QPainter>

#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/views/DisplayBitmaps.h"

VCLASS_DEFINE(DisplayCylinderPoint, DisplayPoint)

DisplayCylinderPoint::DisplayCylinderPoint(CylinderPoint* point) : DisplayPoint(point) { Initialise(); }

DisplayCylinderPoint::~DisplayCylinderPoint() = default;

void DisplayCylinderPoint::Draw(QPainter& port) {
  DrawAsMember(port, QPen(GetColour(), 1, Qt::SolidLine), QPen(Qt::black, 1, Qt::SolidLine));
}

void DisplayCylinderPoint::DrawAsMember(QPainter& port, const QPen& pen, const QPen&) {
  if (!shown) return;
  // Both pointers are null until LoadSymbols has filled displayBitmaps.
  DrawSymbol(port, pen.color(), displayBitmaps.cylinderSymbols.get(), displayBitmaps.cylinderMask.get(), 4, 4);
  needsRedraw = 0;
}
