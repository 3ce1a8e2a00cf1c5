#include "Calib/detect/KeptPixels.h"

#include <gtest/gtest.h>

#include <random>

namespace {

GreyImage Pattern(int w, int h) {
  GreyImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Set(x, y, static_cast<unsigned char>(1 + (x * 7 + y * 13) % 251));
  return image;
}

// The kept boxes come back as they were, with their margin and at the frame's edges; what
// was not kept is 0 and not covered.
TEST(KeptPixels, RestoresTheBoxesKeptAndCoversNothingElse) {
  const GreyImage image = Pattern(200, 130);
  KeptPixels kept;
  const std::vector<PixelBox> boxes = {{10, 10, 40, 30}, {170, 100, 230, 160}};
  ASSERT_TRUE(kept.Keep("a.jpg", image, boxes, 3));
  const GreyImage back = kept.Restore("a.jpg", 200, 130);
  ASSERT_EQ(back.Width(), 200);
  for (const PixelBox& b : {PixelBox{7, 7, 43, 33}, PixelBox{167, 97, 200, 130}})
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) ASSERT_EQ(back.At(x, y), image.At(x, y)) << x << "," << y;
  EXPECT_EQ(back.At(100, 64), 0);
  const struct {
    PixelBox box;
    bool covered;
  } cases[] = {{{7, 7, 43, 33}, true},
               {{170, 100, 260, 200}, true},  // beyond the frame: only its part inside counts
               {{90, 50, 110, 70}, false},
               {{30, 20, 80, 30}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(kept.Covers("a.jpg", 200, 130, c.box), c.covered) << c.box.left << "," << c.box.top;
  EXPECT_FALSE(kept.Covers("a.jpg", 201, 130, {10, 10, 20, 20})) << "another size";
  EXPECT_FALSE(kept.Covers("b.jpg", 200, 130, {10, 10, 20, 20}));
  EXPECT_EQ(kept.Restore("b.jpg", 200, 130).Width(), 0);
}

// Past the bound nothing more is kept of a photograph; keeping it again replaces it.
TEST(KeptPixels, KeepsWithinItsBound) {
  const GreyImage image = Pattern(128, 128);
  KeptPixels kept(2 * 32 * 32 * 4);
  ASSERT_TRUE(kept.Keep("a.jpg", image, {{0, 0, 64, 64}}));  // four tiles
  EXPECT_EQ(kept.Bytes(), 4u * 32 * 32);
  EXPECT_TRUE(kept.Keep("b.jpg", image, {{64, 64, 128, 128}}));
  EXPECT_FALSE(kept.Keep("c.jpg", image, {{0, 0, 10, 10}}));
  EXPECT_EQ(kept.Restore("c.jpg", 128, 128).Width(), 0);
  EXPECT_TRUE(kept.Keep("a.jpg", image, {{0, 0, 10, 10}}));
  EXPECT_EQ(kept.Bytes(), 5u * 32 * 32);
  KeptPixels none(0);
  EXPECT_FALSE(none.Keep("a.jpg", image, {{0, 0, 10, 10}}));
}

// The pixels of a photograph come back to the last bit however they are held, in tiles
// cut by the frame's edges as well; smooth noisy areas take less room than they do in
// the photograph.
TEST(KeptPixels, KeepsEveryKindOfTileLosslesslyAndSmoothOnesSmaller) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 2);
  const struct {
    const char* name;
    int (*value)(int x, int y);
    bool smaller;
  } cases[] = {
      {"flat and noisy", [](int, int) { return 200; }, true},
      {"dark edge", [](int x, int) { return x < 47 ? 20 : 230; }, true},
      {"full range", [](int x, int y) { return 1 + (x * 7 + y * 13) % 251; }, false},
      {"black and white", [](int x, int y) { return (x + y) % 2 ? 255 : 0; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GreyImage image(101, 70);
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) {
        const double v = c.value(x, y) + (std::string(c.name) == "flat and noisy" ? noise(rng) : 0.0);
        image.Set(x, y, static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)));
      }
    KeptPixels kept;
    ASSERT_TRUE(kept.Keep("a.jpg", image, {{0, 0, 101, 70}}));
    const GreyImage back = kept.Restore("a.jpg", 101, 70);
    ASSERT_EQ(back.Width(), 101);
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 101; ++x) ASSERT_EQ(back.At(x, y), image.At(x, y)) << x << "," << y;
    if (c.smaller) {
      EXPECT_LT(kept.Bytes(), 4u * 3 * 32 * 32 * 3 / 4);
    }
  }
}

}  // namespace
