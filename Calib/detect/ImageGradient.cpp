#include "Calib/detect/ImageGradient.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/SlidingRows.h"

namespace {

constexpr double kTwoPi = 6.2831853;

unsigned char ComputeCode(int gx, int gy) {
  double theta = std::atan2(static_cast<double>(gx), static_cast<double>(gy));
  if (theta < 0) theta += kTwoPi;
  return static_cast<unsigned char>(1 + static_cast<int>(theta * 254 / kTwoPi));
}

// Sobel differences lie in -1020..1020. Codes are computed on first use, by the same
// formula, and kept; 0 marks an entry not yet computed (every code is 1 or more).
constexpr int kMaxDiff = 1020;
constexpr int kSide = 2 * kMaxDiff + 1;

std::atomic<unsigned char>* CodeTable() {
  static std::atomic<unsigned char>* table = [] {
    auto* t = new std::atomic<unsigned char>[static_cast<size_t>(kSide) * kSide];
    for (size_t i = 0; i < static_cast<size_t>(kSide) * kSide; ++i) t[i].store(0, std::memory_order_relaxed);
    return t;
  }();
  return table;
}

}  // namespace

VCLASS_DEFINE(ImageGradient, Transform)

ImageGradient::ImageGradient() = default;

ImageGradient::ImageGradient(GreyImage* input, int threshold, int kernelSize)
    : kernelSize(kernelSize), threshold(threshold), inputImage(input) {}

ImageGradient::~ImageGradient() = default;

unsigned char ImageGradient::OrientationCode(int gx, int gy) {
  if (gx < -kMaxDiff || gx > kMaxDiff || gy < -kMaxDiff || gy > kMaxDiff) return ComputeCode(gx, gy);
  std::atomic<unsigned char>& entry = CodeTable()[static_cast<size_t>(gx + kMaxDiff) * kSide + (gy + kMaxDiff)];
  unsigned char code = entry.load(std::memory_order_relaxed);
  if (!code) {
    code = ComputeCode(gx, gy);
    entry.store(code, std::memory_order_relaxed);
  }
  return code;
}

int ImageGradient::Run() {
  if (!inputImage || (kernelSize != 2 && kernelSize != 3)) return 0;
  inputImage->GetSize(width, height);
  if (width < 1 || height < 1) return 0;
  magnitudeImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  orientationImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  images.reset();
  images.add(magnitudeImage.get());
  images.add(orientationImage.get());
  result = &images;
  if (kernelSize == 2)
    Gradient2x2();
  else
    Gradient3x3();
  return 1;
}

void ImageGradient::Differences2x2(const unsigned char* rows[2], int& gx, int& gy) {
  const unsigned char* t = rows[0];
  const unsigned char* b = rows[1];
  gx = (t[1] + b[1]) - (t[0] + b[0]);
  gy = (b[0] + b[1]) - (t[0] + t[1]);
  ++rows[0];
  ++rows[1];
}

void ImageGradient::Sobel3x3(const unsigned char* rows[3], int& gx, int& gy) {
  const unsigned char* t = rows[0];
  const unsigned char* m = rows[1];
  const unsigned char* b = rows[2];
  gx = (t[2] + 2 * m[2] + b[2]) - (t[0] + 2 * m[0] + b[0]);
  gy = (b[0] + 2 * b[1] + b[2]) - (t[0] + 2 * t[1] + t[2]);
  ++rows[0];
  ++rows[1];
  ++rows[2];
}

inline void ImageGradient::Store(int mag, int gx, int gy, unsigned char* magRow, unsigned char* orientRow,
                                 int k) const {
  orientRow[k] = mag <= threshold ? 0 : OrientationCode(gx, gy);
  magRow[k] = static_cast<unsigned char>(mag > 255 ? 255 : mag);
}

void ImageGradient::Gradient3x3() {
  std::vector<int> weighted(width), diffs(width);
  SlidingRows in(inputImage, 0, 3, 0, height - 1);
  SlidingRows outMag(magnitudeImage.get(), 0, 1, 0, height - 1);
  SlidingRows outOrient(orientationImage.get(), 0, 1, 0, height - 1);

  unsigned char* outM = outMag.Row(0);
  unsigned char* outO = outOrient.Row(0);
  CALIB3_ASSERT(outM && outO);
  std::memset(outM, 0, width);
  std::memset(outO, 0, width);
  outMag.Write(outM, 0);
  outOrient.Write(outO, 0);
  outMag.Advance();
  outOrient.Advance();

  for (int j = 1; j <= height - 2; ++j) {
    const unsigned char* rows[3] = {in.Row(0), in.Row(1), in.Row(2)};
    CALIB3_ASSERT(rows[0] && rows[1] && rows[2]);
    outM = outMag.Row(0);
    outO = outOrient.Row(0);
    CALIB3_ASSERT(outM && outO);
    // Sobel3x3 by column terms: gx = w[k+1] - w[k-1] with w = t + 2m + b, and
    // gy = d[k-1] + 2d[k] + d[k+1] with d = b - t.
    for (int k = 0; k < width; ++k) {
      weighted[k] = rows[0][k] + 2 * rows[1][k] + rows[2][k];
      diffs[k] = rows[2][k] - rows[0][k];
    }
    outM[0] = 0;
    outO[0] = 0;
    for (int k = 1; k <= width - 2; ++k) {
      const int gx = weighted[k + 1] - weighted[k - 1];
      const int gy = diffs[k - 1] + 2 * diffs[k] + diffs[k + 1];
      Store((std::abs(gx) + std::abs(gy)) / 4, gx, gy, outM, outO, k);
    }
    outM[width - 1] = 0;
    outO[width - 1] = 0;
    outMag.Write(outM, 0);
    outOrient.Write(outO, 0);
    in.Advance();
    CALIB3_ASSERT(outMag.Advance());
    CALIB3_ASSERT(outOrient.Advance());
  }

  outM = outMag.Row(0);
  outO = outOrient.Row(0);
  CALIB3_ASSERT(outM && outO);
  std::memset(outM, 0, width);
  std::memset(outO, 0, width);
  outMag.Write(outM, 0);
  outOrient.Write(outO, 0);
}

void ImageGradient::Gradient2x2() {
  SlidingRows in(inputImage, 0, 2, 0, height - 1);
  SlidingRows outMag(magnitudeImage.get(), 0, 1, 0, height - 1);
  SlidingRows outOrient(orientationImage.get(), 0, 1, 0, height - 1);

  unsigned char* outM = nullptr;
  unsigned char* outO = nullptr;
  for (int i = 0; i <= height - 2; ++i) {
    const unsigned char* rows[2] = {in.Row(0), in.Row(1)};
    CALIB3_ASSERT(rows[0] && rows[1]);
    outM = outMag.Row(0);
    outO = outOrient.Row(0);
    CALIB3_ASSERT(outM && outO);
    for (int j = 0; j <= width - 2; ++j) {
      int gx, gy;
      Differences2x2(rows, gx, gy);
      Store((std::abs(gx) + std::abs(gy)) / 2, gx, gy, outM, outO, j);
    }
    outM[width - 1] = 0;
    outO[width - 1] = 0;
    outMag.Write(outM, 0);
    outOrient.Write(outO, 0);
    in.Advance();
    CALIB3_ASSERT(outMag.Advance());
    CALIB3_ASSERT(outOrient.Advance());
  }

  outM = outMag.Row(0);
  outO = outOrient.Row(0);
  CALIB3_ASSERT(outM && outO);
  std::memset(outM, 0, width);
  std::memset(outO, 0, width);
  outMag.Write(outM, 0);
  outOrient.Write(outO, 0);
}
