#pragma once

#include <algorithm>

// A rectangle of image pixels: left and top inclusive, right and bottom exclusive.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }

  // The box of the given size whose centre is (cx, cy): left and top are the centre less
  // half the size, halved as integers.
  static PixelBox Centred(int cx, int cy, int width, int height) {
    PixelBox b;
    b.left = cx - width / 2;
    b.top = cy - height / 2;
    b.right = b.left + width;
    b.bottom = b.top + height;
    return b;
  }

  PixelBox Intersection(const PixelBox& o) const {
    PixelBox b;
    b.left = std::max(left, o.left);
    b.top = std::max(top, o.top);
    b.right = std::min(right, o.right);
    b.bottom = std::min(bottom, o.bottom);
    if (b.IsEmpty()) b = PixelBox();
    return b;
  }
};
