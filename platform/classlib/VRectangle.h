#pragma once

#include "platform/classlib/VObject.h"

// Integer rectangle; right and bottom are exclusive (a point (x, y) is inside when
// left <= x < right and top <= y < bottom). Width = right - left.
// Forms: corners (left, top, right, bottom), corner and size (left, top, width,
// height), centre and size (centre x, centre y, width, height, with left = cx - w / 2
// and top = cy - h / 2 in integer division).
class VRectangle : public VObject {
  VCLASS_DECLARE(VRectangle);

 public:
  enum Form { Corners, CornerDim, CenterDim };

  VRectangle() = default;
  VRectangle(Form form, int a, int b, int c, int d) { set(form, a, b, c, d); }
  VRectangle(const VRectangle& other) = default;
  VRectangle& operator=(const VRectangle& other) = default;
  ~VRectangle() override;

  void set(Form form, int a, int b, int c, int d);
  void get(Form form, int* a, int* b, int* c, int* d) const;
  int left() const { return l; }
  int top() const { return t; }
  int right() const { return r; }
  int bottom() const { return b; }
  int width() const { return r - l; }
  int height() const { return b - t; }
  int centreX() const { return l + width() / 2; }
  int centreY() const { return t + height() / 2; }
  // True when width or height is 0 or less.
  bool isEmpty() const { return r <= l || b <= t; }
  bool contains(int x, int y) const { return x >= l && x < r && y >= t && y < b; }
  // Corners in order (left <= right, top <= bottom).
  VRectangle normalized() const;
  // Smallest rectangle holding both; an empty operand is ignored.
  VRectangle unionWith(const VRectangle& other) const;
  // The common part; empty (0, 0, 0, 0) when they do not meet.
  VRectangle intersection(const VRectangle& other) const;
  bool intersects(const VRectangle& other) const { return !intersection(other).isEmpty(); }
  void offset(int dx, int dy) { l += dx; r += dx; t += dy; b += dy; }
  void inset(int dx, int dy) { l += dx; r -= dx; t += dy; b -= dy; }
  void move(int x, int y) { offset(x - l, y - t); }  // top-left to (x, y), size kept

  bool operator==(const VRectangle& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
  bool operator!=(const VRectangle& o) const { return !(*this == o); }
  bool isEqual(const VObject* other) const override;
  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;

 private:
  int l = 0, t = 0, r = 0, b = 0;
};

VCLASS_EXTERN(VRectangle);
