#pragma once

// Dialog units of the dialog templates in pixels: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

class QPushButton;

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

// Puts button at frame, grown where frame is too small to show it whole: to its natural
// height and its text's width (frame and margins around it), keeping frame's left and
// bottom edges.
void PlaceShowingText(QPushButton& button, const QRect& frame);
