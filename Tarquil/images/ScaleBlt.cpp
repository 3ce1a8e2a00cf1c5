/*
 * Draws part of an image, stretched, through a painter it does not own. An optional palette is
 * selected before the drawing and the previous one is put back after it.
 */
#include "Tarquil/images/ScaleBlt.h"

#include <QImage>

#include "Tarquil/images/Palette.h"

VCLASS_DEFINE(ScaleBlt, VObject)

QPainter::CompositionMode MapRasterOp(int code) {
  switch (code) {
    case 3: return QPainter::RasterOp_NotSourceOrNotDestination;
    case 4: return QPainter::RasterOp_NotSource;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 10: return QPainter::RasterOp_NotSourceXorDestination;
    case 12: return QPainter::RasterOp_NotSourceOrDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    default: return QPainter::CompositionMode_Source;
  }
}

ScaleBlt::ScaleBlt(const QImage* source, QPainter* destination, Palette* palette)
    : source(source), destination(destination), palette(palette) {}

void ScaleBlt::stretch(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, int, int) {
  if (!destination || !source || !destination->device()) return;
  const DisplayPalette* previous = nullptr;
  int realized = 0;
  if (palette) previous = palette->Select(realized, destination->device());
  // Saved so that the hint and composition mode set below do not reach the caller's later drawing.
  destination->save();
  destination->setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Code 13 has no case in MapRasterOp and takes the default, so source pixels replace those
  // underneath.
  destination->setCompositionMode(MapRasterOp(13));
  destination->drawImage(QRect(dx, dy, dw, dh), *source, QRect(sx, sy, sw, sh));
  destination->restore();
  if (palette) palette->Restore(destination->device(), previous);
}
