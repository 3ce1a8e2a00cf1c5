/*
 * Labels small pictures written as digits and checks which regions come back, with their labels,
 * values and pixel counts. Run comes before TakeRegions, which moves the list out. The cases cover
 * merging, separation by corner or value, the size limit and giving up; the last one measures a
 * region directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/Label.h"

namespace {

// Rows of digits, one pixel per character.
GreyImage Picture(std::initializer_list<std::string> rows) {
  const int h = static_cast<int>(rows.size());
  // The first row sets the width, so there must be one and no later row may be shorter.
  const int w = static_cast<int>(rows.begin()->size());
  GreyImage im(w, h);
  int y = 0;
  for (const std::string& r : rows) {
    for (int x = 0; x < w; ++x) im.Set(x, y, static_cast<unsigned char>(r[x] - '0'));
    ++y;
  }
  return im;
}

int Pixels(const LabelRegion& r) {
  int a, b, c, d, diag = 0, p;
  r.Bounds(a, b, c, d, diag, p);
  return p;
}

TEST(Label, EmptyImageHasNoRegions) {
  GreyImage im(7, 5);
  Label label(&im, 0, 0);
  EXPECT_EQ(label.Run(), 1);
  EXPECT_TRUE(label.TakeRegions().empty());
}

TEST(Label, UShapeMergesIntoTheCurrentRowsRegion) {
  GreyImage im = Picture({
      "1001",
      "1001",
      "1111",
      "0000",
  });
  Label label(&im, 0, 0);
  ASSERT_EQ(label.Run(), 1);
  auto regions = label.TakeRegions();
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0]->GetLabel(), 1);  // the bottom run joined label 1, which took label 2
  EXPECT_EQ(Pixels(*regions[0]), 8);
}

TEST(Label, MergeKeepsTheLabelOfTheCurrentRun) {
  GreyImage im = Picture({
      "1001",
      "0111",
  });
  // Row 1 starts a new region (3) that meets region 2 at column 3: 2 is merged into 3.
  Label label(&im, 0, 0);
  ASSERT_EQ(label.Run(), 1);
  auto regions = label.TakeRegions();
  // Region 1 touches the lower run only at a corner, so it stays apart, and with minPixels 0 its
  // single pixel is enough to keep it.
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0]->GetLabel(), 1);
  EXPECT_EQ(regions[1]->GetLabel(), 3);
  EXPECT_EQ(Pixels(*regions[1]), 4);
}

TEST(Label, DiagonalNeighboursAndDifferentValuesStayApart) {
  GreyImage im = Picture({
      "100",
      "012",
      "002",
  });
  Label label(&im, 0, 0);
  ASSERT_EQ(label.Run(), 1);
  auto regions = label.TakeRegions();
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(regions[0]->PixelValue(), 1);
  EXPECT_EQ(regions[1]->PixelValue(), 1);
  EXPECT_EQ(Pixels(*regions[2]), 2);
}

TEST(Label, SmallRegionsAreDroppedWhenTheyEnd) {
  GreyImage im = Picture({
      "1100222000",
      "1100222000",
      "0000000000",
      "0000000033",
  });
  Label label(&im, 0, 4);
  ASSERT_EQ(label.Run(), 1);
  auto regions = label.TakeRegions();
  // 4 pixels of 1 dropped, 6 pixels of 2 kept, 2 pixels of 3 in the last row kept.
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0]->PixelValue(), 2);
  EXPECT_EQ(regions[1]->PixelValue(), 3);

  GreyImage five = Picture({
      "11100",
      "11000",
      "00000",
  });
  // Five pixels are one more than the limit. The blank last row matters: a region still open there
  // would be kept whatever its size.
  Label label5(&five, 0, 4);
  ASSERT_EQ(label5.Run(), 1);
  EXPECT_EQ(label5.TakeRegions().size(), 1u);
}

TEST(Label, TooManyLabelsGivesUp) {
  GreyImage im(400, 400);
  // Each row sets 200 pixels and none share a side, so each would take a new label: 80000 in all,
  // past kMaxLabels.
  for (int y = 0; y < 400; ++y)
    for (int x = (y & 1); x < 400; x += 2) im.Set(x, y, 1);
  const int before = LabelRegion::LiveCount();
  {
    Label label(&im, 0, 0);
    EXPECT_EQ(label.Run(), 0);
    EXPECT_EQ(label.MessageId(), 547);
  }
  // The count is per thread and is taken after label is destroyed, so it shows that giving up
  // midway leaves no region behind.
  EXPECT_EQ(LabelRegion::LiveCount(), before);
}

TEST(LabelRegion, BoundsOfOneRun) {
  LabelRegion r(1, 1, new LabelRun(3, 7, 5));
  int minX, minY, maxX, maxY, diagonal = 0, pixels;
  r.Bounds(minX, minY, maxX, maxY, diagonal, pixels);
  EXPECT_EQ(minX, 3);
  EXPECT_EQ(maxX, 7);
  EXPECT_EQ(minY, 7);
  EXPECT_EQ(maxY, 7);
  EXPECT_EQ(pixels, 5);
  EXPECT_EQ(diagonal, 5);
  EXPECT_EQ(r.IsLargerThan(4), 1);
  EXPECT_EQ(r.IsLargerThan(5), 0);
}

}  // namespace
