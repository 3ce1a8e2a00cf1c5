#pragma once

// The dotted rubber-band rectangle of a zoom-to-area or selection drag, drawn over an
// image view in white with the exclusive-or raster operation. The first corner stays
// where the drag began; the second follows the mouse.
//
//   BoxLasso lasso(view, pressPoint, pressPoint);   // shown from now on
//   lasso.MoveCorner(mousePoint);
//   VRectangle area = lasso.GetRect();             // ordered corners
//
// While it lives the lasso is one of its view's overlays, painted last in every paint.

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/views/XorOverlay.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VRectangle.h"

class ImageView;

class BoxLasso : public VObject, public XorOverlay {
  VCLASS_DECLARE(BoxLasso);

 public:
  BoxLasso();
  // The points are truncated to whole window pixels.
  BoxLasso(ImageView* window, const Point2DDouble& firstPoint, const Point2DDouble& secondPoint);
  ~BoxLasso() override;
  BoxLasso(const BoxLasso&) = delete;
  BoxLasso& operator=(const BoxLasso&) = delete;

  void MoveCorner(const Point2DDouble& point);
  // The outline in window pixels, the dots at every other pixel along it; drawing it
  // twice restores every pixel.
  void Draw(QPainter& painter) const override;
  // Corners in order (left <= right, top <= bottom), left-top-right-bottom.
  VRectangle GetRect() const;
  // The corners as given (first, then second).
  const VRectangle& GetCorners() const { return corners; }

 private:
  void RequestPaint() const;

  ImageView* window = nullptr;
  VRectangle corners;
};

VCLASS_EXTERN(BoxLasso);
