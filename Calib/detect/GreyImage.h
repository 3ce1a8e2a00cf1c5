#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/classlib/VObject.h"

// An 8-bit grey memory image, one byte per pixel, row 0 at the top. The target-detection
// chain reads and writes its working images a row at a time through GetRow and PutRow,
// as it does any image; the chain's images are all of this kind. The chain's algorithm
// objects give their images as their results.
class GreyImage : public VObject {
 public:
  // A blank (all zero) image; negative sizes count as 0.
  GreyImage(int width, int height);
  // An image whose pixels the caller writes in full before reading any.
  enum Uninitialised { kUninitialised };
  GreyImage(int width, int height, Uninitialised);
  ~GreyImage();
  GreyImage(GreyImage&& other) noexcept = default;
  GreyImage& operator=(GreyImage&& other) noexcept = default;
  GreyImage(const GreyImage&) = delete;
  GreyImage& operator=(const GreyImage&) = delete;

  void GetSize(int& width, int& height) const {
    width = w;
    height = h;
  }
  int Width() const { return w; }
  int Height() const { return h; }

  // Copies row `row` into `buffer` (Width() bytes). Channel 0 (or -1) is the only channel.
  // 1, or 0 when the row or channel is out of range.
  int GetRow(int row, int channel, unsigned char* buffer) const;
  // Writes row `row` from `buffer`; 1, or 0 when out of range.
  int PutRow(int row, int channel, const unsigned char* buffer);

  // Direct pixel access; the caller keeps x and y inside the image.
  unsigned char* RowPointer(int row) { return pixels.get() + static_cast<size_t>(row) * w; }
  const unsigned char* RowPointer(int row) const { return pixels.get() + static_cast<size_t>(row) * w; }
  unsigned char At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
  void Set(int x, int y, unsigned char v) { pixels[static_cast<size_t>(y) * w + x] = v; }

 private:
  int w;
  int h;
  void Allocate();

  std::unique_ptr<unsigned char[]> pixels;
  size_t capacity = 0;
};
