/*
 * Turns an opacity level and a colour into either a cross-hatch brush or a tiled stipple whose
 * dots lie on a regular grid.
 */
#include "Tarquil/views/DotDotBrush.h"

#include <QImage>

#include "Tarquil/framework/Preferences.h"
#include "platform/classlib/VString.h"

DotDotBrush::DotDotBrush(int opacity, const QColor& brushColour) : colour(brushColour) {
  if (opacity < 0)
    opacity = preferences ? preferences->Get(kSettingSelPatternOpacity) : kSettingSelPatternOpacity.defaultValue;
  if (opacity <= 0) {
    brush = QBrush(colour, Qt::DiagCrossPattern);
    return;
  }
  opacityLevel = opacity;
  BuildStipplePattern();
}

void DotDotBrush::BuildStipplePattern() {
  // The step is the dot spacing both ways: level 3 gives 4, so x and y take 0 and 4 and 4 of the
  // 64 pixels are set.
  const int step = opacityLevel <= 1 ? 1 : opacityLevel == 2 ? 2 : opacityLevel == 3 ? 4 : 8;
  QImage pattern(8, 8, QImage::Format_RGB32);
  if (pattern.isNull()) {
    ReportClassLibError(VString::fromId(805).c_str(), "ERROR!");
    return;
  }
  // Black leaves the window as it is when DisplaySEL::Draw ORs the pattern in.
  pattern.fill(Qt::black);
  for (int y = 0; y < 8; y += step)
    for (int x = 0; x < 8; x += step) pattern.setPixel(x, y, colour.rgb());
  brush = QBrush(pattern);
}
