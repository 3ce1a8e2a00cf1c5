#include "Calib/detect/ImageBlur.h"

#include <cstring>
#include <vector>

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/SlidingRows.h"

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

void ImageBlur::Blur() {
  SlidingRows in(inputImage, 0, 3, 0, height - 1);
  SlidingRows out(outputImage.get(), 0, 1, 0, height - 1);

  std::vector<int> columns(width);
  unsigned char* outr = out.Row(0);
  CALIB3_ASSERT(outr);
  std::memset(outr, 0, width);
  out.Write(outr, 0);
  out.Advance();

  for (int i = 1; i <= height - 2; ++i) {
    const unsigned char* rows[3] = {in.Row(0), in.Row(1), in.Row(2)};
    CALIB3_ASSERT(rows[0] && rows[1] && rows[2]);
    outr = out.Row(0);
    CALIB3_ASSERT(outr);
    // The nine-pixel sum as three column sums: the same integers as Mean3x3.
    for (int k = 0; k < width; ++k) columns[k] = rows[0][k] + rows[1][k] + rows[2][k];
    outr[0] = 0;
    for (int k = 1; k <= width - 2; ++k)
      outr[k] = static_cast<unsigned char>((columns[k - 1] + columns[k] + columns[k + 1]) / 9);
    outr[width - 1] = 0;
    out.Write(outr, 0);
    in.Advance();
    CALIB3_ASSERT(out.Advance());
  }

  outr = out.Row(0);
  CALIB3_ASSERT(outr);
  std::memset(outr, 0, width);
  out.Write(outr, 0);
}
