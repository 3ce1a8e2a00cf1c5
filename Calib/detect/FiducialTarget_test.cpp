/*
 * Checks that a click near a drawn mark is pulled onto the mark's true position, on rendered film
 * scans whose true positions are known. The tests take a shared scan, turn its photograph to grey,
 * click at a chosen offset from a true position and compare the answer with the truth. Refused
 * measurements must hand the click back, and one test goes through a saved file instead of a
 * memory image.
 */
#include "Calib/detect/FiducialTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Calib/detect/GreyImage.h"
#include "tests/support/FilmScanRenderer.h"
#include "tests/support/RenderedScenes.h"
#include "tests/support/TempDir.h"

namespace {

using namespace calib3::test;

// One scan per kind at 50 px/mm, blurred and noisy as photographs, shared by the tests.
const FilmScan& Scan(FilmFiducialKind kind) {
  // Rendered at the first request for a kind and kept until the program ends. A std::map does not
  // move its entries, so a reference returned earlier stays valid when another kind is added.
  static std::map<FilmFiducialKind, FilmScan> scans;
  auto it = scans.find(kind);
  if (it == scans.end()) {
    RenderOptions o = PhotographOptions(7, 2);
    o.colour = false;
    it = scans.emplace(kind, RenderFilmScan(FilmCamera35(), FilmStations(3)[1], RenderGrid(), ScannerPlacement(1, 50),
                                            kind, o))
             .first;
  }
  return it->second;
}

TEST(FiducialTarget, MeasuresEachKindFromClicksOff) {
  // Clicks 2 px off in the eight directions: every kind comes back to its truth (at
  // 50 px/mm; a corner's two edges are shorter than a cross's four).
  struct Case {
    FilmFiducialKind drawn;
    FiducialKind asked;
    FiducialKind found;
  };
  const Case cases[] = {{FilmFiducialKind::Cross, FiducialKind::Any, FiducialKind::Cross},
                        {FilmFiducialKind::Cross, FiducialKind::Cross, FiducialKind::Cross},
                        {FilmFiducialKind::Dot, FiducialKind::Any, FiducialKind::Dot},
                        {FilmFiducialKind::Dot, FiducialKind::Dot, FiducialKind::Dot},
                        {FilmFiducialKind::Corner, FiducialKind::Any, FiducialKind::Corner},
                        {FilmFiducialKind::Corner, FiducialKind::Corner, FiducialKind::Corner}};
  for (const Case& c : cases) {
    const FilmScan& scan = Scan(c.drawn);
    const GreyImage grey = scan.photo.ToGrey();
    // The largest error over all marks and directions of one case, so the limit below holds for
    // each single measurement and not just on average.
    double worst = 0;
    for (const auto& truth : scan.fiducials)
      for (int k = 0; k < 8; ++k) {
        // Steps of 45 degrees: k = 1 moves the click by about (1.41, 1.41) px.
        const double a = k * M_PI / 4;
        const FiducialMeasurement m =
            MeasureFiducial(grey, truth[0] + 2 * std::cos(a), truth[1] + 2 * std::sin(a), c.asked);
        // Stops here on a failure, because a failed measurement returns the click and would add a
        // misleading 2 px error to the worst case.
        ASSERT_TRUE(m.ok) << static_cast<int>(c.drawn) << " " << k;
        EXPECT_EQ(m.kind, c.found);
        EXPECT_GT(m.sigma, 0);
        worst = std::max(worst, std::hypot(m.x - truth[0], m.y - truth[1]));
      }
    EXPECT_LT(worst, c.drawn == FilmFiducialKind::Corner ? 0.15 : 0.03) << static_cast<int>(c.drawn) << " " << static_cast<int>(c.asked);
  }
}

TEST(FiducialTarget, MeasuresAFrameCornerWithinAFewHundredthsOfAPixel) {
  // The frame's edges run nearly along the pixel rows: where the edges' places are read
  // off interpolated profiles, or only near the click, the corner lands 0.05-0.1 px off.
  const FilmScan& scan = Scan(FilmFiducialKind::Corner);
  const GreyImage grey = scan.photo.ToGrey();
  // Sums squared distances over both axes, so the limit at the end is on the root mean square
  // distance, not on the error per axis.
  double sq = 0;
  int count = 0;
  for (const auto& truth : scan.fiducials)
    for (double radius : {1.0, 2.0})
      for (int k = 0; k < 8; ++k) {
        // Adding the radius, as radians, turns the two rings against each other: k = 0 clicks at
        // about 57 degrees for 1 px and 115 degrees for 2 px, so they test different directions.
        const double a = k * M_PI / 4 + radius;
        const FiducialMeasurement m = MeasureFiducial(grey, truth[0] + radius * std::cos(a), truth[1] + radius * std::sin(a));
        ASSERT_TRUE(m.ok);
        sq += std::pow(m.x - truth[0], 2) + std::pow(m.y - truth[1], 2);
        ++count;
      }
  EXPECT_LT(std::sqrt(sq / count), 0.035);
}

TEST(FiducialTarget, KeepsTheClickWhereNothingIsThereOrTheMarkIsFar) {
  const FilmScan& scan = Scan(FilmFiducialKind::Cross);
  const GreyImage grey = scan.photo.ToGrey();
  const auto truth = scan.fiducials[0];
  struct Case {
    double x, y;
    FiducialKind kind;
    FiducialSearch search;
  };
  // The braces set halfBox and maxMove; cornerHalfBox keeps its default. The first click is 5 px
  // from the mark (4 and 3 along the axes) against an allowed 2.
  const Case cases[] = {
      {truth[0] + 4, truth[1] - 3, FiducialKind::Any, {24, 2.0}},       // farther than allowed
      {truth[0] + 0.5, truth[1], FiducialKind::Corner, {24, 5.0}},     // a cross is no corner
      {5.5, 5.5, FiducialKind::Any, {4, 5.0}},                          // plain dark film
      {-100, 20, FiducialKind::Any, {24, 5.0}},                         // outside the scan
      {std::nan(""), 20, FiducialKind::Any, {24, 5.0}},
  };
  for (const Case& c : cases) {
    const FiducialMeasurement m = MeasureFiducial(grey, c.x, c.y, c.kind, c.search);
    EXPECT_FALSE(m.ok) << c.x << " " << c.y;
    // NaN compares unequal even to itself, so the returned x can be compared for finite clicks
    // only; y is checked for every case.
    if (std::isfinite(c.x)) {
      EXPECT_EQ(m.x, c.x);
    }
    EXPECT_EQ(m.y, c.y);
  }
}

TEST(FiducialTarget, MeasuresInAFileAndKeepsTheClickOfAnUnreadableOne) {
  const FilmScan& scan = Scan(FilmFiducialKind::Cross);
  TempDir dir;
  const std::string path = dir.file("scan.pgm");
  ASSERT_TRUE(scan.photo.SavePnm(path));
  const auto truth = scan.fiducials[3];
  // The click is about 1.41 px off, so the 0.1 px tolerances below fail if the click is merely
  // returned.
  const FiducialMeasurement m = MeasureFiducialInFile(path, truth[0] - 1, truth[1] + 1);
  ASSERT_TRUE(m.ok);
  EXPECT_NEAR(m.x, truth[0], 0.1);
  EXPECT_NEAR(m.y, truth[1], 0.1);
  // This name was never written in the temporary directory, so the read has to fail.
  const FiducialMeasurement missing = MeasureFiducialInFile(dir.file("none.pgm"), 10, 12);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.x, 10);
}

}  // namespace
