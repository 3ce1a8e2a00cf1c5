#include "Tarquil/views/DisplayFiducial.h"

#include <QPainter>

#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/views/DisplayBitmaps.h"

VCLASS_DEFINE(DisplayFiducial, DisplayPoint)

DisplayFiducial::DisplayFiducial(FiducialPoint* mark) : DisplayPoint(mark) { Initialise(); }

DisplayFiducial::~DisplayFiducial() = default;

void DisplayFiducial::DrawWith(QPainter& port, const QPen& pen, const QPen&, const QBrush&) {
  if (!shown) return;
  DrawSymbol(port, pen.color(), displayBitmaps.fiducialSymbols.get(), displayBitmaps.fiducialMask.get(), 4, 4);
  needsRedraw = 0;
}

void DisplayFiducial::Draw(QPainter& port) {
  const QColor colour = GetColour();
  port.setBackgroundMode(Qt::OpaqueMode);
  DrawWith(port, QPen(colour, 1, Qt::SolidLine), QPen(Qt::black, 1, Qt::DotLine), QBrush(colour));
}
