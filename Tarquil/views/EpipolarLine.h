#pragma once

// The epipolar line over an image view, with an optional perpendicular tick 24 pixels
// long centred on the tick point, drawn solid in white with the exclusive-or raster
// operation. Positions are window pixels. The graphic view paints it while its show
// flag is set; changing the line asks its window to repaint.

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/views/XorOverlay.h"
#include "platform/classlib/VObject.h"

class ImageView;

class EpipolarLine : public VObject, public XorOverlay {
  VCLASS_DECLARE(EpipolarLine);

 public:
  EpipolarLine();
  // tick may be null: no tick.
  EpipolarLine(ImageView* window, const Point2DDouble& start, const Point2DDouble& end,
               const Point2DDouble* tick);

  void Set(const Point2DDouble& start, const Point2DDouble& end, const Point2DDouble* tick);
  void SetWindow(ImageView* newWindow) { window = newWindow; }
  // Asks the window to repaint (the line is drawn during the paint).
  void Draw();
  void Draw(QPainter& painter) const override;

  const Point2DDouble& GetStart() const { return startPoint; }
  const Point2DDouble& GetEnd() const { return endPoint; }
  int HasTick() const { return hasTick; }

 private:
  Point2DDouble endPoint;
  Point2DDouble startPoint;
  Point2DDouble tickPoint;
  int hasTick = 0;
  ImageView* window = nullptr;
};

VCLASS_EXTERN(EpipolarLine);
