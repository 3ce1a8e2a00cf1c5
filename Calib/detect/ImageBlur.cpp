#include "Calib/detect/ImageBlur.h"

#include <cstring>
#include <vector>

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"

VCLASS_DEFINE(ImageBlur, Transform)

ImageBlur::ImageBlur() = default;

ImageBlur::ImageBlur(GreyImage* input) : inputImage(input) {}

ImageBlur::~ImageBlur() = default;

int ImageBlur::Run() {
  if (!inputImage) return 0;
  inputImage->GetSize(width, height);
  if (width < 1 || height < 1) return 0;
  outputImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  result = outputImage.get();
  Blur();
  return 1;
}

void ImageBlur::Mean3x3(const unsigned char* rows[3], int& value) {
  int sum = 0;
  for (int r = 0; r < 3; ++r) sum += rows[r][0] + rows[r][1] + rows[r][2];
  value = sum / 9;
  ++rows[0];
  ++rows[1];
  ++rows[2];
}

namespace {

// One row of the 3x3 mean from the rows above, at and below; the first and last columns 0.
void MeanRow(const unsigned char* __restrict r0, const unsigned char* __restrict r1, const unsigned char* __restrict r2,
             int w, int* __restrict sums, unsigned char* __restrict out) {
  // The nine-pixel sum as three column sums: the same integers as Mean3x3.
  for (int k = 0; k < w; ++k) sums[k] = r0[k] + r1[k] + r2[k];
  out[0] = 0;
  for (int k = 1; k <= w - 2; ++k) out[k] = static_cast<unsigned char>((sums[k - 1] + sums[k] + sums[k + 1]) / 9);
  out[w - 1] = 0;
}

}  // namespace

void ImageBlur::Blur() {
  // Rows are read and written in place.
  std::memset(outputImage->RowPointer(0), 0, width);
  std::vector<int> columns(width);
  for (int i = 1; i <= height - 2; ++i)
    MeanRow(inputImage->RowPointer(i - 1), inputImage->RowPointer(i), inputImage->RowPointer(i + 1), width,
            columns.data(), outputImage->RowPointer(i));
  std::memset(outputImage->RowPointer(height - 1), 0, width);
}
