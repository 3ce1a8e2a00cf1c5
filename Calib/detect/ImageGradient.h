#pragma once

#include <memory>

#include "Tarquil/numerics/Transform.h"
#include "platform/classlib/VOrdCollect.h"

class GreyImage;

// Gradient magnitude and orientation images of an 8-bit grey image, with the 2 x 2
// differences or the 3 x 3 Sobel kernel. Orientation codes are 1..254 for
// theta = atan2(gx, gy) in [0, 2 pi) where the magnitude exceeds the threshold, else 0;
// magnitudes are clipped to 255. The result is the ordered list [magnitude image,
// orientation image]; TakeMagnitude and TakeOrientation hand the images to the caller.
class ImageGradient : public Transform {
  VCLASS_DECLARE(ImageGradient);

 public:
  ImageGradient();
  ImageGradient(GreyImage* input, int threshold, int kernelSize);
  ~ImageGradient() override;
  ImageGradient(const ImageGradient&) = delete;
  ImageGradient& operator=(const ImageGradient&) = delete;

  // 1 when both images were made (kernel size 2 or 3); 0 otherwise.
  int Run();
  // The results, handed to the caller (null before Run).
  std::unique_ptr<GreyImage> TakeMagnitude() { return std::move(magnitudeImage); }
  std::unique_ptr<GreyImage> TakeOrientation() { return std::move(orientationImage); }

  // The orientation code of a gradient whose magnitude is above the threshold.
  static unsigned char OrientationCode(int gx, int gy);

  // The differences at one pixel; step the row pointers one pixel on.
  static void Differences2x2(const unsigned char* rows[2], int& gx, int& gy);
  static void Sobel3x3(const unsigned char* rows[3], int& gx, int& gy);

 private:
  void Gradient2x2();
  void Gradient3x3();
  void Store(int mag, int gx, int gy, unsigned char* magRow, unsigned char* orientRow, int k) const;

  int kernelSize = 3;
  std::unique_ptr<GreyImage> orientationImage;
  std::unique_ptr<GreyImage> magnitudeImage;
  int height = 0;
  int width = 0;
  int threshold = 0;
  GreyImage* inputImage = nullptr;
  VOrdCollect images;  // the result list; the images are not its own
};

VCLASS_EXTERN(ImageGradient);
