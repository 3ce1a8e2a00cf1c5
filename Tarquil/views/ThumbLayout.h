#pragma once

// Where a thumbnail pane puts its buttons: a grid of equal cells in the pane's client
// area, with equal gaps between the cells and at the left and top edges, and a vertical
// scroll bar (kScrollBarWidth pixels at the right edge) when not every row fits.
//
//   ThumbLayout layout;
//   layout.Compute(400, 150, 84, 64, 10);  // client size, largest button, button count
//   int x, y;
//   layout.Position(5, 0, x, y);           // button 5 with row 0 at the top
//
// All values are pixels; divisions are C++ integer divisions.

class ThumbLayout {
 public:
  static constexpr int kScrollBarWidth = 16;

  // Lays out count buttons of at most maxW x maxH in a width x height client area. With
  // maxW or maxH 0 (no buttons) the spacing keeps its values.
  void Compute(int width, int height, int maxW, int maxH, int count);

  // Origin of button index (0-based) while row firstRow is at the top.
  void Position(int index, int firstRow, int& x, int& y) const;

  // True when more buttons than columns x rows were laid out.
  bool NeedsScrollBar() const { return needsScrollBar; }
  // Scroll range (0 to this) in rows: the rows beyond those that fit.
  int ScrollMaximum() const { return scrollMaximum; }

  int pitchX = 0;
  int pitchY = 0;
  int gapX = 0;
  int gapY = 0;
  int columns = 1;
  int rows = 1;

 private:
  bool needsScrollBar = false;
  int scrollMaximum = 0;
};
