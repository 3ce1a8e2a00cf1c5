#pragma once

// One range of 8-bit codes, both bounds inclusive, with the label its pixels get.
class Bucket {
 public:
  // low = the smaller of a and b, high = the larger.
  Bucket(int a, int b, int value) : value(value), high(a > b ? a : b), low(a < b ? a : b) {}

  int GetLow() const { return low; }
  int GetHigh() const { return high; }
  int GetValue() const { return value; }
  void SetLow(int v) { low = v; }
  void SetHigh(int v) { high = v; }
  Bucket& SetValue(int v) {
    value = v;
    return *this;
  }

 private:
  int value;
  int high;
  int low;
};
