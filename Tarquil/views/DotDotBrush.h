#pragma once

#include <QBrush>
#include <QColor>

// The stipple brush of surface elements: an 8 x 8 pattern, black except for dots of
// the colour (level 1 solid, 2 one pixel in 4, 3 one in 16, 4 and above one in 64).
// Level 0 or less is a diagonal cross-hatch in the colour; a negative opacity reads
// [General] "SelPatternOpacity" (default 2).
class DotDotBrush {
 public:
  DotDotBrush() = default;  // a plain brush
  DotDotBrush(int opacity, const QColor& colour);

  const QBrush& GetBrush() const { return brush; }
  int GetOpacityLevel() const { return opacityLevel; }
  const QColor& GetColour() const { return colour; }
  // Makes the pattern of the level; an unusable pattern shows "Invalid brush handle!"
  // and keeps the brush as it was.
  void BuildStipplePattern();

 private:
  QBrush brush;
  QColor colour;
  int opacityLevel = 0;
};
