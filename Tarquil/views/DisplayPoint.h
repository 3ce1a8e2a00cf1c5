#pragma once

#include <unordered_map>

#include <QColor>
#include <QImage>

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/views/SelectableObject.h"
#include "platform/classlib/VRectangle.h"

class PhotoPoint;
class Point2DRandom;
class QBrush;
class QFont;
class QPainter;
class QPen;
class QRegion;

// Colour value (QColor::rgb) -> the 8 x 8 symbol drawn in that colour.
using ColourVariants = std::unordered_map<QRgb, QImage>;

// Base of the display of one mark (marked point, fiducial mark, cylinder point) over a
// photograph: its window position, rounding, state bits, hit box, extent, symbol blit
// and the rubber band while the mark is dragged.
//
// The owner sets the position callback, then calls RefreshFromModel; the display never
// reads its model on its own.
class DisplayPoint : public SelectableObject {
  VCLASS_DECLARE(DisplayPoint);

 public:
  DisplayPoint();
  explicit DisplayPoint(PhotoPoint* point);
  ~DisplayPoint() override;
  DisplayPoint(const DisplayPoint&) = delete;
  DisplayPoint& operator=(const DisplayPoint&) = delete;

  int IsSelected() const override;
  // Hook run last by the constructors of the point displays; empty.
  virtual void Initialise() {}
  // Hook run after every change of the position; empty.
  virtual void PositionChanged() {}
  virtual void SetResidualDisplay(int show, int factor);
  // The model's image position through the position callback becomes the position.
  virtual void RefreshFromModel();
  virtual void SetShowTags(int flag);
  virtual void SetShowIds(int flag);
  virtual void SetPosition(const Point2DDouble& point);
  // The model when the window point lies less than 6 pixels from the position in x
  // and in y, else null.
  virtual PhotoPoint* HitTest(const Point2DDouble& point) const;
  // The 8 x 8 square centred on the rounded position; the font measures labels.
  virtual VRectangle GetExtent(const QFont& font) const;
  // Selection colour when selected, else the normal colour.
  virtual QColor GetColour() const;
  // Draws with the caller's pens and brush (the full redraw shares one set per colour);
  // the symbol takes the pen's colour. Nothing here.
  virtual void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen, const QBrush& brush);
  // Draws with pens of its own. Nothing here.
  virtual void Draw(QPainter& port);

  void SetPositionCallback(PositionCallback callback) { positionCallback = std::move(callback); }
  // The values of the point (variances dropped) through the position callback.
  Point2DDouble FilterPosition(const Point2DRandom& point) const;
  Point2DDouble GetPosition() const { return position; }
  int GetPixelX() const { return pixelX; }
  int GetPixelY() const { return pixelY; }
  PhotoPoint* GetModel() const { return model; }
  int IsFor(const PhotoPoint* point) const { return model == point; }

  void SetStateBits(int bits);    // needsRedraw := 1 always
  void ClearStateBits(int bits);  // needsRedraw := 1 when any of the bits was set
  void ToggleSelected();
  int TestState(int bits) const { return state & bits; }
  int GetState() const { return state; }
  void SetShown(int flag) { shown = flag; }
  int IsShown() const { return shown; }
  int NeedsRedraw() const { return needsRedraw; }
  // 1 when the region holds the position truncated toward zero.
  int IsInsideRegion(const QRegion& region) const;
  void RedrawIfNeeded(QPainter& port);

  // Rubber band from the mark to the pointer while it is dragged. Each line is drawn
  // with the exclusive-or raster operation in white, so drawing it twice removes it.
  // With a null port nothing is drawn (the window repaints GetDragLineArea instead).
  void StartDrag();
  void DragTo(const Point2DDouble& point, QPainter* port);
  void EndDrag(QPainter* port);
  void EraseDragLine(QPainter& port) const;
  int IsDragging() const { return dragging; }
  Point2DDouble GetDragEnd() const { return dragEnd; }
  // The window area the current rubber band covers (empty when not dragging).
  VRectangle GetDragLineArea() const;

  // Blits one 8 x 8 symbol with its corner at (pixelX - offsetX, pixelY - offsetY):
  // the mask ANDed into the window, then the symbol of that colour ORed in. A colour
  // missing from the table is a fatal assertion.
  void DrawSymbol(QPainter& port, const QColor& colour, const ColourVariants* symbols, const QImage* mask,
                  int offsetX, int offsetY) const;

 protected:
  void RoundPosition();

  int pixelY = 0;
  int pixelX = 0;
  int dragging = 0;
  Point2DDouble dragEnd;
  PositionCallback positionCallback;
  QColor normalColour;
  QColor selectionColour;
  PhotoPoint* model = nullptr;
  Point2DDouble position;
  int shown = 1;
  int needsRedraw = 1;
  int state = kDisplayConstructed;

 private:
  void InitialiseDisplay();
};
VCLASS_EXTERN(DisplayPoint);
