#pragma once

// A horizontal run of pixels of one region: row Y, columns StartX .. StartX + Length - 1.
class LabelRun {
 public:
  LabelRun(int startX, int y, int length) : y(y), startX(startX), length(length) {}

  int Y() const { return y; }
  int StartX() const { return startX; }
  int Length() const { return length; }
  int Extend(int n) { return length += n; }

 private:
  int y;
  int startX;
  int length;
};
