/*
 * Runs Calibrate on synthetic grid scenes whose true camera is known, and checks the solved
 * camera, the residuals, the warnings and the ways a run can fail or be cancelled. A typical test
 * builds a GridScene, spoils its project where a fault is wanted, calls Run and takes ownership of
 * the project from GetResult. Run has to come before the getters for solution, residuals and
 * coverage, because they describe that run. The helpers that count photographs or sort marks are
 * tested directly on the scene's project, without a solve.
 */
#include "Calib/solve/Calibrate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "Calib/solve/CalibrationSetup.h"
#include "Calib/detect/GridModel.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "tests/support/FakeProgressBackend.h"
#include "tests/support/CalibrationScene.h"
#include "tests/support/SyntheticCalibration.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "platform/ui/RecordingUserInterface.h"

namespace {

using namespace calib3;
using namespace calib3::testing;

// With the grid's own precision as priors (d/50 for most targets) the grid floats a
// little, and the principal point of twelve photographs at 0.2 px is known to about
// half a pixel: the check is against the precision the solve reports.
void ExpectCameraNear(Camera* camera, const SolverCamera& truth) {
  RandomVariable f;
  camera->GetFocalLength(f, 1);
  Point2DRandom pp;
  camera->GetPrincipalPoint(pp, 1);
  // The truth is in units 1000 times larger than the camera's, hence the factor. The tolerance is
  // a thousandth of the length: 0.05 for a focal length of 50.
  EXPECT_NEAR(f.Value(), truth.focal * 1000, truth.focal * 1000 * 1e-3);
  EXPECT_NEAR(pp.x().Value(), truth.ppX, 4 * pp.x().standardDeviation());
  EXPECT_NEAR(pp.y().Value(), truth.ppY, 4 * pp.y().standardDeviation());
  // The checks against four standard deviations would pass for a solve that reports a huge
  // uncertainty, so the uncertainty itself is bounded too.
  EXPECT_LT(pp.x().standardDeviation(), kScenePixel);
  VectorRandom k(4);
  camera->GetLensDistortion(k, 0);
  // Elements count from 1, so element 1 is the one to compare with k1.
  EXPECT_NEAR(k.element(1).Value(), truth.k1, 4 * k.element(1).standardDeviation());
  EXPECT_TRUE(camera->IsCalibrated());
  EXPECT_GT(f.Variance(), 0);
}

TEST(Calibrate, SolvesTheCameraIntoANewProject) {
  GridScene scene(5);
  // Each station's position and angles, values and variances.
  auto stations = [](Project& project) {
    std::vector<double> all;
    ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
    for (int i = 0; i < photos->count(); ++i) {
      CameraStation* station = static_cast<Photograph*>(photos->idAt(i))->GetCameraStation();
      // A station adds 2 x 3 x 2 = 12 numbers in a fixed order, so comparing two of these vectors
      // compares two projects exactly, number by number.
      for (const Point3DRandom& p : {station->GetPosition(), station->GetAngles()})
        for (int k = 1; k <= 3; ++k) all.insert(all.end(), {p.element(k).Value(), p.element(k).Variance()});
    }
    return all;
  };
  const std::vector<double> before = stations(*scene.project);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1) << calibrate.GetSolution().failure;
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  ASSERT_TRUE(solved);
  // The input is as it was.
  RandomVariable start;
  scene.project->GetCamera()->GetFocalLength(start, 1);
  // The scene starts the focal length 2 % above the truth. Finding that start value again shows
  // that Run wrote its answer to another project.
  EXPECT_DOUBLE_EQ(start.Value(), scene.truth.focal * 1000 * 1.02);
  EXPECT_FALSE(scene.project->GetCamera()->IsCalibrated());
  EXPECT_EQ(stations(*scene.project), before);
  EXPECT_NE(stations(*solved), before);
  // The result shares nothing with it.
  scene.project.reset();
  // The input project is gone by now, so a pointer left in the solved one would reach freed memory
  // here. The truth belongs to the scene and outlives the reset.
  ExpectCameraNear(solved->GetCamera(), scene.truth);
  // A sigma0 of 1 means that the residuals are as large as the stated precisions predict; the
  // tolerance allows for the scatter of a limited number of marks.
  EXPECT_NEAR(calibrate.GetSolution().sigma0, 1.0, 0.15);
}

// The problem handed out (to time the solve alone) is the one Run solves, with its model.
TEST(Calibrate, TheProblemHandedOutSolvesToRunsCamera) {
  GridScene scene(5);
  Calibrate calibrate(scene.project.get());
  // Set before both Run and GetProblem, so that the two work with the same model.
  calibrate.SetModel(0.05, -1);
  ASSERT_EQ(calibrate.Run(), 1) << calibrate.GetSolution().failure;
  // The caller owns the result. The comparison needs just the stored solution, so the project is
  // freed at once.
  delete calibrate.GetResult();
  calib3::SolverProblem problem;
  calib3::SolverOptions options;
  std::string why;
  ASSERT_TRUE(calibrate.GetProblem(problem, options, why)) << why;
  const calib3::SolverResult alone = calib3::SolveCamera(problem, options);
  ASSERT_TRUE(alone.ok) << alone.failure;
  const calib3::SolverResult& run = calibrate.GetSolution();
  // Compared exactly, without a tolerance: equal problems and options through the same solver must
  // give equal numbers, so a difference means that GetProblem and Run set up the solve
  // differently.
  EXPECT_EQ(alone.camera.focal, run.camera.focal);
  EXPECT_EQ(alone.camera.k1, run.camera.k1);
  EXPECT_EQ(alone.cameraSd.focal, run.cameraSd.focal);
  EXPECT_EQ(alone.cameraCovariance, run.cameraCovariance);
  EXPECT_EQ(alone.residualPx.size(), run.residualPx.size());
}

TEST(Calibrate, WrongMarkIsRejectedAndCameraStillRight) {
  GridScene scene(9);
  auto* photo = static_cast<Photograph*>(scene.project->GetPhotoCollection()->GetPhotographs()->idAt(3));
  auto* mark = static_cast<MarkedPoint*>(photo->GetMarkedPoints()->idAt(20));
  Point2DRandom p = mark->GetPosition();
  // p is a copy, so the mark moves only with SetPosition. A shift of 20 pixels is about a hundred
  // times the 0.2 px noise, far too large to pass as a measuring error.
  p.x().Value() += 20;
  mark->SetPosition(p);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  // Exactly one: the wrong mark has to go, and no good mark may go with it. The assertion also
  // guards the index 0 used below.
  ASSERT_EQ(calibrate.GetRejectedMarks().size(), 1u);
  // The mark named is the solved project's own.
  auto* solvedPhoto = static_cast<Photograph*>(solved->GetPhotoCollection()->GetPhotographs()->idAt(3));
  // Places 3 and 20 are those of the input, so this also relies on Run keeping the order of
  // photographs and marks in its result.
  EXPECT_EQ(calibrate.GetRejectedMarks()[0], solvedPhoto->GetMarkedPoints()->idAt(20));
  ExpectCameraNear(solved->GetCamera(), scene.truth);
}

// Each mark's residual as a vector, the photographs' figures of their kept marks, and the
// projection uncertainty over the frame.
TEST(Calibrate, GivesEveryMarksResidualEachPhotographsFiguresAndTheUncertainty) {
  GridScene scene(9);
  auto* photo = static_cast<Photograph*>(scene.project->GetPhotoCollection()->GetPhotographs()->idAt(3));
  auto* mark = static_cast<MarkedPoint*>(photo->GetMarkedPoints()->idAt(20));
  Point2DRandom p = mark->GetPosition();
  p.x().Value() += 20;
  mark->SetPosition(p);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  ASSERT_EQ(calibrate.GetRejectedMarks().size(), 1u);
  int rejected = 0;
  for (const Calibrate::MarkResidual& m : calibrate.GetMarkResiduals()) {
    // The solver's residual is in the corrected photo plane: the lens correction scales it a little.
    EXPECT_NEAR(std::hypot(m.du, m.dv), m.residualPx, 0.01 + 0.03 * m.residualPx);
    EXPECT_EQ(m.pointId, m.mark->GetObjectPoint()->GetId());
    // Kept marks need just the length and id checks above; what follows is about the moved mark.
    if (!m.rejected) continue;
    ++rejected;
    EXPECT_EQ(m.mark, calibrate.GetRejectedMarks()[0]);
    EXPECT_EQ(m.photo, 3);
    // The mark was moved by +20 in x and the residual is about +20, so residuals are measured
    // minus computed. Nearly the whole shift shows because a rejected mark no longer pulls the
    // camera towards itself.
    EXPECT_NEAR(m.du, 20, 1);
    EXPECT_NEAR(m.dv, 0, 1);
  }
  EXPECT_EQ(rejected, 1);
  const auto& photos = calibrate.GetPhotoResiduals();
  ASSERT_EQ(photos.size(), static_cast<size_t>(solved->GetPhotoCollection()->GetPhotographs()->count()));
  double sum2 = 0;
  int marks = 0;
  for (const Calibrate::PhotoResiduals& f : photos) {
    EXPECT_EQ(f.photograph, solved->GetPhotoCollection()->GetPhotographs()->idAt(f.photo));
    EXPECT_GT(f.marks, 0);
    EXPECT_GE(f.worstPx, f.rmsPx);
    // The wrong mark is not among the kept.
    EXPECT_LT(f.worstPx, 2.0);
    // rmsPx is per coordinate and a mark has two, hence the factor 2. A photograph with 100 marks
    // at 0.2 px adds 2 x 0.04 x 100 = 8.
    sum2 += 2 * f.rmsPx * f.rmsPx * f.marks;
    marks += f.marks;
  }
  // Pooling the photographs must give the solver's own figure: in the example 8 / 200 = 0.04,
  // whose root is 0.2. Counting the rejected mark on one side alone would break the equality.
  EXPECT_NEAR(std::sqrt(sum2 / (2 * marks)), calibrate.GetSolution().rmsPx, 1e-9);
  const ProjectionUncertainty& u = calibrate.GetProjectionUncertainty();
  ASSERT_FALSE(u.Empty());
  EXPECT_EQ(calibrate.GetFrame().width, kSceneWidth);
  // Columns are grid lines, one more than the steps between them: 11 columns at 100 px span 1000
  // px. The span has to reach the far edge of the frame.
  EXPECT_GE((u.grid.columns - 1) * u.grid.stepPx, calibrate.GetFrame().width);
  EXPECT_GT(u.Max(), 0.0);
  EXPECT_LT(u.Max(), 5.0);
}

TEST(Calibrate, FailsWithoutScaleOrWithTooFewPhotographs) {
  {
    GridScene scene(2);
    // Takes the scale away from an otherwise usable scene, so Run has to return 0 and leave no
    // result to free.
    scene.project->SetAffineAxesTransform(nullptr);
    Calibrate calibrate(scene.project.get());
    EXPECT_EQ(calibrate.Run(), 0);
    EXPECT_EQ(calibrate.GetResult(), nullptr);
  }
  GridScene five(3, 5);
  EXPECT_EQ(CheckCalibrationPhotos(*five.project), 0);  // MinimumImages 6
  // Six photographs pass and five do not, so the minimum itself is enough.
  GridScene six(3, 6);
  EXPECT_EQ(CheckCalibrationPhotos(*six.project), 1);
}

TEST(Calibrate, EveryFailureNamesItsReason) {
  auto eachPhoto = [](Project& project, const std::function<void(Photograph*)>& change) {
    ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
    for (int i = 0; i < photos->count(); ++i) change(static_cast<Photograph*>(photos->idAt(i)));
  };
  // A case damages a sound project in one way and names a piece of the text expected in the
  // solution's failure.
  struct Case {
    const char* name;
    std::function<void(Project&)> spoil;
    const char* reason;  // a part of it
  } cases[] = {
      {"format width not a number",
       [](Project& p) {
         p.GetCamera()->SetFormatSize(Point2DRandom(RandomVariable(std::nan("")), RandomVariable(24)), 1);
       },
       "not a number"},
      {"marks that all coincide",
       [&](Project& p) {
         // The marks land on (100, 80) with variance 0.04, a standard deviation of 0.2. Taken
         // singly they are valid, but a single shared position gives nothing to orient a
         // photograph by.
         eachPhoto(p, [](Photograph* photo) {
           ChangableCollection* marks = photo->GetMarkedPoints();
           for (int k = 0; k < marks->count(); ++k)
             static_cast<MarkedPoint*>(marks->idAt(k))
                 ->SetPosition(Point2DRandom(RandomVariable(100, 0.04), RandomVariable(80, 0.04)));
         });
       },
       "cannot be oriented"},
      {"no image size", [&](Project& p) { eachPhoto(p, [](Photograph* photo) { photo->SetImageSize(0, 0); }); },
       "no pixel size"},
      {"no scale", [](Project& p) { p.SetAffineAxesTransform(nullptr); }, "no scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since spoil changes the project and damage from one case would
    // hide the reason of the next.
    GridScene scene(3, 6);
    c.spoil(*scene.project);
    Calibrate calibrate(scene.project.get());
    EXPECT_EQ(calibrate.Run(), 0);
    EXPECT_EQ(calibrate.GetResult(), nullptr);
    // Searches for a part of the text, so the wording around the reason can change without
    // breaking the test.
    EXPECT_NE(calibrate.GetSolution().failure.find(c.reason), std::string::npos) << calibrate.GetSolution().failure;
  }
}

TEST(Calibrate, StationWithoutCameraLeavesItsPhotographOutWithAMessage) {
  // Nothing is handed this object, so it has to be alive before Run for the message to be recorded
  // in it.
  RecordingUserInterface ui;
  // Seven photographs, so that six, the minimum, are left after one drops out.
  GridScene scene(5, 7);
  auto* photo = static_cast<Photograph*>(scene.project->GetPhotoCollection()->GetPhotographs()->idAt(2));
  photo->GetCameraStation()->SetCamera(nullptr);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  // The message counts photographs from 1, so place 2 is shown as 3. Comparing the whole list also
  // proves that no other message appeared.
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{FormatTextId(4101, 3, photo->GetFileName().c_str())});
  auto* left = static_cast<Photograph*>(solved->GetPhotoCollection()->GetPhotographs()->idAt(2));
  // The photograph stays at its place in the solved project; it is left out by having a station
  // that is not oriented.
  EXPECT_FALSE(left->GetCameraStation()->IsOriented());
  ExpectCameraNear(solved->GetCamera(), scene.truth);
}

TEST(Calibrate, OnlyPhotographsWithAllFourControlMarksCount) {
  GridScene six(3, 6);
  EXPECT_EQ(CheckCalibrationPhotos(*six.project), 1);
  // One photograph keeps its grid marks but loses control mark 2.
  auto* photo = static_cast<Photograph*>(six.project->GetPhotoCollection()->GetPhotographs()->idAt(4));
  MarkedPoint* mark = ControlPoint(*six.project, 2)->FindMarkedPoint(photo);
  ASSERT_NE(mark, nullptr);
  photo->RemovePhotoPoint(mark);
  // More than four marks remain, so a check that merely counted marks would still accept this
  // photograph. The failure below can come only from the missing control mark.
  ASSERT_GT(photo->GetMarkedPoints()->count(), 4);
  EXPECT_EQ(CheckCalibrationPhotos(*six.project), 0);
}

// Control point 2 deleted and made again stands last in the list, after grid points:
// the count of photographs left goes by the control points' ids, not their places.
TEST(Calibrate, PhotographsLeftCountTheControlPointsByIdWhereverTheyStand) {
  GridScene seven(3, 7);
  Project& project = *seven.project;
  ChangableCollection* points = project.GetObjectPointCollection();
  ObjectPoint* two = ControlPoint(project, 2);
  points->RemoveQuietly(two);
  // The qualified call runs the base list's add and bypasses any override in ChangableCollection.
  points->VOrdCollect::add(two);
  // The scene's photographs share one file name: none is left out by this one.
  const std::set<std::string> leftOut{"other.jpg"};
  EXPECT_EQ(EnoughPhotosLeft(project, leftOut), 1);
  // Two photographs of the seven lose control mark 2 and keep the grid point now fourth
  // in the list.
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  // Two of seven lost leaves five, below the minimum of six.
  for (int i : {2, 4}) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    // The list now starts with control points 1, 3 and 4 and then a grid point. A test of the
    // first four places would find four marks here and wrongly count the photograph.
    ASSERT_NE(static_cast<ObjectPoint*>(points->idAt(3))->FindMarkedPoint(photo), nullptr);
    photo->RemovePhotoPoint(two->FindMarkedPoint(photo));
  }
  EXPECT_EQ(EnoughPhotosLeft(project, leftOut), 0);
}

TEST(Calibrate, ASolutionThatIsNotFiniteIsAMathException) {
  GridScene scene(4);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  const SolverResult good = calibrate.GetSolution();
  // The untouched solution has to pass first; otherwise the exceptions below would prove nothing
  // about the spoilt values.
  EXPECT_NO_THROW(Calibrate::CheckSolution(good));
  struct Case {
    const char* name;
    std::function<void(SolverResult&)> spoil;
    // NaN is reported as an invalid number and infinity as an overflow. The deviation 1e200 is
    // itself finite, but its square, 1e400, is beyond the largest double of about 1.8e308, so it
    // counts as an overflow too.
    int kind;
  } cases[] = {
      {"focal length NaN", [](SolverResult& r) { r.camera.focal = std::nan(""); }, MathException::kKindInvalidNumber},
      {"K1 precision infinite", [](SolverResult& r) { r.cameraSd.k1 = HUGE_VAL; }, MathException::kKindOverflow},
      {"principal point variance overflows", [](SolverResult& r) { r.cameraSd.ppX = 1e200; }, MathException::kKindOverflow},
      {"station angle NaN", [](SolverResult& r) { r.stations[0].angles[1] = std::nan(""); }, MathException::kKindInvalidNumber},
      {"point infinite", [](SolverResult& r) { r.points[3][2] = -HUGE_VAL; }, MathException::kKindOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so that one case's bad value does not carry over into the next.
    SolverResult spoilt = good;
    c.spoil(spoilt);
    try {
      Calibrate::CheckSolution(spoilt);
      ADD_FAILURE() << "no exception";
    } catch (const MathException& e) {
      EXPECT_EQ(e.GetKind(), c.kind);
    }
  }
}

TEST(Calibrate, TotalErrorAboveAThousandAsksToStop) {
  GridScene scene(4);
  Calibrate calibrate(scene.project.get());
  // The total error above 1000 asks the solve to stop.
  EXPECT_EQ(calibrate.ReportTotalError(nullptr, 1000000), 1);
  // The argument is in thousandths: 1000000 is exactly 1000 and goes on with 1, while 1000001 is
  // 1000.001 and returns 0 to stop.
  EXPECT_EQ(calibrate.ReportTotalError(nullptr, 1000001), 0);
}

TEST(Calibrate, CancelInTheProgressDialogStopsTheSolveCleanly) {
  GridScene scene(4);
  RecordingUserInterface ui;
  FakeProgressBackend backend;
  ProgressMonitor monitor{&backend};
  // Scripted before the solve starts, so that the quit question raised inside Run finds its answer
  // waiting.
  ui.ScriptAnswer(UiAnswer::yes);
  // The solve pumps the backend as it works, and this drives the cancel from inside it. The first
  // pump moves the fake clock past the dialog's delay, and the third asks to quit, which the
  // scripted yes confirms.
  backend.onPump = [&] {
    if (backend.pumps == 1) backend.Advance(ProgressMonitor::kDialogDelayMs);
    if (backend.pumps == 3) monitor.ConfirmQuit();
  };
  Calibrate calibrate(scene.project.get());
  // A cancel leaves Run as an exception, unlike a failed solve, which returns 0.
  EXPECT_THROW(calibrate.Run(), UserTerminatedException);
  EXPECT_EQ(calibrate.GetResult(), nullptr);
  // The exception must end the tasks that Run opened, or the monitor would go on showing them.
  EXPECT_EQ(monitor.GetTaskCount(), 0);
  EXPECT_FALSE(scene.project->GetCamera()->IsCalibrated());
}

TEST(Calibrate, KeepsControlMarksFirstAndDropsTheRest) {
  GridScene scene(6, 6);
  auto* photo = static_cast<Photograph*>(scene.project->GetPhotoCollection()->GetPhotographs()->idAt(0));
  ChangableCollection* marks = photo->GetMarkedPoints();
  // Put control mark 1 last.
  auto* first = static_cast<MarkedPoint*>(marks->idAt(0));
  marks->RemoveQuietly(first);
  marks->VOrdCollect::add(first);
  // The same order as in AutoMarkPoints: the control marks are brought to the front before the
  // others are dropped.
  KeepControlMarksFirst(*scene.project);
  DropOtherMarks(*scene.project);
  ASSERT_EQ(marks->count(), 4);
  // Places 0 to 3 must hold control points 1 to 4, so the mark that was put last is back in front.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(static_cast<MarkedPoint*>(marks->idAt(k))->GetObjectPoint(), ControlPoint(*scene.project, k + 1));
}

TEST(Calibrate, FarPhotographsGiveACameraWithTheirCoverageAndAWarning) {
  // The grid spans about 15 % of the frame's width, in its middle.
  GridScene scene(21, 12, 0.2, 3.7);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1) << calibrate.GetSolution().failure;
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  RandomVariable f;
  solved->GetCamera()->GetFocalLength(f, 1);
  EXPECT_NEAR(f.Value(), scene.truth.focal * 1000, 4 * f.standardDeviation());
  // The check against four standard deviations is weak if the deviation is large, so it must also
  // stay below 1 % of the length.
  EXPECT_LT(f.standardDeviation(), 0.01 * f.Value());

  // Coverage is a fraction of the frame. If the height is covered like the width, 15 % of each
  // gives about 0.02 of the area, well inside the two bounds.
  EXPECT_LT(calibrate.GetCoverage().area, 0.1);
  EXPECT_GT(calibrate.GetCoverage().area, 0.005);
  EXPECT_LT(calibrate.GetCoverage().radius, 0.3);
  std::vector<std::string> names;
  for (const auto& p : calibrate.GetPoorParameters()) {
    names.push_back(p.name);
    EXPECT_GT(p.cornerPx, Calibrate::kPoorlyDeterminedPx);
  }
  // Both must be named; further poorly determined parameters are allowed.
  for (const char* held : {"K1", "K2"}) EXPECT_NE(std::find(names.begin(), names.end(), held), names.end()) << held;
  EXPECT_EQ(std::find(names.begin(), names.end(), LoadText(4322)), names.end());  // the focal length is known
  const std::string warning = calibrate.GetWarning();
  EXPECT_NE(warning.find("K2 (standard deviation"), std::string::npos) << warning;
  // Compares just the opening 20 characters, so the figures formatted further on do not matter.
  EXPECT_NE(warning.find(FormatTextId(4320, "", 0, 0).substr(0, 20)), std::string::npos) << warning;
}

TEST(Calibrate, WellCoveredPhotographsGiveNoWarning) {
  GridScene scene(22);
  Calibrate calibrate(scene.project.get());
  ASSERT_EQ(calibrate.Run(), 1);
  std::unique_ptr<Project> solved(static_cast<Project*>(calibrate.GetResult()));
  // The opposite of the far scene: the area there stays below 0.1 and the radius below 0.3.
  EXPECT_GT(calibrate.GetCoverage().area, 0.5);
  EXPECT_GT(calibrate.GetCoverage().radius, 0.6);
  EXPECT_TRUE(calibrate.GetPoorParameters().empty());
  // Stage2 shows its second message only for a warning that is not empty, so a good calibration
  // ends without one.
  EXPECT_EQ(calibrate.GetWarning(), "");
}

}  // namespace
