/*
 * Turns a grey image into a magnitude image and an orientation image. Run checks the input,
 * allocates both outputs, lists them as the result and picks a kernel. The 3 x 3 path works a row
 * at a time, using the orientation row first for threshold flags and then for codes; the 2 x 2
 * path goes pixel by pixel through sliding windows and Store. Both get their codes from one table
 * shared by all instances and filled as gradients occur. Pixels without a full neighbourhood
 * become 0.
 */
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

// Slightly below 2 pi, so theta = pi scales to just over 127 and gets code 128 instead of
// depending on rounding.
constexpr double kTwoPi = 6.2831853;

// gx is the first argument of atan2, so the angle is measured from the +gy direction: (0, 400)
// gives 0 and code 1, (400, 0) gives pi / 2 and 1 + int(63.5) = 64. Negative angles are moved up
// by a full turn, which keeps the codes at 254 or less.
unsigned char ComputeCode(int gx, int gy) {
  double theta = std::atan2(static_cast<double>(gx), static_cast<double>(gy));
  if (theta < 0) theta += kTwoPi;
  return static_cast<unsigned char>(1 + static_cast<int>(theta * 254 / kTwoPi));
}

// Sobel differences lie in -1020..1020. Codes are computed on first use, by the same
// formula, and kept; 0 marks an entry not yet computed (every code is 1 or more).
constexpr int kMaxDiff = 1020;
constexpr int kSide = 2 * kMaxDiff + 1;

// The static initialiser runs once even if several threads arrive together. The table is never
// freed, so references into it stay valid until the process ends.
std::atomic<unsigned char>* CodeTable() {
  static std::atomic<unsigned char>* table = [] {
    auto* t = new std::atomic<unsigned char>[static_cast<size_t>(kSide) * kSide];
    for (size_t i = 0; i < static_cast<size_t>(kSide) * kSide; ++i) t[i].store(0, std::memory_order_relaxed);
    return t;
  }();
  return table;
}

// One row of Sobel3x3 from the rows above (t), at (m) and below (b): the differences, the
// magnitude (clipped to 255) and, for the orientation, 1 above the threshold or 0; the
// first and last columns 0.
void SobelRow(const unsigned char* __restrict t, const unsigned char* __restrict m, const unsigned char* __restrict b,
              int w, int threshold, int* __restrict gx, int* __restrict gy, unsigned char* __restrict mag,
              unsigned char* __restrict over) {
  // The outer pixels lack a neighbour on one side. With w = 1 this and the last line write the
  // same element and the loop does not run.
  mag[0] = over[0] = 0;
  for (int k = 1; k <= w - 2; ++k) {
    gx[k] = (t[k + 1] + 2 * m[k + 1] + b[k + 1]) - (t[k - 1] + 2 * m[k - 1] + b[k - 1]);
    gy[k] = (b[k - 1] - t[k - 1]) + 2 * (b[k] - t[k]) + (b[k + 1] - t[k + 1]);
    // The sum can exceed 4 * 255, so the value is clipped for storage, while the threshold is
    // compared with the full one.
    const int g = (std::abs(gx[k]) + std::abs(gy[k])) / 4;
    mag[k] = static_cast<unsigned char>(g > 255 ? 255 : g);
    over[k] = g > threshold;
  }
  mag[w - 1] = over[w - 1] = 0;
}

}  // namespace

VCLASS_DEFINE(ImageGradient, Transform)

ImageGradient::ImageGradient() = default;

ImageGradient::ImageGradient(GreyImage* input, int threshold, int kernelSize)
    : kernelSize(kernelSize), threshold(threshold), inputImage(input) {}

ImageGradient::~ImageGradient() = default;

unsigned char ImageGradient::OrientationCode(int gx, int gy) {
  // Larger differences have no table entry and would index outside it, so they are computed
  // directly.
  if (gx < -kMaxDiff || gx > kMaxDiff || gy < -kMaxDiff || gy > kMaxDiff) return ComputeCode(gx, gy);
  // Both differences are shifted to start at 0: (400, 0) lands at 1420 * 2041 + 1020.
  std::atomic<unsigned char>& entry = CodeTable()[static_cast<size_t>(gx + kMaxDiff) * kSide + (gy + kMaxDiff)];
  unsigned char code = entry.load(std::memory_order_relaxed);
  // Two threads may both find 0 and compute the entry, but they store the same byte. No other data
  // depends on it, so relaxed order is enough.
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
  // The pixels start undefined, so each gradient method must write every one, borders included.
  magnitudeImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  orientationImage = std::make_unique<GreyImage>(width, height, GreyImage::kUninitialised);
  images.reset();
  // The list holds plain pointers: after TakeMagnitude or TakeOrientation its entry is good only
  // while the caller keeps that image.
  images.add(magnitudeImage.get());
  images.add(orientationImage.get());
  result = &images;
  if (kernelSize == 2)
    Gradient2x2();
  else
    Gradient3x3();
  return 1;
}

// Reads one pixel to the right of each pointer, so the last column it may be called for is width -
// 2.
void ImageGradient::Differences2x2(const unsigned char* rows[2], int& gx, int& gy) {
  const unsigned char* t = rows[0];
  const unsigned char* b = rows[1];
  gx = (t[1] + b[1]) - (t[0] + b[0]);
  gy = (b[0] + b[1]) - (t[0] + t[1]);
  ++rows[0];
  ++rows[1];
}

// Gives the same integers as SobelRow, but the pointers stand at the left column of the
// neighbourhood, not at its centre.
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
  // The threshold is tested before the clipping below, so thresholds above 255 still work.
  orientRow[k] = mag <= threshold ? 0 : OrientationCode(gx, gy);
  magRow[k] = static_cast<unsigned char>(mag > 255 ? 255 : mag);
}

void ImageGradient::Gradient3x3() {
  // Rows are read and written in place; the differences and magnitudes of a row first,
  // then the orientation codes of the pixels above the threshold.
  const int w = width;
  std::vector<int> gxs(w), gys(w);
  std::memset(magnitudeImage->RowPointer(0), 0, w);
  std::memset(orientationImage->RowPointer(0), 0, w);
  for (int j = 1; j <= height - 2; ++j) {
    unsigned char* outM = magnitudeImage->RowPointer(j);
    unsigned char* outO = orientationImage->RowPointer(j);
    SobelRow(inputImage->RowPointer(j - 1), inputImage->RowPointer(j), inputImage->RowPointer(j + 1), w, threshold,
             gxs.data(), gys.data(), outM, outO);
    // On entry outO holds SobelRow's flags. Each flag of 1 is replaced by its code, and the costly
    // angle is skipped for weak pixels.
    for (int k = 1; k <= w - 2; ++k)
      if (outO[k]) outO[k] = OrientationCode(gxs[k], gys[k]);
  }
  std::memset(magnitudeImage->RowPointer(height - 1), 0, w);
  std::memset(orientationImage->RowPointer(height - 1), 0, w);
}

void ImageGradient::Gradient2x2() {
  SlidingRows in(inputImage, 0, 2, 0, height - 1);
  SlidingRows outMag(magnitudeImage.get(), 0, 1, 0, height - 1);
  SlidingRows outOrient(orientationImage.get(), 0, 1, 0, height - 1);

  unsigned char* outM = nullptr;
  unsigned char* outO = nullptr;
  for (int i = 0; i <= height - 2; ++i) {
    // Fetched anew for each row, because Differences2x2 steps these pointers along.
    const unsigned char* rows[2] = {in.Row(0), in.Row(1)};
    CALIB3_ASSERT(rows[0] && rows[1]);
    outM = outMag.Row(0);
    outO = outOrient.Row(0);
    CALIB3_ASSERT(outM && outO);
    for (int j = 0; j <= width - 2; ++j) {
      int gx, gy;
      Differences2x2(rows, gx, gy);
      // Each side of a difference sums two pixels, hence the 2 where Sobel has 4: a straight step
      // of 255 gives 255 with either kernel.
      Store((std::abs(gx) + std::abs(gy)) / 2, gx, gy, outM, outO, j);
    }
    outM[width - 1] = 0;
    outO[width - 1] = 0;
    outMag.Write(outM, 0);
    outOrient.Write(outO, 0);
    // The result is not checked: on the last pass the two-row window already touches the bottom
    // row, while the one-row output windows can still move on.
    in.Advance();
    CALIB3_ASSERT(outMag.Advance());
    CALIB3_ASSERT(outOrient.Advance());
  }

  // The output windows now stand on the last row, which has no row below it to difference with.
  outM = outMag.Row(0);
  outO = outOrient.Row(0);
  CALIB3_ASSERT(outM && outO);
  std::memset(outM, 0, width);
  std::memset(outO, 0, width);
  outMag.Write(outM, 0);
  outOrient.Write(outO, 0);
}
