/*
 * Checks the row window, the 3 x 3 mean and the gradient images on small synthetic images whose
 * results can be worked out by hand. The filter cases build an input, call Run, and only then take
 * the results, which own their pixels from that point. Expected values pin down truncating
 * division, zeroed borders, the strict threshold and the orientation coding.
 */
#include <gtest/gtest.h>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/ImageBlur.h"
#include "Calib/detect/ImageGradient.h"
#include "Calib/detect/SlidingRows.h"

namespace {

// Columns 0..lastDark are never written, so they rely on a new GreyImage starting at 0.
GreyImage StepImage(int w, int h, int lastDark, unsigned char light) {
  GreyImage im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = lastDark + 1; x < w; ++x) im.Set(x, y, light);
  return im;
}

TEST(SlidingRows, WindowStopsAtTheLastRowAndRefusesRowsOutsideIt) {
  GreyImage im(4, 5);
  for (int y = 0; y < 5; ++y) im.Set(0, y, static_cast<unsigned char>(10 * y));
  SlidingRows window(&im, 0, 3, 0, 4);
  // Row counts from the top of the window, so 3 is refused in a three-row window although the
  // image has a row 3.
  EXPECT_EQ(window.Row(3), nullptr);
  EXPECT_EQ(window.Row(-1), nullptr);
  ASSERT_EQ(window.Advance(), 1);
  ASSERT_EQ(window.Advance(), 1);  // rows 2..4: the last row is the image's last row
  EXPECT_EQ(window.Advance(), 0);
  EXPECT_EQ(window.Current(), 2);
  ASSERT_NE(window.Row(2), nullptr);
  // Window row 2 is now image row 4, whose first pixel is 40.
  EXPECT_EQ(window.Row(2)[0], 40);
}

TEST(SlidingRows, WritesGoToTheWindowRow) {
  GreyImage im(3, 3);
  SlidingRows window(&im, 0, 1, 0, 2);
  window.Advance();
  unsigned char data[3] = {7, 8, 9};
  window.Write(data, 0);
  // One Advance moved the single-row window to image row 1; At takes x before y.
  EXPECT_EQ(im.At(2, 1), 9);
  EXPECT_EQ(im.At(2, 0), 0);
}

TEST(ImageBlur, MeanUsesIntegerDivisionAndZeroesTheBorder) {
  GreyImage im(5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) im.Set(x, y, 200);
  im.Set(1, 1, 17);
  GreyImage small(3, 3);
  small.Set(0, 0, 9);
  small.Set(2, 2, 8);  // sum 17
  ImageBlur blur(&small);
  ASSERT_EQ(blur.Run(), 1);
  auto out = blur.TakeResult();
  // 17 / 9 truncates to 1, where rounding would give 2.
  EXPECT_EQ(out->At(1, 1), 1);

  ImageBlur big(&im);
  ASSERT_EQ(big.Run(), 1);
  auto b = big.TakeResult();
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(b->At(x, 0), 0);
    EXPECT_EQ(b->At(x, 3), 0);
  }
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(b->At(0, y), 0);
    EXPECT_EQ(b->At(4, y), 0);
  }
  // The neighbourhood of (2, 2) includes the 17 at (1, 1): 1617 / 9 = 179. That of (3, 2) starts
  // at column 2 and misses it.
  EXPECT_EQ(b->At(2, 2), (200 * 8 + 17) / 9);
  EXPECT_EQ(b->At(3, 2), 200);
}

TEST(ImageGradient, SobelOfAVerticalStep) {
  GreyImage im = StepImage(10, 6, 4, 100);
  ImageGradient g(&im, 5, 3);
  ASSERT_EQ(g.Run(), 1);
  auto mag = g.TakeMagnitude();
  auto orient = g.TakeOrientation();
  // The step lies between columns 4 and 5, and both see it: gx = 4 * 100 = 400, gy = 0, magnitude
  // 400 / 4 = 100.
  for (int k : {4, 5}) {
    EXPECT_EQ(mag->At(k, 2), 100) << k;
    EXPECT_EQ(orient->At(k, 2), 64) << k;
  }
  EXPECT_EQ(mag->At(3, 2), 0);
  EXPECT_EQ(orient->At(3, 2), 0);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(mag->At(x, 0), 0);
    EXPECT_EQ(orient->At(x, 5), 0);
  }
  EXPECT_EQ(mag->At(0, 2), 0);
  EXPECT_EQ(mag->At(9, 2), 0);
}

TEST(ImageGradient, OrientationCodes) {
  struct Case {
    int gx, gy;
    int code;
  } cases[] = {
      {400, 0, 64},    // theta = pi / 2
      {0, -400, 128},  // theta = pi
      {0, 400, 1},     // theta = 0
      {-400, 0, 191},  // theta = 3 pi / 2 (+ 2 pi)
      {-1, 1000, 254}, // just below 2 pi
  };
  for (const Case& c : cases) EXPECT_EQ(ImageGradient::OrientationCode(c.gx, c.gy), c.code) << c.gx << "," << c.gy;
}

TEST(ImageGradient, MagnitudeAtTheThresholdHasNoOrientation) {
  // A step of 20 gives Sobel magnitude 80 / 4 = 20.
  GreyImage im = StepImage(8, 5, 3, 20);
  // The comparison is strict: 20 does not exceed 20, so the code is 0 while the magnitude is still
  // stored.
  for (int threshold : {20, 19}) {
    ImageGradient g(&im, threshold, 3);
    ASSERT_EQ(g.Run(), 1);
    auto mag = g.TakeMagnitude();
    auto orient = g.TakeOrientation();
    EXPECT_EQ(mag->At(3, 2), 20);
    EXPECT_EQ(orient->At(3, 2), threshold == 20 ? 0 : 64);
  }
}

TEST(ImageGradient, MagnitudeIsClippedButTheThresholdSeesTheFullValue) {
  // Diagonal edge: at (2, 2) gx = gy = 765, so mag = 382, stored as 255.
  GreyImage im(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (x + y >= 5) im.Set(x, y, 255);
  // 300 lies between the stored 255 and the full 382, so testing the clipped value would lose the
  // orientation. Equal differences give theta = pi / 4 and 1 + int(31.75) = 32.
  ImageGradient g(&im, 300, 3);
  ASSERT_EQ(g.Run(), 1);
  auto mag = g.TakeMagnitude();
  auto orient = g.TakeOrientation();
  EXPECT_EQ(mag->At(2, 2), 255);
  EXPECT_EQ(orient->At(2, 2), 32);
}

TEST(ImageGradient, TwoByTwoComputesRowAndColumnZero) {
  GreyImage im = StepImage(6, 6, 0, 255);
  ImageGradient g(&im, 5, 2);
  ASSERT_EQ(g.Run(), 1);
  auto mag = g.TakeMagnitude();
  auto orient = g.TakeOrientation();
  // gx = 510 and gy = 0 give 510 / 2 = 255. Unlike the 3 x 3 kernel, this one has a full
  // neighbourhood at row and column 0.
  EXPECT_EQ(mag->At(0, 0), 255);
  EXPECT_EQ(orient->At(0, 0), 64);
  EXPECT_EQ(mag->At(1, 2), 0);
  EXPECT_EQ(mag->At(5, 2), 0);  // last column
  EXPECT_EQ(mag->At(0, 5), 0);  // last row
}

TEST(ImageGradient, RefusesOtherKernels) {
  GreyImage im(4, 4);
  ImageGradient g(&im, 5, 4);
  EXPECT_EQ(g.Run(), 0);
}

}  // namespace
