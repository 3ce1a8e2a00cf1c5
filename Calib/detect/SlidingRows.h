#pragma once

#include <map>
#include <memory>

class GreyImage;

// A window of consecutive rows through which one pass of the detection chain reads and
// writes an image. Rows are read from the image on first use and cached; moving the
// window frees the row left `windowRows` behind, so a pass holds only a few rows.
class SlidingRows {
 public:
  // A window of `windowRows` rows at `firstRow` that may reach down to `lastRow`.
  SlidingRows(GreyImage* image, int channel, int windowRows, int firstRow, int lastRow);
  ~SlidingRows();
  SlidingRows(const SlidingRows&) = delete;
  SlidingRows& operator=(const SlidingRows&) = delete;

  // Window row k (image row current + k): `rowBytes` bytes, or null when k is outside
  // the window or the image row cannot be read (the buffer then stays cached).
  unsigned char* Row(int k);
  // Writes a row buffer to image row current + k.
  void Write(unsigned char* data, int k);
  // Moves the window down one row; 0 (and no move) when its last row is already `lastRow`.
  int Advance();

  int Current() const { return current; }

 private:
  std::unique_ptr<std::map<int, std::unique_ptr<unsigned char[]>>> rows;
  int rowBytes;
  int current;
  int lastRow;
  [[maybe_unused]] int firstRow;
  int windowRows;
  int channel;
  GreyImage* image;
};
