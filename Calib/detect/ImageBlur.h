#pragma once

#include <memory>

#include "Tarquil/numerics/Transform.h"

class GreyImage;

// The 3 x 3 mean of an 8-bit grey image (integer division by 9); the border rows and
// columns of the result are 0. Constructed on its input, run once, then asked for its
// result: GetResult names the blurred image, which TakeResult hands to the caller.
class ImageBlur : public Transform {
  VCLASS_DECLARE(ImageBlur);

 public:
  ImageBlur();
  explicit ImageBlur(GreyImage* input);
  ~ImageBlur() override;
  ImageBlur(const ImageBlur&) = delete;
  ImageBlur& operator=(const ImageBlur&) = delete;

  // 1 when the output image was made and filled; 0 for an empty input.
  int Run();
  // The blurred image, handed to the caller (null before Run).
  std::unique_ptr<GreyImage> TakeResult() { return std::move(outputImage); }

  // Mean of the 3 x 3 neighbourhood whose left column the three row pointers point at;
  // steps each pointer one pixel on.
  static void Mean3x3(const unsigned char* rows[3], int& value);

 private:
  void Blur();

  std::unique_ptr<GreyImage> outputImage;
  int height = 0;
  int width = 0;
  GreyImage* inputImage = nullptr;
};

VCLASS_EXTERN(ImageBlur);
