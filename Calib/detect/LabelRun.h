#pragma once

#include <cstddef>

// A horizontal run of pixels of one region: row Y, columns StartX .. StartX + Length - 1.
class LabelRun {
 public:
  LabelRun(int startX, int y, int length) : y(y), startX(startX), length(length) {}

  // A search makes and drops runs by the thousand: their memory is kept for reuse on the
  // thread that dropped them (and returned when that thread ends).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);

  int Y() const { return y; }
  int StartX() const { return startX; }
  int Length() const { return length; }
  int Extend(int n) { return length += n; }

 private:
  int y;
  int startX;
  int length;
};
