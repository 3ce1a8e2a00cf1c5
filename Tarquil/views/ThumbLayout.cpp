/*
 * Turns the client size, the largest button and the count into a grid and a scroll range, from
 * which Position places single buttons.
 */
#include "Tarquil/views/ThumbLayout.h"

#include <algorithm>

void ThumbLayout::Compute(int width, int height, int maxW, int maxH, int count) {
  if (maxW > 0 && maxH > 0) {
    columns = std::max(1, width / maxW);
    rows = std::max(1, height / maxH);
    gapX = (width - maxW * columns) / (columns + 1);
    if (count > columns * rows) {
      gapX = (width - kScrollBarWidth - maxW * columns) / (columns + 1);
      // The bar can make the gap negative: at width 340 with maxW 84, -12 / 5 = -2. Dropping to 3
      // columns gives 72 / 4 = 18.
      if (gapX < 0 && columns > 1) {
        --columns;
        gapX = (width - kScrollBarWidth - maxW * columns) / (columns + 1);
      }
    }
    pitchX = maxW + gapX;
    gapY = (height - maxH * rows) / (rows + 1);
    pitchY = maxH + gapY;
  }
  needsScrollBar = count > columns * rows;
  scrollMaximum = 0;
  if (needsScrollBar) scrollMaximum = count / columns - rows + (count % columns != 0 ? 1 : 0);
}

void ThumbLayout::Position(int index, int firstRow, int& x, int& y) const {
  x = (index % columns) * pitchX + gapX;
  y = (index / columns - firstRow) * pitchY + gapY;
}
