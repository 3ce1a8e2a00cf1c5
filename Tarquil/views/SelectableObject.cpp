#include "Tarquil/views/SelectableObject.h"

#include "Tarquil/framework/Preferences.h"

VCLASS_DEFINE(SelectableObject, VObject)

SelectableObject::~SelectableObject() = default;

int SelectableObject::IsSelected() const { return 0; }

int RoundToPixel(double value) {
  const int whole = static_cast<int>(value);
  return value - whole > 0.5 ? whole + 1 : whole;
}

QColor DisplayColourSetting(const IntSetting& setting) {
  const int index = preferences ? preferences->Get(setting) : setting.defaultValue;
  const Colour colour = ColorFromIndex(index);
  return QColor(colour.Red(), colour.Green(), colour.Blue());
}
