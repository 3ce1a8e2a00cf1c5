#pragma once

// A stretching copy of a bitmap into a painter's device, through the application's
// palette (which a true-colour display does not need). Raster-operation codes of the
// class library map to Qt composition modes.

#include <QPainter>

#include "platform/classlib/VObject.h"

class Palette;
class QImage;

// The composition mode of a raster-operation code: 3 not (source and destination),
// 4 not source, 7 source xor destination, 9 source and destination, 10 not (source xor
// destination), 12 (not source) or destination, 15 source or destination, any other a
// plain copy.
QPainter::CompositionMode MapRasterOp(int code);

class ScaleBlt : public VObject {
  VCLASS_DECLARE(ScaleBlt);

 public:
  ScaleBlt() = default;
  // Neither is owned.
  ScaleBlt(const QImage* source, QPainter* destination, Palette* palette);
  static ScaleBlt* Create() { return new ScaleBlt; }

  // Copies the source rectangle onto the destination rectangle, stretched, without
  // smoothing. The last two arguments are not used. Nothing without a source or
  // destination.
  void stretch(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, int = 0, int = 0);

 private:
  const QImage* source = nullptr;
  QPainter* destination = nullptr;
  Palette* palette = nullptr;
};

VCLASS_EXTERN(ScaleBlt);
