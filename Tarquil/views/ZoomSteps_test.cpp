/*
 * Checks the zoom arithmetic with and without a zoom table. Each test holds its own
 * ScopedPreferences, which must exist before WriteTable or any zoom call, since ZoomSteps reads
 * the table from the preferences each time. Expected states are written as num, den, step, so a
 * wrong step fails a test even when the zoom itself is right.
 */
#include "Tarquil/views/ZoomSteps.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedPreferences.h"

namespace {

// Writes the entries at indexes 0, 1, 2 and so on; the first must be above 0 for the table to
// count.
void WriteTable(ScopedPreferences& settings, std::initializer_list<double> entries) {
  int i = 0;
  for (double v : entries) settings->Write(kSettingImageZoom, v, i++);
}

TEST(ZoomSteps, WithoutATableTheZoomMovesOneUnitPerStep) {
  ScopedPreferences settings;
  ZoomState one;
  EXPECT_EQ(ZoomSteps::ZoomIn(one), (ZoomState{2, 3, 1}));
  EXPECT_EQ(ZoomSteps::ZoomIn(ZoomSteps::ZoomIn(one)), (ZoomState{2, 4, 2}));
  EXPECT_EQ(ZoomSteps::ZoomOut(one), (ZoomState{3, 2, 1}));
  // From 3/2 the way in leads back to 2/2 and step 0, not to a larger denominator.
  EXPECT_EQ(ZoomSteps::ZoomIn(ZoomState{3, 2, 1}), one);
  EXPECT_EQ(ZoomSteps::ZoomOut(ZoomState{2, 3, 1}), one);
  // Without a table the step lookup gives 0 whatever the value.
  EXPECT_EQ(ZoomSteps::StepForZoom(40), 0);
}

TEST(ZoomSteps, ATableGivesTheStepsAndContinuesOneUnitPastItsEnd) {
  ScopedPreferences settings;
  WriteTable(settings, {1, 1.5, 3});
  ZoomState z;
  z = ZoomSteps::ZoomIn(z);
  EXPECT_EQ(z, (ZoomState{2, 3, 1}));
  z = ZoomSteps::ZoomIn(z);
  EXPECT_EQ(z, (ZoomState{2, 6, 2}));
  // Entry 3 does not exist, so the denominator goes from 6 to 7 while the step still counts on.
  z = ZoomSteps::ZoomIn(z);  // past the end
  EXPECT_EQ(z, (ZoomState{2, 7, 3}));
  // Back at step 2 the table applies again and gives 6.
  z = ZoomSteps::ZoomOut(z);
  EXPECT_EQ(z, (ZoomState{2, 6, 2}));
  z = ZoomSteps::ZoomOut(z);
  EXPECT_EQ(z, (ZoomState{2, 3, 1}));
  z = ZoomSteps::ZoomOut(z);
  EXPECT_EQ(z, (ZoomState{2, 2, 0}));
  z = ZoomSteps::ZoomOut(z);  // the table serves both directions
  EXPECT_EQ(z, (ZoomState{3, 2, 1}));

  struct Case {
    // The doubled entries are 2, 3 and 6: 5 is covered by step 2, while 7 and 40 pass all three
    // entries.
    int value, step;
  } cases[] = {{1, 0}, {2, 0}, {3, 1}, {5, 2}, {6, 2}, {7, 3}, {40, 3}};
  for (const Case& c : cases) EXPECT_EQ(ZoomSteps::StepForZoom(c.value), c.step) << c.value;
  EXPECT_EQ(ZoomSteps::ZoomFactor(1), 3);
  EXPECT_EQ(ZoomSteps::ZoomFactor(3), -1);
  EXPECT_EQ(ZoomSteps::ZoomFactor(-1), -1);
}

TEST(ZoomSteps, AZeroEntryFallsBackToOneUnit) {
  ScopedPreferences settings;
  WriteTable(settings, {1, 0, 3});
  // The factor 0 is not taken as a denominator; 2 + 1 = 3 is used.
  EXPECT_EQ(ZoomSteps::ZoomIn(ZoomState{}), (ZoomState{2, 3, 1}));
}

// Entries far beyond any zoom are taken as the largest magnification, not converted
// past the range of a zoom integer.
TEST(ZoomSteps, TableEntriesAreBoundedByTheLargestZoom) {
  ScopedPreferences settings;
  WriteTable(settings, {1, 20000, 1e9, 1e300});
  for (int step : {1, 2, 3}) EXPECT_EQ(ZoomSteps::ZoomFactor(step), 30000) << step;
  ZoomState z = ZoomSteps::ZoomIn(ZoomSteps::ZoomIn(ZoomState{}));
  EXPECT_EQ(z, (ZoomState{2, 30000, 2}));
  // Steps 2 and 3 hold the same capped entry, so the step moves on but the zoom stays.
  EXPECT_EQ(ZoomSteps::ZoomIn(z), (ZoomState{2, 30000, 3}));
  EXPECT_EQ(ZoomSteps::StepForZoom(30000), 1);
  // 30001 exceeds even the capped entries and so passes all four.
  EXPECT_EQ(ZoomSteps::StepForZoom(30001), 4);
}

TEST(ZoomSteps, FitTakesTheLargestStepThatFits) {
  ScopedPreferences settings;
  struct Case {
    int imageWidth, imageHeight, width, height;
    ZoomState zoom;
  } cases[] = {
      {3000, 2000, 640, 480, {10, 2, 0}},  // 600 x 400
      {100, 80, 640, 480, {2, 11, 0}},     // 550 x 440: 2/12 fills the height
      {640, 480, 640, 480, {2, 2, 0}},     // exactly the window
      {640, 100, 640, 480, {2, 2, 0}},     // fills the width exactly
      {641, 480, 640, 480, {3, 2, 0}},
      {1, 1, 3, 3, {2, 5, 0}},             // 2/5: 2.5 x 2.5; 2/6 would be 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageWidth << "x" << c.imageHeight);
    ZoomState z = ZoomSteps::FitZoom(c.imageWidth, c.imageHeight, c.width, c.height);
    EXPECT_EQ(z, c.zoom);
    // Truncated as in FitZoom, since a fraction of a pixel over the area still counts as fitting.
    EXPECT_LE(int(double(c.imageWidth) * z.den / z.num), c.width);
    EXPECT_LE(int(double(c.imageHeight) * z.den / z.num), c.height);
  }
}

TEST(ZoomSteps, FitSetsTheStepOfATable) {
  ScopedPreferences settings;
  WriteTable(settings, {1, 1.5, 3});
  EXPECT_EQ(ZoomSteps::FitZoom(100, 80, 640, 480), (ZoomState{2, 11, 3}));
  // 3/2 leaves 666 pixels of width, too many, and 4/2 leaves 500 x 400; numerator 4 lies between 3
  // and 6, hence step 2.
  EXPECT_EQ(ZoomSteps::FitZoom(1000, 800, 640, 480), (ZoomState{4, 2, 2}));
}

TEST(ZoomSteps, AreaZoomFillsTheViewWithTheArea) {
  ScopedPreferences settings;
  struct Case {
    // The area in image pixels; the view is 600 x 400 throughout.
    double width, height;
    ZoomState zoom;
  } cases[] = {
      {30, 20, {2, 40, 0}},       // s = 20
      {600, 400, {2, 2, 0}},      // s = 1
      {1200, 400, {4, 2, 0}},     // s = 0.5
      {0, 0, {2, 30000, 0}},      // capped at 15000
      {0.01, 400, {2, 2, 0}},     // the height decides
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZoomSteps::AreaZoom(c.width, c.height, 600, 400), c.zoom) << c.width << "x" << c.height;
}

}  // namespace
