/*
 * Keeps what displayed features have in common: state bits, colours, member points and a redraw
 * flag. Changing the state bits raises the flag, RedrawIfNeeded calls Draw only while it is
 * raised, and Draw lowers it. A derived class that is hit-tested must override HitTest, as the
 * base version throws, and its own Draw has to clear needsRedraw or it will be drawn again each
 * time.
 */
#include "Tarquil/views/DisplayFeature.h"

#include <QRegion>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/views/DisplayPoint.h"

VCLASS_DEFINE(DisplayFeature, SelectableObject)

DisplayFeature::DisplayFeature() { InitialiseColours(); }

DisplayFeature::DisplayFeature(Feature* feature) {
  // This has to come before the model is stored, because it sets model to null.
  InitialiseColours();
  model = feature;
}

DisplayFeature::~DisplayFeature() = default;

void DisplayFeature::InitialiseColours() {
  model = nullptr;
  state = kDisplayConstructed;
  needsRedraw = 1;
  shown = 1;
  selectionColour = DisplayColourSetting(kSettingSelectionColor);
  normalColour = DisplayColourSetting(kSettingNormalColor);
}

int DisplayFeature::IsSelected() const { return (state & kDisplaySelected) != 0; }

QColor DisplayFeature::GetColour() const { return (state & kDisplaySelected) ? selectionColour : normalColour; }

int DisplayFeature::IsInsideRegion(const QRegion& region) const {
  VRectangle extent;
  GetExtent(extent);
  return region.contains(QPoint(extent.left(), extent.top())) &&
         region.contains(QPoint(extent.right(), extent.bottom()));
}

Feature* DisplayFeature::HitTest(const Point2DDouble&) const { throw NotSupportedException(); }

void DisplayFeature::GetExtent(VRectangle&) const {}

void DisplayFeature::Draw(QPainter&) { needsRedraw = 0; }

void DisplayFeature::AddMember(DisplayPoint* point) { memberPoints.add(point); }

int DisplayFeature::HasMember(const DisplayPoint* point) const { return memberPoints.containsSame(point); }

DisplayPoint* DisplayFeature::GetMember(int index) const {
  // Callers may ask for a slot that is not filled yet and get null.
  if (index < 0 || index >= memberPoints.count()) return nullptr;
  return static_cast<DisplayPoint*>(memberPoints.idAt(index));
}

void DisplayFeature::ToggleSelected() {
  state ^= kDisplaySelected;
  needsRedraw = 1;
}

void DisplayFeature::SetStateBits(int bits) {
  state |= bits;
  needsRedraw = 1;
}

void DisplayFeature::ClearStateBits(int bits) {
  // The test must precede the clearing. With state 5, clearing 4 leaves 1 and asks for a redraw,
  // while clearing 2 changes nothing and asks for none.
  if (state & bits) needsRedraw = 1;
  state &= ~bits;
}

void DisplayFeature::RedrawIfNeeded(QPainter& port) {
  if (needsRedraw) Draw(port);
}
