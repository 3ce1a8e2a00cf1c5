/*
 * Holds a one-channel image and copies whole rows of w bytes in and out, returning 1 on success.
 */
#include "Calib/GreyImage.h"

#include <algorithm>
#include <cstring>

GreyImage::GreyImage(int width, int height)
    : w(std::max(width, 0)), h(std::max(height, 0)), pixels(static_cast<size_t>(w) * h, 0) {}

// Channel -1 is accepted like channel 0; a bad row, channel or null buffer returns 0 and copies
// nothing.
int GreyImage::GetRow(int row, int channel, unsigned char* buffer) const {
  if (row < 0 || row >= h || (channel != 0 && channel != -1) || !buffer) return 0;
  std::memcpy(buffer, RowPointer(row), w);
  return 1;
}

int GreyImage::PutRow(int row, int channel, const unsigned char* buffer) {
  if (row < 0 || row >= h || (channel != 0 && channel != -1) || !buffer) return 0;
  std::memcpy(RowPointer(row), buffer, w);
  return 1;
}
