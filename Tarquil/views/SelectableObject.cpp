#include "Tarquil/views/SelectableObject.h"

#include "Tarquil/framework/Preferences.h"

VCLASS_DEFINE(SelectableObject, VObject)

SelectableObject::~SelectableObject() = default;

int SelectableObject::IsSelected() const { return 0; }

int RoundToPixel(double value) {
  // A position far outside any window (or no number) stays far outside, and the
  // extents around it stay within int.
  constexpr double kFar = 1 << 28;
  if (!(value > -kFar)) return -static_cast<int>(kFar);
  if (!(value < kFar)) return static_cast<int>(kFar);
  const int whole = static_cast<int>(value);
  return value - whole > 0.5 ? whole + 1 : whole;
}

QColor DisplayColourSetting(const IntSetting& setting) {
  const int index = preferences ? preferences->Get(setting) : setting.defaultValue;
  const Colour colour = ColorFromIndex(index);
  return QColor(colour.Red(), colour.Green(), colour.Blue());
}
