#pragma once

#include <QColor>

#include "Tarquil/views/SelectableObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VRectangle.h"

class DisplayPoint;
class Feature;
class Point2DDouble;
class QPainter;
class QRegion;

// Base of the displays of a feature (line, cylinder, surface element) over one
// photograph. A feature display has no position of its own: it reads the window
// positions of its member point displays (owned by the display list) whenever it
// draws, measures or hit-tests.
class DisplayFeature : public SelectableObject {
  VCLASS_DECLARE(DisplayFeature);

 public:
  DisplayFeature();
  explicit DisplayFeature(Feature* feature);
  ~DisplayFeature() override;  // the member list, not its point displays
  DisplayFeature(const DisplayFeature&) = delete;
  DisplayFeature& operator=(const DisplayFeature&) = delete;

  int IsSelected() const override;
  // Selection colour when selected, else the normal colour.
  virtual QColor GetColour() const;
  // 1 when the extent's top-left and bottom-right corners both lie in the region
  // (for a rectangle: right and bottom exclusive). For selecting with a dragged box.
  virtual int IsInsideRegion(const QRegion& region) const;
  // The feature when the window point hits the display, else null. Throws
  // NotSupportedException in this class.
  virtual Feature* HitTest(const Point2DDouble& point) const;
  // The area the display covers; unchanged in this class.
  virtual void GetExtent(VRectangle& extent) const;
  // Draws with pens of its own; here only clears needsRedraw. Draws nothing while hidden.
  virtual void Draw(QPainter& port);

  void AddMember(DisplayPoint* point);
  int HasMember(const DisplayPoint* point) const;
  VOrdCollect* GetMemberPoints() { return &memberPoints; }
  const VOrdCollect* GetMemberPoints() const { return &memberPoints; }
  DisplayPoint* GetMember(int index) const;  // null outside the members
  int IsFor(const Feature* feature) const { return model == feature; }
  Feature* GetModel() const { return model; }

  void ToggleSelected();
  void SetStateBits(int bits);    // needsRedraw := 1 always
  void ClearStateBits(int bits);  // needsRedraw := 1 when any of the bits was set
  int TestState(int bits) const { return state & bits; }
  int GetState() const { return state; }
  void SetShown(int flag) { shown = flag; }
  int IsShown() const { return shown; }
  int NeedsRedraw() const { return needsRedraw; }
  void RedrawIfNeeded(QPainter& port);

 protected:
  int needsRedraw = 1;
  int shown = 1;
  QColor selectionColour;
  QColor normalColour;
  int state = kDisplayConstructed;
  Feature* model = nullptr;
  VOrdCollect memberPoints;  // point displays, not owned

 private:
  void InitialiseColours();
};
VCLASS_EXTERN(DisplayFeature);
