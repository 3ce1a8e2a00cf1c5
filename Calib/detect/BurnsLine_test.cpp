/*
 * Checks the line extraction in its parts and as a whole. The partition tables, the vote and the
 * plane fit are static methods, so they are tested on hand-made regions and sums without running
 * the blur or the gradient. FindCenter then runs on two small images, a uniform one that must give
 * nothing and a step that must give one line.
 */
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "Calib/detect/BurnsLine.h"
#include "Calib/detect/GreyImage.h"

namespace {

using Table = std::vector<std::pair<std::pair<int, int>, int>>;

Table Buckets(double offset) {
  Table t;
  for (const auto& b : BurnsLine::PartitionBuckets(36, offset)) t.push_back({{b->GetLow(), b->GetHigh()}, b->GetValue()});
  return t;
}

TEST(BurnsLine, PartitionTables) {
  // Ten buckets of 36 degrees get labels in steps of 255 / 11 = 23. The bound at 36 degrees is 36
  // / 360 * 254 + 1 = 26.4, cut to 26; it ends the first bucket, so the second is trimmed to start
  // at 27.
  const Table first = {{{1, 26}, 23},     {{27, 51}, 46},    {{52, 77}, 69},    {{78, 102}, 92},
                       {{103, 128}, 115}, {{129, 153}, 138}, {{154, 178}, 161}, {{179, 204}, 184},
                       {{205, 229}, 207}, {{230, 255}, 230}};
  // The last bucket, 342 to 378 degrees, wraps: it is split into 342..360 and 0..18, both labelled
  // 230. The second piece is inserted at the front and its high bound drops from 13 to 12, because
  // the next bucket already starts at 13.
  const Table second = {{{1, 12}, 230},    {{13, 39}, 23},    {{40, 64}, 46},    {{65, 89}, 69},
                        {{90, 115}, 92},   {{116, 140}, 115}, {{141, 166}, 138}, {{167, 191}, 161},
                        {{192, 216}, 184}, {{217, 242}, 207}, {{243, 255}, 230}};
  EXPECT_EQ(Buckets(0), first);
  EXPECT_EQ(Buckets(18), second);
}

TEST(BurnsLine, UniformImageHasNoLines) {
  // The blurred image's zero border makes an edge of a brighter uniform image; at 5 the
  // gradient stays at the threshold.
  GreyImage im(30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) im.Set(x, y, 5);
  BurnsLine burns(&im);
  EXPECT_EQ(burns.FindCenter(), 0);
  EXPECT_EQ(burns.MessageId(), 0);
}

// A region made of the given runs (row, first column, length).
std::unique_ptr<LabelRegion> Region(int label, std::initializer_list<std::array<int, 3>> runs) {
  std::unique_ptr<LabelRegion> r;
  for (const auto& run : runs) {
    // LabelRun takes the column before the row, the reverse of the order in `runs`.
    auto* lr = new LabelRun(run[1], run[0], run[2]);
    if (!r)
      r = std::make_unique<LabelRegion>(1, label, lr);
    else
      r->AddRun(lr);
  }
  return r;
}

TEST(BurnsLine, VoteTiesGoToTheFirstPartition) {
  LabelRegionList a, b;
  a.push_back(Region(1, {{0, 0, 4}}));
  b.push_back(Region(7, {{0, 0, 4}}));
  // Equal boxes paint equal lengths, and CompareLengths gives the second list a pixel only where
  // the first is strictly shorter. Region 7 therefore has 0 of 4 votes and is dropped.
  BurnsLine::Vote(a, b, 10, 10);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]->GetLabel(), 1);
  EXPECT_TRUE(b.empty());
}

TEST(BurnsLine, RegionSurvivesWithExactlyHalfItsVotes) {
  // Region 2 of the second partition: 4 pixels in row 0, columns 0..3. Region 1 of the
  // first partition covers `n` of them and is longer (a tall column), so it wins them.
  for (auto [n, survives] : {std::pair{2, true}, std::pair{3, false}}) {
    // With n = 2 region 2 keeps 2 votes of 4, and 2 < 4 / 2 is false, so it stays; with n = 3 its
    // single vote is too few.
    LabelRegionList a, b;
    auto tall = Region(1, {{0, 0, n}});
    for (int y = 1; y < 9; ++y) tall->AddRun(new LabelRun(0, y, 1));
    a.push_back(std::move(tall));
    b.push_back(Region(2, {{0, 0, 4}}));
    BurnsLine::Vote(a, b, 10, 10);
    bool found = false;
    // Vote moves the survivors of the second list into the first, so region 2 is looked for there.
    for (const auto& r : a) found |= r->GetLabel() == 2;
    EXPECT_EQ(found, survives) << n;
  }
}

// Sums of a record whose pixels all weigh 1, with an intensity that changes only along x. The ramp
// must stay within 0..255 for the cast to unsigned char.
RegionStats Ramp(int x0, int x1, int y0, int y1, double gain, double offset) {
  RegionStats r;
  r.minX = x0, r.maxX = x1, r.minY = y0, r.maxY = y1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double i = gain * x + offset;
      r.sumW += 1, r.sumX += x, r.sumY += y, r.sumI += i, r.sumXI += x * i, r.sumYI += y * i;
      r.sumXX += x * x, r.sumYY += y * y, r.sumXY += x * y;
      const unsigned char iv = static_cast<unsigned char>(i);
      if (iv < r.minIntensity) r.minIntensity = iv;
      if (iv > r.maxIntensity) r.maxIntensity = iv;
    }
  return r;
}

TEST(BurnsLine, VerticalEdgeRunsFromTheTopOfItsBoxToTheBottom) {
  // I = 10 x + 20 over columns 3..9: the mean 80 is crossed at x = 6.
  auto seg = BurnsLine::FitLineSegment(Ramp(3, 9, 2, 20, 10, 20));
  ASSERT_NE(seg, nullptr);
  // The fit works on pixel indices and adds 0.5 at the end to reach pixel centres, hence 6.5 for a
  // crossing at 6.
  EXPECT_NEAR(seg->GetStart().x, 6.5, 1e-9);
  EXPECT_NEAR(seg->GetEnd().x, 6.5, 1e-9);
  EXPECT_NEAR(seg->GetStart().y, 2.5, 1e-12);
  EXPECT_NEAR(seg->GetEnd().y, 20.5, 1e-12);
  // Intensity runs from 50 to 110, a contrast of 60; divided by the slope of 10 per pixel this
  // gives the width of 6.
  EXPECT_EQ(seg->GetContrast(), 60);
  EXPECT_NEAR(seg->GetSteepness(), 10, 1e-9);
  EXPECT_NEAR(seg->GetWidth(), 6, 1e-9);
}

TEST(BurnsLine, HorizontalEdgeRunsFromLeftToRight) {
  RegionStats r = Ramp(2, 20, 3, 9, 0, 0);
  // I = 10 y + 20: rebuild the sums with the ramp along y.
  r = RegionStats();
  r.minX = 2, r.maxX = 20, r.minY = 3, r.maxY = 9;
  for (int y = 3; y <= 9; ++y)
    for (int x = 2; x <= 20; ++x) {
      const double i = 10.0 * y + 20;
      r.sumW += 1, r.sumX += x, r.sumY += y, r.sumI += i, r.sumXI += x * i, r.sumYI += y * i;
      r.sumXX += x * x, r.sumYY += y * y, r.sumXY += x * y;
    }
  r.minIntensity = 50, r.maxIntensity = 110;
  // The crossings with the box's left and right sides are the closer pair here, so the segment
  // starts at minX: 2 + 0.5.
  auto seg = BurnsLine::FitLineSegment(r);
  ASSERT_NE(seg, nullptr);
  EXPECT_NEAR(seg->GetStart().x, 2.5, 1e-12);
  EXPECT_NEAR(seg->GetEnd().x, 20.5, 1e-12);
  EXPECT_NEAR(seg->GetStart().y, 6.5, 1e-9);
}

TEST(BurnsLine, NoSegmentFromFlatOrTinyRegions) {
  RegionStats flat = Ramp(3, 9, 2, 20, 0, 77);
  EXPECT_EQ(BurnsLine::FitLineSegment(flat), nullptr);
  // Its intensity limits are still 255 and 0, so the equal-intensity check lets it through; the
  // sums are all zero and define no plane.
  RegionStats empty;  // a region below 5 pixels accumulates nothing
  empty.minX = 1, empty.maxX = 2, empty.minY = 1, empty.maxY = 2;
  EXPECT_EQ(BurnsLine::FitLineSegment(empty), nullptr);
}

TEST(BurnsLine, StepEdgeImageGivesAVerticalSegment) {
  GreyImage im(40, 40);
  // Pixel centres lie at half positions, so the step between columns 19 and 20 is at x = 20.
  for (int y = 0; y < 40; ++y)
    for (int x = 20; x < 40; ++x) im.Set(x, y, 200);
  BurnsLine burns(&im);
  ASSERT_EQ(burns.FindCenter(), 1);
  auto lines = burns.TakeResult();
  // The bright half also steps down to the blur's zero border; a count of one requires that this
  // yields no segment.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]->GetStart().x, 20, 0.05);
  EXPECT_NEAR(lines[0]->GetEnd().x, 20, 0.05);
  EXPECT_NEAR(lines[0]->Angle(), 90, 1e-3);
}

}  // namespace
