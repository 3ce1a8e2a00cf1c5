/*
 * Exercises the centre search mostly through its static steps, fed with hand-made segments and
 * candidate crossings, so expected values can be worked out on paper. Only the clipping test needs
 * an image, and its pixels do not matter. The centre argument is both input and output: it enters
 * as the expected position and leaves as the estimate, so each call gets a fresh one.
 */
#include <gtest/gtest.h>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/SubPixelTarget.h"

namespace {

std::unique_ptr<LineSegment> Edge(double x0, double y0, double x1, double y1, double contrast) {
  auto s = std::make_unique<LineSegment>(PixelPoint{x0, y0}, PixelPoint{x1, y1});
  s->SetContrast(contrast);
  return s;
}

TEST(SubPixelTarget, BoxOutsideTheImageOrClippedTooSmall) {
  GreyImage im(100, 80);
  ScoredPoint p{10, 10};
  SubPixelTarget outside(&im, PixelBox{200, 10, 240, 50}, p, 0.75, 20);
  EXPECT_EQ(outside.FindTargetCenter(), 0);
  // Side 26 clipped to 19 at the right edge: 75 % of 26 is 19.5, truncated 19, raised to 20.
  SubPixelTarget clipped(&im, PixelBox{81, 10, 107, 36}, p, 0.75, 20);
  EXPECT_EQ(clipped.ClipSearchBox(), 0);
  // One pixel further left leaves 100 - 80 = 20 columns, exactly the least allowed.
  SubPixelTarget kept(&im, PixelBox{80, 10, 106, 36}, p, 0.75, 20);
  EXPECT_EQ(kept.ClipSearchBox(), 1);
  EXPECT_EQ(kept.SearchBox().right, 100);
  // Wholly inside the image, yet refused: 75 % of 19 truncates to 14, so the minimum of 20
  // decides.
  SubPixelTarget tiny(&im, PixelBox{10, 10, 29, 29}, p, 0.75, 20);
  EXPECT_EQ(tiny.ClipSearchBox(), 0);
}

TEST(SubPixelTarget, RightAngleCrossingIsTheCentre) {
  LineSegmentList lines;
  lines.push_back(Edge(10, 0, 10, 20, 100));  // vertical
  lines.push_back(Edge(0, 10, 20, 10, 100));  // horizontal
  ScoredPoint centre{11, 9, 0, 0};
  ASSERT_EQ(SubPixelTarget::EstimateCenter(lines, centre, 2, 40), 1);
  EXPECT_DOUBLE_EQ(centre.x, 10);
  EXPECT_DOUBLE_EQ(centre.y, 10);
}

TEST(SubPixelTarget, NearlyParallelSegmentsGiveNoCentre) {
  for (double endY : {2.0, -2.0}) {  // within 15 degrees of parallel, then of anti-parallel
    LineSegmentList lines;
    lines.push_back(Edge(0, 10, 20, 10, 100));
    // The slope is 2 in 20, about 5.7 degrees. The second form swaps the ends, so the segment runs
    // right to left and the directions differ by nearly 180 degrees.
    if (endY > 0)
      lines.push_back(Edge(0, 10, 20, 10 + endY, 100));
    else
      lines.push_back(Edge(20, 10 - endY, 0, 10, 100));
    ScoredPoint centre{10, 10, 0, 0};
    EXPECT_EQ(SubPixelTarget::EstimateCenter(lines, centre, 2, 40), 0);
  }
}

// Each case breaks one limit and keeps the other two. Losing the horizontal segment leaves the
// vertical one with nothing to cross.
TEST(SubPixelTarget, RejectedSegmentsDoNotCount) {
  struct Case {
    double contrast, length, offset;
  } cases[] = {{9, 20, 0}, {100, 7.9, 0}, {100, 20, 10.5}};  // contrast, length, distance
  for (const Case& c : cases) {
    LineSegmentList lines;
    lines.push_back(Edge(10, 0, 10, 20, 100));
    lines.push_back(Edge(0, 10 + c.offset, c.length, 10 + c.offset, c.contrast));
    ScoredPoint centre{10, 10, 0, 0};
    EXPECT_EQ(SubPixelTarget::EstimateCenter(lines, centre, 2, 40), 0) << c.contrast;
  }
}

// Half the score lands midway between the two extremes: (0.1 + 10) / 2 = 5.05.
TEST(SubPixelTarget, DeviationFollowsTheMeanScore) {
  // With w = 40, maxDist = 10: a mean score of 1 gives 0.1 px, 0.5 gives 5.05 px.
  for (auto [score, sd] : {std::pair{1.0, 0.1}, std::pair{0.5, 5.05}}) {
    std::vector<ScoredPoint> candidates = {{10, 10, score, score}};
    ScoredPoint centre{10, 10, 0, 0};
    ASSERT_EQ(SubPixelTarget::AverageCandidates(candidates, centre, 10), 1);
    EXPECT_NEAR(centre.varX, sd * sd, 1e-12);
    EXPECT_NEAR(centre.varY, sd * sd, 1e-12);
  }
}

TEST(SubPixelTarget, ThreeCandidatesAreAveragedFourAreClustered) {
  ScoredPoint expected{10, 10, 0, 0};
  std::vector<ScoredPoint> three = {{9, 10, 1, 1}, {11, 10, 1, 1}, {10, 13, 1, 1}};
  ScoredPoint c3 = expected;
  ASSERT_EQ(SubPixelTarget::AverageCandidates(three, c3, 10), 1);
  EXPECT_DOUBLE_EQ(c3.x, 10);
  EXPECT_DOUBLE_EQ(c3.y, 11);

  // Two tight pairs far apart: the threshold falls in the gap, each pair merges to its
  // midpoint, and the two midpoints are averaged.
  std::vector<ScoredPoint> four = {{8, 10, 1, 1}, {12, 10, 1, 1}, {8, 10.2, 1, 1}, {12, 10.4, 1, 1}};
  // Pair distances start 0.2, 0.4, 4.0; the widest gap lies between the last two, so the threshold
  // is 2.2.
  EXPECT_NEAR(SubPixelTarget::MergeThreshold(four), (0.4 + 4.0) / 2, 1e-12);
  ScoredPoint c4 = expected;
  ASSERT_EQ(SubPixelTarget::AverageCandidates(four, c4, 10), 1);
  // Merging edits the caller's vector, leaving one entry per cluster.
  EXPECT_EQ(four.size(), 2u);
  EXPECT_DOUBLE_EQ(c4.x, 10);
  EXPECT_DOUBLE_EQ(c4.y, (10.1 + 10.2) / 2);
}

// Five candidates are enough for clustering, but every pair distance is 0, so there is no gap to
// split at.
TEST(SubPixelTarget, CoincidentCandidatesGiveTheirPosition) {
  std::vector<ScoredPoint> same(5, ScoredPoint{7.25, 8.5, 1, 1});
  ScoredPoint c{7, 8, 0, 0};
  ASSERT_EQ(SubPixelTarget::AverageCandidates(same, c, 10), 1);
  EXPECT_DOUBLE_EQ(c.x, 7.25);
  EXPECT_DOUBLE_EQ(c.y, 8.5);
}

// The second candidate matches in y and misses by 15 in x, beyond the limit of 10.
TEST(SubPixelTarget, CandidatesFarFromTheExpectedPositionGiveNothing) {
  std::vector<ScoredPoint> far = {{30, 30, 1, 1}, {-5, 10, 1, 1}};
  ScoredPoint c{10, 10, 0, 0};
  EXPECT_EQ(SubPixelTarget::AverageCandidates(far, c, 10), 0);
}

}  // namespace
