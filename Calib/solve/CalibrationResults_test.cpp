/*
 * Checks the gathered results against a made-up scene with known disturbances. The fixture spoils
 * chosen marks, runs the calibration and gathers the results once per test, and the tests then
 * only read them: ordering and rejection first, then parameters and coverage, then the lens field.
 * The last test stands apart from the fixture and covers a run that fails.
 */
#include "Calib/solve/CalibrationResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "tests/support/CalibrationScene.h"

namespace {

using namespace calib3;
using namespace calib3::testing;

// The index is the place in the project's photograph list, the same number that the results store
// as photo, and it must lie within the list.
Photograph* PhotoAt(Project& project, int i) {
  return static_cast<Photograph*>(project.GetPhotoCollection()->GetPhotographs()->idAt(i));
}

// Photograph 3's marks are three times as noisy and one mark of photograph 7 is 20 px off:
// the figures name them first; the rest follow from the run.
class CalibrationResultsTest : public ::testing::Test {
 protected:
  // The marks have to be disturbed before Run, as the residuals come from that run, and From needs
  // the result project that Run leaves behind.
  void SetUp() override {
    // The fixed seed repeats the same noise in each test, so the tolerances below meet the same
    // data.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.6);
    ChangableCollection* marks = PhotoAt(*scene.project, 3)->GetMarkedPoints();
    // The photograph's first four marks keep their positions; noise goes on the later ones only.
    for (int i = 4; i < marks->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
      Point2DRandom p = mark->GetPosition();
      p.x().Value() += noise(rng);
      p.y().Value() += noise(rng);
      mark->SetPosition(p);
    }
    auto* wrong = static_cast<MarkedPoint*>(PhotoAt(*scene.project, 7)->GetMarkedPoints()->idAt(20));
    // The id, not the pointer, is kept, because the results name a mark's point by id.
    wrongId = wrong->GetObjectPoint()->GetId();
    Point2DRandom p = wrong->GetPosition();
    p.x().Value() += 20;
    wrong->SetPosition(p);
    // A fatal failure here makes the framework skip the test body, so no test reads results that
    // were never filled.
    ASSERT_EQ(calibrate.Run(), 1) << calibrate.GetSolution().failure;
    solved.reset(static_cast<Project*>(calibrate.GetResult()));
    results = CalibrationResults::From(calibrate, *solved);
  }

  // Declaration order matters: calibrate is initialised from scene.project, so scene must come
  // first, and it is also destroyed after calibrate.
  GridScene scene{9};
  Calibrate calibrate{scene.project.get()};
  std::unique_ptr<Project> solved;
  CalibrationResults results;
  long wrongId = 0;
};

TEST_F(CalibrationResultsTest, PhotographsWorstFirstAndTheWrongMarkAtTheTopOfTheWorst) {
  ASSERT_EQ(results.photos.size(), 12u);
  EXPECT_EQ(results.photos.front().photo, 3);
  for (size_t i = 1; i < results.photos.size(); ++i) EXPECT_GE(results.photos[i - 1].rmsPx, results.photos[i].rmsPx);
  // If the path had no separator, find_last_of would give npos, and npos + 1 wraps to 0, leaving
  // the whole name.
  EXPECT_EQ(results.photos.front().file, PhotoAt(*solved, 3)->GetFileName().str().substr(
                                             PhotoAt(*solved, 3)->GetFileName().str().find_last_of("/\\") + 1));
  EXPECT_EQ(results.FindPhoto(3), 0);
  EXPECT_EQ(results.FindPhoto(99), -1);
  ASSERT_FALSE(results.worst.empty());
  EXPECT_LE(results.worst.size(), static_cast<size_t>(CalibrationResults::kWorstMarks));
  const CalibrationResults::Mark& top = results.marks[results.worst.front()];
  EXPECT_EQ(top.photo, 7);
  EXPECT_EQ(top.pointId, wrongId);
  EXPECT_TRUE(top.rejected);
  // The residual is the marked position less the computed one, so a mark moved by +20 px shows
  // about +20. The margin allows for its own noise and the fit.
  EXPECT_NEAR(top.du, 20, 1.5);
  EXPECT_EQ(results.rejectedMarks, std::count_if(results.marks.begin(), results.marks.end(),
                                                 [](const CalibrationResults::Mark& m) { return m.rejected; }));
  EXPECT_EQ(results.keptMarks + results.rejectedMarks, static_cast<int>(results.marks.size()));
  // The overall RMS lies among the photographs' own.
  EXPECT_LE(results.rmsPx, results.photos.front().rmsPx);
  EXPECT_GE(results.rmsPx, results.photos.back().rmsPx);
}

TEST_F(CalibrationResultsTest, ParametersCoverageAndWarningAreTheRunsOwn) {
  ASSERT_EQ(results.parameters.size(), 7u);
  EXPECT_NEAR(results.parameters[0].value, scene.truth.focal * 1000, 0.1);
  EXPECT_EQ(results.parameters[3].name, "K1");
  size_t poor = 0;
  for (const CalibrationResults::Parameter& p : results.parameters) {
    EXPECT_GT(p.sd, 0) << p.name;
    EXPECT_GT(p.cornerPx, 0) << p.name;
    // A bool adds as 0 or 1, so this counts the flagged parameters.
    poor += p.poor;
  }
  EXPECT_EQ(poor, calibrate.GetPoorParameters().size());
  EXPECT_EQ(results.warning, calibrate.GetWarning());
  // Every kept mark in the frame is counted in its cell.
  EXPECT_EQ(std::accumulate(results.coverage.begin(), results.coverage.end(), 0), results.keptMarks);
  EXPECT_DOUBLE_EQ(results.coverageArea, calibrate.GetCoverage().area);
  EXPECT_FALSE(results.uncertainty.Empty());
}

// The camera's K1 is negative: the correction pulls the frame's corners towards the
// principal point and leaves it in place.
TEST_F(CalibrationResultsTest, LensFieldPointsInwardsAtTheCornersAndVanishesAtThePrincipalPoint) {
  const ProjectionGrid& g = results.lensGrid;
  ASSERT_EQ(results.lensShiftPx.size(), static_cast<size_t>(g.Size()));
  const double cx = 0.5 * results.width, cy = 0.5 * results.height;
  for (const auto& [i, j] : {std::pair{0, 0}, std::pair{g.columns - 1, 0}, std::pair{0, g.rows - 1},
                             std::pair{g.columns - 1, g.rows - 1}}) {
    const auto& s = results.lensShiftPx[j * g.columns + i];
    // The dot product of the shift and the offset from the frame's centre is negative when the
    // shift points inwards. At corner 0,0 both offsets are negative, so the shift must be mainly
    // positive.
    EXPECT_LT(s[0] * (i * g.stepPx - cx) + s[1] * (j * g.stepPx - cy), 0) << i << "," << j;
    EXPECT_GT(std::hypot(s[0], s[1]), 5) << i << "," << j;
  }
  // The grid position nearest the frame's centre stands in for the principal point, so the shift
  // is only required to be small, not zero.
  const auto& centre = results.lensShiftPx[std::lround(cy / g.stepPx) * g.columns + std::lround(cx / g.stepPx)];
  EXPECT_LT(std::hypot(centre[0], centre[1]), 1.0);
}

// Zero image sizes make the run fail. The scene's own project can be passed as the solved one
// because From returns before touching it.
TEST(CalibrationResults, FailedRunGivesNone) {
  GridScene scene(5, 6);
  for (int i = 0; i < 6; ++i) PhotoAt(*scene.project, i)->SetImageSize(0, 0);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 0);
  EXPECT_TRUE(CalibrationResults::From(calibrate, *scene.project).Empty());
}

}  // namespace
