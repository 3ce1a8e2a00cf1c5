#pragma once

// Dialog units of the dialog templates in pixels: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int X(int units) const { return units * baseX / 4; }
  int Y(int units) const { return units * baseY / 8; }
  QRect Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
  }

 private:
  int baseX;
  int baseY;
};
