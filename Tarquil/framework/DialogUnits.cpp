/*
 * Derives the pixel bases for dialog units from a font, and enlarges buttons whose text would not
 * fit their frame.
 */
#include "Tarquil/framework/DialogUnits.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Average letter width, rounded: 351 pixels over 52 letters give 351 / 26 = 13, then (13 + 1) /
  // 2 = 7. The minimum of 1 keeps sizes from collapsing to 0.
  baseX = std::max(1, (letters / 26 + 1) / 2);
  baseY = std::max(1, metrics.height());
}

void PlaceShowingText(QPushButton& button, const QRect& frame) {
  const QStyle* style = button.style();
  const int textWidth = button.fontMetrics().horizontalAdvance(button.text()) +
                        style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
  const int width = std::max(frame.width(), textWidth);
  const int height = std::max(frame.height(), button.sizeHint().height());
  // Extra height goes upwards: a frame at top 100, height 20, with 26 needed starts at 94 and
  // still ends at 120.
  button.setGeometry(frame.left(), frame.top() + frame.height() - height, width, height);
}
