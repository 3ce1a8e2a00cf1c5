#pragma once

#include <QColor>

#include "Tarquil/views/DisplayPoint.h"
#include "platform/classlib/VString.h"

class MarkedPoint;
class ObjectPoint;

// Display of an ordinary mark: the point symbol (the control symbol for a control
// point), a label with the point's id, tag and control name beside it, and on request
// the residual vector toward where the 3-D point projects.
class DisplayMarkedPoint : public DisplayPoint {
  VCLASS_DECLARE(DisplayMarkedPoint);

 public:
  DisplayMarkedPoint();
  explicit DisplayMarkedPoint(MarkedPoint* mark);
  ~DisplayMarkedPoint() override;

  void SetResidualDisplay(int show, int factor) override;
  void RefreshFromModel() override;  // then both boxes invalid
  void SetShowTags(int flag) override;
  void SetShowIds(int flag) override;
  void SetPosition(const Point2DDouble& point) override;
  // The 6-pixel box, else the label box when labels are shown and it is on screen.
  PhotoPoint* HitTest(const Point2DDouble& point) const override;
  // Symbol square, the label on screen and the label the next drawing writes, the
  // residual vector on screen.
  VRectangle GetExtent(const QFont& font) const override;
  // Reference, else scale, else selection, else normal colour.
  QColor GetColour() const override;
  void DrawWith(QPainter& port, const QPen& pen, const QPen& outlinePen, const QBrush& brush) override;
  void Draw(QPainter& port) override;

  // The object point's control flag (0 for epipolar and surface marks).
  virtual int IsControl() const;
  // Black label text on a box of the brush's colour, below and right of the symbol.
  virtual void DrawLabel(QPainter& port, const QBrush& brush);
  // The mark's colour over a black border, from the mark toward its projection.
  virtual void DrawResidualVector(QPainter& port, const QPen& pen, const QPen& outlinePen);

  MarkedPoint* GetModel() const;
  int IsFor(const MarkedPoint* mark) const;
  int IsForObjectPoint(const ObjectPoint* point) const;
  void GetLabelOrigin(int& x, int& y) const { x = pixelX + 2; y = pixelY + 2; }
  // The label text; box gets its window rectangle measured with the font.
  VString BuildPointLabel(VRectangle& box, const QFont& font) const;

  int IsLabelBoxValid() const { return labelBoxValid; }
  VRectangle GetLabelBox() const { return labelBox; }
  int IsResidualBoxValid() const { return residualBoxValid; }
  VRectangle GetResidualBox() const { return residualBox; }

 protected:
  // Symbol of this class in the pen's colour.
  virtual void DrawMarkSymbol(QPainter& port, const QColor& colour) const;

  int residualBoxValid = 0;
  VRectangle residualBox;
  int residualFactor = 1;
  int showTags = 0;
  VRectangle labelBox;
  int labelBoxValid = 0;
  int showIds = 0;
  QColor scaleColour;
  QColor referenceColour;
  int showResidual = 0;

 private:
  void InitialiseMarkedPoint();
};
VCLASS_EXTERN(DisplayMarkedPoint);
