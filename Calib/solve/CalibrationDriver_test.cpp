/*
 * Drives the Calibrate command without a main window and checks its return value, its messages and
 * the order in which it calls the view. FakeHost stands in for the view and logs each action the
 * driver asks for; its onShow and onPrepare hooks let a test throw or alter the project in the
 * middle of a stage. RecordingUserInterface collects the message boxes, StagesScript answers the
 * stages dialog, and FakeProgressBackend supplies the moments at which a quit is simulated. Tests
 * that go on using their scene give the host a clone, because stage 2 replaces the host's project.
 * Later tests damage image files on disk and compare runs with different thread counts bit for
 * bit.
 */
#include "Calib/solve/CalibrationDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Calib/solve/CalibrateStages.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Calib/detect/GridModel.h"
#include "Calib/detect/PhotoPrefetch.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "platform/imagelib/ImageLib.h"
#include "platform/ui/RecordingUserInterface.h"
#include "Tarquil/model/ModelArchive.h"
#include "tests/support/CalibrationScene.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/FakeProgressBackend.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/ScopedPreferences.h"

namespace {

using namespace calib3;
using namespace calib3::testing;
using namespace calib3::test;

// The main view as the stages see it; records what they asked for.
class FakeHost : public CalibrationHost {
 public:
  // The agent is attached as soon as the host owns the project, so changes made by the stages are
  // recorded in this agent and tests can ask it afterwards what is pending.
  explicit FakeHost(std::unique_ptr<Project> p) : project(std::move(p)) { project->SetChangeAgent(&agent); }
  // Pending changes are committed while the project still exists, then the agent is detached, and
  // then the project is deleted. In another order the agent could hold changes to deleted objects,
  // or the project could be deleted with the agent still attached.
  ~FakeHost() override {
    agent.CommitChanges();
    if (project) project->SetChangeAgent(nullptr);
    project.reset();
  }

  Project* GetProject() override { return project.get(); }
  // Answers with imagesFound; a test sets it to 0 to play a user who gave up the search.
  int FindMissingImages() override {
    log.push_back("find");
    return imagesFound;
  }
  // Notes which project was open at each save, so a test can tell a save of the input from a save
  // of the solved project. With saveResult 0 it plays a failed save without a message of its own.
  int SaveProject() override {
    log.push_back("save");
    saved.push_back(project.get());
    return saveResult;
  }
  void SelectItemsMode() override { log.push_back("items"); }
  // The log entry and the list are stored before the hook runs, so "show" stays in the log even
  // when the hook throws. This is the point where tests inject errors into stage 1, after its
  // checks and its first save.
  void ShowPhotographs(const std::vector<Photograph*>& photos) override {
    log.push_back("show");
    shown = photos;
    if (onShow) onShow();
  }
  void CloseAllPhotographs() override { log.push_back("close"); }
  // The counterpart of the show hook for stage 2: it runs after the photograph windows were closed
  // and before the solve, and changes nothing in the project itself.
  void PrepareControlPoints() override {
    log.push_back("prepare");
    if (onPrepare) onPrepare();
  }
  // Takes ownership of the solved project. The old one loses its agent before reset deletes it,
  // and the new one gets the same agent, so the agent goes on across the exchange. Pointers to the
  // old project dangle from here on and may serve for comparison at most.
  void InstallSolvedProject(Project* solved) override {
    log.push_back("install");
    project->SetChangeAgent(nullptr);
    project.reset(solved);
    project->SetChangeAgent(&agent);
    cameraModified = 1;
  }
  void RefreshCommands() override { log.push_back("refresh"); }
  QWidget* GetWindow() override { return nullptr; }
  // Expected again as the caption of message 431.
  std::string GetAppName() override { return "Camera Calibrator"; }

  // Declared before project, so it is constructed first and destroyed last: the project never
  // outlives the agent it points to.
  ChangeAgent agent;
  std::unique_ptr<Project> project;
  int imagesFound = 1;
  int saveResult = 1;
  int cameraModified = 0;
  std::vector<std::string> log;
  // The photographs handed to the last ShowPhotographs, in the order given; the project owns them,
  // not this list.
  std::vector<Photograph*> shown;
  std::vector<Project*> saved;  // the project at each save
  // Both may be empty, in which case the host method just logs its call.
  std::function<void()> onShow, onPrepare;
};

// The refusal for too few photographs, where n is the minimum asked for and not the number at
// hand.
std::string NeedPhotos(int n) { return FormatTextId(445, n); }

// Runs the stages dialog through one step acting on it.
class StagesScript {
 public:
  // Installs a hook that runs step on the dialog and returns the result the dialog then holds;
  // SetRunHook hands back the hook that was there before. The cast is to a reference, so a dialog
  // of another class throws std::bad_cast instead of being passed over silently.
  explicit StagesScript(std::function<void(CalibrateStages&)> step)
      : previous(KarvinDialog::SetRunHook([step = std::move(step)](KarvinDialog& d) {
          step(dynamic_cast<CalibrateStages&>(d));
          return d.Result();
        })) {}
  // Puts the earlier hook back, so a script acts no longer than its scope and scripts can follow
  // one another in a loop.
  ~StagesScript() { KarvinDialog::SetRunHook(previous); }

 private:
  KarvinDialog::RunHook previous;
};

TEST(CalibrateStages, ResultFollowsTheCheckedBoxes) {
  {
    // Starts at 7, a value the dialog does not produce, so the 0 expected next proves that the
    // constructor itself writes the result.
    int result = 7;
    CalibrateStages dialog(nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog.windowTitle(), "Calibration Stages");
    EXPECT_TRUE(dialog.Control<QCheckBox>(CalibrateStages::kStage1)->isChecked());
    EXPECT_TRUE(dialog.Control<QCheckBox>(CalibrateStages::kStage2)->isChecked());
    EXPECT_EQ(dialog.Control<QCheckBox>(CalibrateStages::kStage1)->text(), "Stage 1:  Auto-Mark Points");
    EXPECT_EQ(dialog.Control<QLabel>(103)->text(), "The project is saved to disk before and after each stage.");
    EXPECT_EQ(dialog.PanelCount(), 1);
  }
  // Stage 1 counts 1 and stage 2 counts 2, so both boxes give 3. Cancel gives 0 even with both
  // boxes checked, the same answer as OK with none checked.
  struct Case {
    bool stage1, stage2;
    int button;
    int expected;
  } cases[] = {
      {true, true, CalibrateStages::kOk, 3},      {true, false, CalibrateStages::kOk, 1},
      {false, true, CalibrateStages::kOk, 2},     {false, false, CalibrateStages::kOk, 0},
      {true, true, CalibrateStages::kCancel, 0},
  };
  for (const Case& c : cases) {
    // The boxes are set before the button is clicked, since the result has to follow their state
    // at that moment. The script lives for one pass, so each case starts with its own hook.
    StagesScript script([&](CalibrateStages& d) {
      d.Control<QCheckBox>(CalibrateStages::kStage1)->setChecked(c.stage1);
      d.Control<QCheckBox>(CalibrateStages::kStage2)->setChecked(c.stage2);
      QTest::mouseClick(d.Control<QPushButton>(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(CalibrateStages::Choose(nullptr), c.expected) << c.stage1 << c.stage2 << c.button;
  }
}

TEST(CalibrationDriver, NothingChosenDoesNothing) {
  RecordingUserInterface ui;
  // Six photographs, enough for the default minimum, so the empty log cannot come from a refusal.
  FakeHost host(std::move(GridScene(1, 6).project));
  StagesScript script([](CalibrateStages& d) {
    d.Control<QCheckBox>(CalibrateStages::kStage1)->setChecked(false);
    d.Control<QCheckBox>(CalibrateStages::kStage2)->setChecked(false);
    QTest::mouseClick(d.Control<QPushButton>(CalibrateStages::kOk), Qt::LeftButton);
  });
  EXPECT_EQ(RunCalibrate(host), 0);
  // Not even "refresh" is logged: with 0 chosen the command ends before the stages, whereas a
  // refused stage does refresh the commands.
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(ui.calls.empty());
}

// A film photograph whose fourth fiducial mark sits 60 px from where the other three put
// it is named before the stages are chosen; well-fitting marks say nothing.
TEST(CalibrationDriver, AFiducialThatDoesNotFitTheOthersIsNamedBeforeCalibrating) {
  RecordingUserInterface ui;
  auto* camera = new Camera;
  camera->SetCameraType(1);
  camera->SetHasFiducials(1);
  // The corners of a 34 by 22 rectangle with y pointing up, in the order of names; index 2 is LR,
  // the one displaced below.
  const double film[4][2] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
  const char* names[4] = {"UL", "UR", "LR", "LL"};
  for (int i = 0; i < 4; ++i) {
    auto* fiducial = new Fiducial;
    fiducial->GetName() = VString(names[i]);
    fiducial->SetPosition(Point2DDouble(film[i][0], film[i][1]));
    camera->AddFiducial(fiducial);
  }
  FakeHost host(std::unique_ptr<Project>(NewCalibrationProject(camera)));
  Photograph* photos[2];
  for (int p = 0; p < 2; ++p) {
    photos[p] = AddCalibrationPhoto(*host.project, VString(p ? "/scans/b.tif" : "/scans/a.tif"), 400, 300);
    // Marks lie at x = 200 + 10 * film x and y = 150 - 10 * film y, the sign turning y downwards
    // for the image. UL (-17, 11) lands at (30, 40). LR (17, -11) belongs at (370, 260) but is put
    // at (430, 260) on the second photograph, which is the 60.0 px of the message.
    for (int i = 0; i < 4; ++i)
      photos[p]->AddFiducialMark(Point2DDouble(200 + 10 * film[i][0] + (p == 1 && i == 2 ? 60 : 0), 150 - 10 * film[i][1]),
                                 static_cast<Fiducial*>(camera->GetFiducials()->idAt(i)));
  }
  // The dialog is cancelled, so the message can come from nothing but the check that runs ahead of
  // it.
  StagesScript cancel([](CalibrateStages& d) { QTest::mouseClick(d.Control<QPushButton>(CalibrateStages::kCancel), Qt::LeftButton); });
  EXPECT_EQ(RunCalibrate(host), 0);
  // Comparing the whole list also shows that the first photograph, whose marks fit, produced no
  // message. The name appears without its folder.
  ASSERT_EQ(ui.MessageTexts(), std::vector<std::string>{FormatTextId(4457, photos[1]->GetNumber(), "b.tif", "LR", 60.0)});
  EXPECT_EQ(ui.MessageTexts()[0],
            "Photograph #2 (b.tif): fiducial LR does not fit the others (60.0 px off). Check that it marks the right "
            "fiducial.");
  EXPECT_TRUE(host.log.empty());
}

TEST(CalibrationDriver, TooFewGoodPhotographsAreRefusedBeforeSaving) {
  RecordingUserInterface ui;
  ScopedPreferences settings;
  // The refusal must be the same for either stage alone and for both together; with 3, stage 1
  // refuses and stage 2 does not repeat the message.
  for (int stages : {1, 2, 3}) {
    SCOPED_TRACE(stages);
    // One recorder serves all passes, so the messages of the previous pass have to go first.
    ui.Clear();
    // Five photographs, one short of the default minimum of six.
    FakeHost host(std::move(GridScene(1, 5).project));
    EXPECT_EQ(RunCalibrationStages(host, stages), 0);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{NeedPhotos(6)});
    // Neither "find" nor "save" is logged: the number of photographs is checked before the search
    // for images and before the project is written. The commands are refreshed even after a
    // refusal.
    EXPECT_EQ(host.log, std::vector<std::string>{"refresh"});
  }
  // Three are enough when the settings say so.
  settings->WriteString("MinimumImages", "3");
  // Calls the check directly, so the lowered minimum is tested without running a stage.
  GridScene three(1, 3);
  EXPECT_EQ(CheckCalibrationPhotos(*three.project, 1), 1);
}

TEST(CalibrationDriver, MissingScaleOrFiducialMarksAreNamedFirst) {
  RecordingUserInterface ui;
  {
    GridScene scene(1, 6);
    // Replaces the scaled axes of the scene with a fresh transform that has no scale, while the
    // number of photographs stays sufficient.
    scene.project->SetAffineAxesTransform(new Affine);
    FakeHost host(std::move(scene.project));
    EXPECT_EQ(RunCalibrationStages(host, 3), 0);
    // The particular cause comes first and the general refusal second; stage 2 adds no messages of
    // its own although it was asked for too.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{LoadText(418), NeedPhotos(6)}));
  }
  ui.Clear();
  {
    // A camera with fiducials whose photographs carry none: they cannot be converted.
    GridScene scene(1, 6);
    Camera* camera = scene.project->GetCamera();
    camera->SetHasFiducials(1);
    // One fiducial on the camera is enough: as soon as the camera has fiducials, photographs
    // without marks on them no longer count towards the six.
    camera->AddFiducial(new Fiducial);
    FakeHost host(std::move(scene.project));
    EXPECT_EQ(RunCalibrationStages(host, 2), 0);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{LoadText(446), NeedPhotos(6)}));
    EXPECT_EQ(host.log, std::vector<std::string>{"refresh"});
  }
  ui.Clear();
  {
    // Images that cannot be found stop stage 1 as well.
    FakeHost host(std::move(GridScene(1, 6).project));
    // The search is given up, and the photographs of this scene whose images were not found drop
    // out of the count, so six photographs in the project still end in the refusal for six.
    host.imagesFound = 0;
    EXPECT_EQ(RunCalibrationStages(host, 1), 0);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{NeedPhotos(6)});
  }
}

TEST(CalibrationDriver, FailedSaveStopsTheStage) {
  RecordingUserInterface ui;
  for (int stages : {1, 2}) {
    FakeHost host(std::move(GridScene(1, 6).project));
    host.saveResult = 0;
    EXPECT_EQ(RunCalibrationStages(host, stages), 0);
    // Stage 1 needs the image files and searches for them before it saves; stage 2 starts with the
    // save. In both the failed save is followed by nothing but the refresh.
    const std::vector<std::string> stage1 = {"find", "save", "refresh"}, stage2 = {"save", "refresh"};
    EXPECT_EQ(host.log, stages == 1 ? stage1 : stage2) << stages;
  }
  // The driver stays silent here because SaveProject is the one to report its own failure; a
  // message from both would tell the user twice.
  EXPECT_TRUE(ui.calls.empty());
}

TEST(CalibrationDriver, StageTwoInstallsTheSolvedProject) {
  RecordingUserInterface ui;
  GridScene scene(5);
  // Kept to recognise the project by its address. Installing the solved project deletes this one,
  // so afterwards the pointer is compared but not followed.
  Project* input = scene.project.get();
  FakeHost host(std::move(scene.project));
  ASSERT_EQ(RunCalibrationStages(host, 2), 1);
  // The order matters: the input is saved before anything touches it, the windows are closed
  // before the control points are prepared, and the second save follows the installation so that
  // it writes the solved project.
  EXPECT_EQ(host.log, (std::vector<std::string>{"save", "items", "close", "prepare", "install", "save", "refresh"}));
  EXPECT_NE(host.project.get(), input);
  // Saved before the stage and, solved, after it.
  EXPECT_EQ(host.saved, (std::vector<Project*>{input, host.project.get()}));
  EXPECT_TRUE(host.project->GetCamera()->IsCalibrated());
  EXPECT_EQ(host.cameraModified, 1);
  // Nothing is left pending in the agent once the solved project has been saved.
  EXPECT_TRUE(host.agent.IsEmpty());
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].text, LoadText(431));
  EXPECT_EQ(ui.calls[0].caption, "Camera Calibrator");
  EXPECT_EQ(ui.calls[0].icon, UiIcon::information);
}

// Each calibration's Total Error bars stand alone: the second run of the same scene
// shows the bars of the first again, not both runs.
TEST(CalibrationDriver, TotalErrorGraphStartsAfreshForEachCalibration) {
  RecordingUserInterface ui;
  // The graph belongs to the backend, which outlives both runs; bars left over from the first run
  // would therefore show up in the second.
  FakeProgressBackend backend;
  ProgressMonitor monitor{&backend};
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    FakeHost host(std::move(GridScene(5).project));
    ASSERT_EQ(RunCalibrationStages(host, 2), 1);
    ASSERT_NE(backend.barGraph, nullptr);
    // A copy is taken, because the second run overwrites the values held by the backend.
    if (run == 0) first = backend.barGraph->values;
  }
  // Without this, two empty graphs would compare equal and the test would prove nothing.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(backend.barGraph->values, first);
}

TEST(CalibrationDriver, FarPhotographsShowWhatTheyLeftPoorlyDeterminedAfterTheCalibration) {
  RecordingUserInterface ui;
  FakeHost host(std::move(GridScene(21, 12, 0.2, 3.7).project));
  ASSERT_EQ(RunCalibrationStages(host, 2), 1);
  EXPECT_TRUE(host.project->GetCamera()->IsCalibrated());
  // The warning comes in addition to the message of success and after it: poorly determined values
  // do not make the calibration fail.
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_EQ(ui.calls[0].text, LoadText(431));
  EXPECT_EQ(ui.calls[1].icon, UiIcon::warning);
  // Parts of the text are matched instead of the whole, since the standard deviation printed in it
  // depends on the solve.
  EXPECT_NE(ui.calls[1].text.find("K2 (standard deviation"), std::string::npos) << ui.calls[1].text;
  EXPECT_NE(ui.calls[1].text.find("photograph the grid larger in the frame and near the corners"), std::string::npos);
}

TEST(CalibrationDriver, FailedProcessingKeepsTheProjectWithItsAgent) {
  RecordingUserInterface ui;
  GridScene scene(5, 6);
  // No photograph can be converted to film coordinates: nothing to solve.
  for (int i = 0; i < 6; ++i)
    static_cast<Photograph*>(scene.project->GetPhotoCollection()->GetPhotographs()->idAt(i))->SetImageSize(0, 0);
  // Remembered before the host takes the project over, to show later that a failed stage 2 left
  // this very object open.
  Project* input = scene.project.get();
  FakeHost host(std::move(scene.project));
  EXPECT_EQ(RunCalibrationStages(host, 2), 0);
  // The message names why.
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{FormatTextId(
                4340, "no photograph can be used: photo #1 (photo.jpg) has no pixel size or film transform")});
  EXPECT_EQ(host.project.get(), input);
  // The project must still be attached to the host's agent after the failure, or further edits
  // would go unrecorded.
  EXPECT_EQ(input->GetChangeAgent(), &host.agent);
  // The agent still reports changes: the failed stage did not commit them.
  EXPECT_TRUE(host.agent.IsModified());
  EXPECT_EQ(host.cameraModified, 0);
}

TEST(CalibrationDriver, ErrorsInStageOneAreNamedAndSkipStageTwo) {
  // Each case throws one kind of exception from within stage 1 and gives the message it must
  // become. Math errors are wrapped in 462 with a text for their kind, a user's stop and a file
  // error share 417, and lack of memory has 443.
  struct Case {
    std::function<void()> fail;
    std::string message;
  } cases[] = {
      {[] { throw MathException(MathException::kOverflow); }, FormatTextId(462, LoadText(466).c_str())},
      {[] { throw MathException(); }, FormatTextId(462, LoadText(463).c_str())},
      {[] { throw UserTerminatedException(); }, LoadText(417)},
      {[] { throw FileException(FileException::diskFull); }, LoadText(417)},
      {[] { throw std::bad_alloc(); }, LoadText(443)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingUserInterface ui;
    FakeHost host(std::move(GridScene(1, 6).project));
    // The error strikes while the photograph windows are being shown, after the checks and the
    // save of stage 1 and before any marking.
    host.onShow = c.fail;
    EXPECT_EQ(RunCalibrationStages(host, 3), 0);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.message});
    // The log has one "save" and no "close" or "prepare": nothing was written after the error and
    // stage 2 did not begin. The images are searched for twice, once before the save and once
    // before the windows are shown.
    EXPECT_EQ(host.log, (std::vector<std::string>{"find", "save", "items", "find", "show", "refresh"}));
  }
}

// An auto-marker that cannot run (here the scale turns infinite after the checks) leaves
// the project as the save before the stage did: the grid marks dropped for it come back,
// and nothing is saved after it.
TEST(CalibrationDriver, FailedAutoMarkSavesNothingAndKeepsTheEarlierMarks) {
  RecordingUserInterface ui;
  FakeHost host(std::move(GridScene(1, 6).project));
  Project* project = host.project.get();
  ChangableCollection* photos = project->GetPhotoCollection()->GetPhotographs();
  // The number of marks on each photograph, taken before the run and compared one by one
  // afterwards; a total alone could hide marks that moved between photographs.
  std::vector<int> before;
  for (int i = 0; i < photos->count(); ++i)
    before.push_back(static_cast<Photograph*>(photos->idAt(i))->GetMarkedPoints()->count());
  const int points = project->GetObjectPointCollection()->count();
  // More than the four control marks must exist, otherwise stage 1 would have nothing to drop and
  // the comparison could not fail.
  ASSERT_GT(before[0], 4);
  // Runs after the checks and the first save, so the infinite scale slips past the checks and
  // stops the auto-marker itself.
  host.onShow = [&] {
    Affine* axes = project->GetAffineAxesTransform();
    double d = 0;
    ReferencePoint *a = nullptr, *b = nullptr;
    // Reads the two reference points first, so that the following call replaces the distance and
    // leaves the points as they were.
    axes->GetScaleDistance(d, a, b);
    axes->SetScaleDistance(std::numeric_limits<double>::infinity(), a, b);
  };
  EXPECT_EQ(RunCalibrationStages(host, 3), 0);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(418)});
  EXPECT_EQ(host.log, (std::vector<std::string>{"find", "save", "items", "find", "show", "refresh"}));
  std::vector<int> after;
  for (int i = 0; i < photos->count(); ++i)
    after.push_back(static_cast<Photograph*>(photos->idAt(i))->GetMarkedPoints()->count());
  // Marks that stage 1 dropped before the failure must all be back.
  EXPECT_EQ(after, before);
  EXPECT_EQ(project->GetObjectPointCollection()->count(), points);
  // Counts the points again after a commit: a removal still waiting in the agent would take effect
  // here and change the number.
  host.agent.CommitChanges();
  EXPECT_EQ(project->GetObjectPointCollection()->count(), points);
}

TEST(CalibrationDriver, MathErrorInStageTwoIsNamedAndKeepsTheProject) {
  RecordingUserInterface ui;
  GridScene scene(1, 6);
  Project* input = scene.project.get();
  FakeHost host(std::move(scene.project));
  // Thrown after the windows were closed and before a solved project exists, so there is nothing
  // to install.
  host.onPrepare = [] { throw MathException(MathException::kInvalid); };
  EXPECT_EQ(RunCalibrationStages(host, 2), 0);
  // Stage 2 wraps the text of a math error in message 528, where stage 1 uses 462.
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{FormatTextId(528, LoadText(467).c_str())});
  EXPECT_EQ(host.project.get(), input);
  EXPECT_EQ(input->GetChangeAgent(), &host.agent);
  EXPECT_EQ(host.cameraModified, 0);
}

TEST(CalibrationDriver, ErrorInStageTwoIsProcessingFailed) {
  RecordingUserInterface ui;
  GridScene scene(1, 6);
  Project* input = scene.project.get();
  FakeHost host(std::move(scene.project));
  host.onPrepare = [] { throw FileException(FileException::generic); };
  EXPECT_EQ(RunCalibrationStages(host, 2), 0);
  // Other exceptions in stage 2 end in the general message 414, without naming their kind.
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(414)});
  EXPECT_EQ(host.project.get(), input);
  EXPECT_EQ(input->GetChangeAgent(), &host.agent);
}

// One rendered photograph of the grid with its control marks, a stray mark and the scale.
std::unique_ptr<Project> RenderedProject() {
  RenderCamera c;
  c.widthPx = 900;
  c.heightPx = 600;
  c.focalMm = 30;
  RenderOptions o;
  // Renders with supersampling, so the edges of the targets are graded and their centres can be
  // found to a fraction of a pixel.
  o.supersample = 2;
  const RenderedPhoto picture =
      RenderGridPhoto(c, RenderStation::LookAt({0.3, -1.75, 0.2}, {0, 0, 0}, 0), RenderGrid(), o);
  auto* camera = new Camera;
  std::unique_ptr<Project> project(NewCalibrationProject(camera));
  Photograph* photo = AddCalibrationPhoto(*project, VString("grid.pgm"), picture.width, picture.height);
  auto* image = new Image(picture.width, picture.height, 1);
  // The rendered pixels lie row after row, so row y starts at y * width; the cast makes the
  // product in size_t instead of int.
  for (int y = 0; y < picture.height; ++y)
    image->PutRow(y, 0, &picture.pixels[static_cast<size_t>(y) * picture.width]);
  photo->SetImage(image);
  // Control marks 4, 3, 2, 1, with a stray mark between them.
  ControlPoint(*project, 4);
  // Goes downwards on purpose: the marks are stored as 4, 3, stray, 2, 1, so the marking test can
  // show that stage 1 puts the control marks first in the order 1 to 4.
  for (int n = 4; n >= 1; --n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    const TargetTruth* t = picture.Target(row, col);
    // Placed 0.7 px right of and 0.6 px above the true centre, like a mark set by hand, so stage 1
    // cannot rely on the control marks being exact.
    MarkControlPoint(*project, photo, n, t->x + 0.7, t->y - 0.6);
    if (n == 3) {
      // The control points took the numbers 1 to 4, so this one gets 5, the number the marking
      // test looks for. It must be in the collection before a mark refers to it.
      auto* stray = new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), nullptr);
      project->GetObjectPointCollection()->add(stray);
      auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(10.0), RandomVariable(10.0)), nullptr, 0);
      photo->AddMarkedPoint(mark);
      mark->SetObjectPoint(stray);
    }
  }
  // Stage 1 refuses a project without a scale, so one is stored here.
  StoreProjectScale(*project, 1.0, project->GetUnits());
  return project;
}

TEST(CalibrationDriver, StageOneMarksTheGridFromTheControlMarks) {
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteString("MinimumImages", "1");
  auto project = RenderedProject();
  // Stays valid after the run, because stage 1 works on the open project in place and does not
  // exchange it.
  Photograph* photo = static_cast<Photograph*>(project->GetPhotoCollection()->GetPhotographs()->idAt(0));
  FakeHost host(std::move(project));
  // A successful stage 1 still returns 0: the 1 is reserved for a solved project that was
  // installed. Success shows in the log instead, with a second "save" after "show".
  EXPECT_EQ(RunCalibrationStages(host, 1), 0);
  EXPECT_TRUE(ui.calls.empty()) << (ui.calls.empty() ? "" : ui.calls[0].text);
  EXPECT_EQ(host.log, (std::vector<std::string>{"find", "save", "items", "find", "show", "save", "refresh"}));
  EXPECT_EQ(host.shown, std::vector<Photograph*>{photo});
  ChangableCollection* marks = photo->GetMarkedPoints();
  // Far more than the four control marks it started with, so the grid itself was marked.
  ASSERT_GT(marks->count(), 60);
  // The marks were added as 4, 3, 2, 1 but must now stand as 1, 2, 3, 4 at the head of the list.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(static_cast<MarkedPoint*>(marks->idAt(k))->GetObjectPoint(), ControlPoint(*host.project, k + 1)) << k;
  // The stray mark (point 5) was dropped before the grid was marked.
  for (int k = 0; k < marks->count(); ++k)
    EXPECT_NE(static_cast<MarkedPoint*>(marks->idAt(k))->GetObjectPoint()->GetId(), 5) << k;
}

TEST(CalibrationDriver, CancelDuringStageOneSkipsStageTwo) {
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteString("MinimumImages", "1");
  FakeProgressBackend backend;
  ProgressMonitor monitor{&backend};
  // The answer has to be waiting before the quit is asked, since the question is put from inside
  // the pump.
  ui.ScriptAnswer(UiAnswer::yes);
  // The first pump lets enough time pass for the progress dialog to be due; the second plays the
  // user pressing cancel.
  backend.onPump = [&] {
    if (backend.pumps == 1) backend.Advance(ProgressMonitor::kDialogDelayMs);
    if (backend.pumps == 2) monitor.ConfirmQuit();
  };
  FakeHost host(RenderedProject());
  EXPECT_EQ(RunCalibrationStages(host, 3), 0);
  // The question says what a stop keeps, and only while stage 1 runs.
  ASSERT_FALSE(ui.calls.empty());
  EXPECT_EQ(ui.calls[0].kind, RecordingUserInterface::Kind::yesNo);
  EXPECT_EQ(ui.calls[0].text, LoadText(4341));
  // The question is cleared when the stage ends, so a later task does not ask with the text of
  // stage 1.
  EXPECT_EQ(monitor.GetQuitQuestion(), 0);
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), LoadText(417));
  EXPECT_EQ(host.log.back(), "refresh");
  // That one is the save before the stage: the stopped stage is not saved, and stage 2 never
  // reached its own save.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "save"), 1);
  // The stop leaves stage 1 by an exception, and each open progress task must be closed on the way
  // out.
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}

// After stage 2 the targets are measured again through the solved lens unless the
// setting turns it off; the message says how many rounds ran.
TEST(CalibrationDriver, StageTwoRemeasuresTheTargetsUnlessTurnedOff) {
  DistortedGridProject scene(4);
  // The errors of the marks before any re-measurement, the baseline for both settings.
  const DistortedGridProject::MarkErrors stage1 = scene.Errors(*scene.project);
  // The empty string stands for leaving the setting unwritten, which tests the default; "0" turns
  // the rounds off.
  for (const char* setting : {"", "0"}) {
    SCOPED_TRACE(setting);
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "1");
    if (*setting) settings->WriteString("RemeasureTargets", setting);
    // Each pass needs its own copy, since stage 2 deletes the project it was given and the scene's
    // own must last for the next pass.
    FakeHost host(std::unique_ptr<Project>(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr))));
    ASSERT_EQ(RunCalibrationStages(host, 2), 1);
    ASSERT_EQ(ui.calls.size(), 1u);
    const DistortedGridProject::MarkErrors marks = scene.Errors(*host.project);
    EXPECT_EQ(marks.marks, stage1.marks);
    if (std::string(setting) == "0") {
      EXPECT_EQ(ui.calls[0].text, LoadText(431));
      // Compared exactly: with the rounds off the marks must not have moved at all.
      EXPECT_EQ(marks.rms, stage1.rms);
    } else {
      // How many rounds run depends on how fast the solve settles, so one, two or three are
      // accepted.
      const bool oneOfTheRounds = ui.calls[0].text == FormatTextId(4300, 1) ||
                                  ui.calls[0].text == FormatTextId(4300, 2) ||
                                  ui.calls[0].text == FormatTextId(4300, 3);
      EXPECT_TRUE(oneOfTheRounds) << ui.calls[0].text;
      // The marks have moved, which shows that the rounds took effect; whether they moved closer
      // to the truth is not tested here.
      EXPECT_NE(marks.rms, stage1.rms);
    }
    EXPECT_TRUE(host.project->GetCamera()->IsCalibrated());
  }
}

// A cancel during the re-measurement keeps the solve that had finished: the project
// installed is whole, with the marks of stage 1.
TEST(CalibrationDriver, CancelDuringRemeasurementKeepsTheFinishedSolve) {
  DistortedGridProject scene(4);
  const DistortedGridProject::MarkErrors stage1 = scene.Errors(*scene.project);
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteString("MinimumImages", "1");
  FakeProgressBackend backend;
  ProgressMonitor monitor{&backend};
  ui.ScriptAnswer(UiAnswer::yes);
  bool asked = false;
  // Every pump advances the clock by the dialog delay, so the progress dialog soon opens and its
  // first row tells which task is running. Row text 4302 marks the re-measurement.
  backend.onPump = [&] {
    backend.Advance(ProgressMonitor::kDialogDelayMs);
    if (!asked && backend.dialog && backend.dialog->rows[0].text == LoadText(4302)) {
      // Set before the quit is asked, so that further pumps do not ask again.
      asked = true;
      monitor.ConfirmQuit();
    }
  };
  FakeHost host(std::move(scene.project));
  // Still 1 in spite of the stop, because the solve before the rounds had finished and its project
  // is installed.
  ASSERT_EQ(RunCalibrationStages(host, 2), 1);
  // Guards against a run that ends without reaching the re-measurement, in which case nothing was
  // cancelled.
  EXPECT_TRUE(asked);
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_FALSE(texts.empty());
  // The 0 is the number of completed rounds.
  EXPECT_EQ(texts.back(), FormatTextId(4301, 0));
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "install"), 1);
  EXPECT_TRUE(host.project->GetCamera()->IsCalibrated());
  const DistortedGridProject::MarkErrors marks = scene.Errors(*host.project);
  EXPECT_EQ(marks.marks, stage1.marks);
  // Exactly equal: measurements of the interrupted round must not reach the marks, not even in
  // part.
  EXPECT_EQ(marks.rms, stage1.rms);
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}


// The quit question during stage 2 says what a stop at that moment keeps: during the
// camera solve nothing of it (the camera stays as it was), during the re-measurement
// the last finished solve, which is installed.
TEST(CalibrationDriver, QuitQuestionInStageTwoSaysWhatAStopKeeps) {
  // solved serves twice: as the result expected, and to choose the moment of the quit.
  struct Case {
    const char* moment;
    int question;
    int solved;
  } cases[] = {{"solve", 4342, 0}, {"rounds", 4343, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    DistortedGridProject scene(4);
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "1");
    FakeProgressBackend backend;
    ProgressMonitor monitor{&backend};
    ui.ScriptAnswer(UiAnswer::yes);
    bool asked = false;
    backend.onPump = [&] {
      backend.Advance(ProgressMonitor::kDialogDelayMs);
      if (asked || !backend.dialog) return;
      const bool remeasuring = backend.dialog->rows[0].text == LoadText(4302);
      // With solved 0 this holds at the first dialog that is not the re-measurement, so the quit
      // falls into the solve. With solved 1 it holds once row 0 shows text 4302, after the solve
      // has finished.
      if (remeasuring == (c.solved == 1)) {
        asked = true;
        monitor.ConfirmQuit();
      }
    };
    FakeHost host(std::move(scene.project));
    EXPECT_EQ(RunCalibrationStages(host, 2), c.solved);
    ASSERT_TRUE(asked);
    ASSERT_FALSE(ui.calls.empty());
    EXPECT_EQ(ui.calls[0].kind, RecordingUserInterface::Kind::yesNo);
    EXPECT_EQ(ui.calls[0].text, LoadText(c.question));
    EXPECT_EQ(monitor.GetQuitQuestion(), 0);
    // Installed once or not at all, in step with the return value; a stopped solve must leave the
    // open project in place.
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "install"), c.solved);
    EXPECT_EQ(host.project->GetCamera()->IsCalibrated(), c.solved == 1);
    // A stop in the solve is told as a stop, not as a failure.
    if (c.solved == 0) {
      // The question is itself the first recorded call, so the message about the stop has to be at
      // least the second.
      ASSERT_GE(ui.calls.size(), 2u);
      EXPECT_EQ(ui.calls.back().text, LoadText(4344));
    }
  }
}

// The bytes of a file, and the file written again from them.
std::string FileBytes(const std::string& path) {
  // Read in binary, so no line ending is translated and the picture comes back byte for byte. A
  // file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // next reader finds the whole file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The index counts from 0, while the messages number photographs from 1: index 1 is photograph 2.
Photograph* PhotoAt(Project& project, int i) {
  return static_cast<Photograph*>(project.GetPhotoCollection()->GetPhotographs()->idAt(i));
}

// A photograph whose file is cut short or gone when stage 1 reaches it is named with the
// cause and left out of the calibration, which goes on with the others; its stored size
// stays. A search given up on leaves the missing one out as well.
TEST(CalibrationDriver, PhotographsThatCannotBeReadAreNamedAndLeftOut) {
  DistortedGridProject scene(4);
  // Copied into a string of its own, since the path is needed after the projects that hold it are
  // gone.
  const std::string file = PhotoAt(*scene.project, 1)->GetFileName().str();
  const std::string bytes = FileBytes(file);
  const struct {
    const char* name;
    // True keeps the first 60 percent of the file, so it is found but cannot be decoded in full;
    // false deletes it.
    bool cut;            // else removed
    int searchAnswer;    // FindMissingImages
    ImageFault fault;
  } cases[] = {
      {"cut short", true, 1, ImageFault::truncated},
      {"gone", false, 1, ImageFault::missing},
      {"gone, search given up", false, 0, ImageFault::missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "3");
    // The clone names the same image files as the scene, so damage done to the file below reaches
    // it.
    FakeHost host(std::unique_ptr<Project>(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr))));
    host.imagesFound = c.searchAnswer;
    if (c.cut)
      WriteBytes(file, bytes.substr(0, bytes.size() * 6 / 10));
    else
      std::filesystem::remove(file);
    // Held in a variable so that the file can be restored before the first check; each case then
    // starts from a whole file.
    const int solved = RunCalibrationStages(host, 3);
    WriteBytes(file, bytes);
    EXPECT_EQ(solved, 1);
    // A file cut short still exists and gets its window, since the damage shows when it is
    // decoded; a missing one is left out beforehand.
    EXPECT_EQ(host.shown.size(), c.cut ? 4u : 3u) << "a missing photograph gets no window";
    const std::vector<std::string> texts = ui.MessageTexts();
    // Exactly one message for it, although the photograph passes through the search, the marking
    // and the solve.
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         FormatTextId(4360, 2, file.c_str(), ImageFaultText(c.fault).c_str())),
              1)
        << ::testing::PrintToString(texts);
    // The photograph must not be blamed a second time for poor contrast when the real cause is
    // that its pixels could not be read.
    for (const std::string& t : texts) EXPECT_EQ(t.find("low contrast"), std::string::npos) << t;
    ASSERT_FALSE(texts.empty());
    // rfind with position 0 tests whether the text begins with these words; the rest may vary.
    EXPECT_EQ(texts.back().rfind("Calibration completed", 0), 0u) << texts.back();
    Photograph* left = PhotoAt(*host.project, 1);
    // Its earlier grid marks were dropped and no new ones found, so the solve goes on without it.
    EXPECT_EQ(left->GetMarkedPoints()->count(), 4) << "only its control marks";
    int w = 0, h = 0;
    left->GetImageSize(w, h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 600);
    EXPECT_GT(PhotoAt(*host.project, 0)->GetMarkedPoints()->count(), 40);
  }
  // Too few left: the search given up on refuses stage 1 before anything is saved.
  RecordingUserInterface ui;
  ScopedPreferences settings;
  // Of four photographs three remain, one fewer than this minimum, whereas the cases above asked
  // for three.
  settings->WriteString("MinimumImages", "4");
  FakeHost host(std::unique_ptr<Project>(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr))));
  host.imagesFound = 0;
  std::filesystem::remove(file);
  EXPECT_EQ(RunCalibrationStages(host, 3), 0);
  WriteBytes(file, bytes);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{NeedPhotos(4)});
  EXPECT_EQ(host.log, (std::vector<std::string>{"find", "refresh"}));
}

// A photograph whose file goes bad after stage 1 is left out of the re-measurement rounds
// with a message; the solve is kept, and the photograph keeps its marks of stage 1.
TEST(CalibrationDriver, PhotographThatGoesBadBeforeTheRemeasurementIsLeftOutOfTheRounds) {
  DistortedGridProject scene(4);
  // Recorded before the project moves into the host, which deletes it when the solved one is
  // installed.
  const std::vector<std::vector<DistortedGridProject::Found>> stage1 = scene.Marks(*scene.project);
  const std::string file = PhotoAt(*scene.project, 1)->GetFileName().str();
  const std::string bytes = FileBytes(file);
  // Stage 2 solves from the marks already stored, so the damage is first noticed when the rounds
  // need the pixels.
  WriteBytes(file, bytes.substr(0, bytes.size() * 6 / 10));
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteString("MinimumImages", "1");
  FakeHost host(std::move(scene.project));
  ASSERT_EQ(RunCalibrationStages(host, 2), 1);
  const std::vector<std::string> texts = ui.MessageTexts();
  // Message 4369 belongs to the rounds; stage 1 reports the same cause with 4360.
  EXPECT_EQ(std::count(texts.begin(), texts.end(),
                       FormatTextId(4369, 2, file.c_str(), ImageFaultText(ImageFault::truncated).c_str())),
            1)
      << ::testing::PrintToString(texts);
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(texts.back() == FormatTextId(4300, 1) || texts.back() == FormatTextId(4300, 2) ||
              texts.back() == FormatTextId(4300, 3))
      << texts.back();
  EXPECT_TRUE(host.project->GetCamera()->IsCalibrated());
  const std::vector<std::vector<DistortedGridProject::Found>> marks = scene.Marks(*host.project);
  ASSERT_EQ(marks.size(), stage1.size());
  ASSERT_EQ(marks[1].size(), stage1[1].size());
  // Compared without tolerance, since the marks of this photograph must be carried over and not
  // measured anew.
  for (size_t k = 0; k < marks[1].size(); ++k) EXPECT_EQ(marks[1][k].x, stage1[1][k].x) << k;
  // Its station is that of the finished solve.
  ASSERT_NE(PhotoAt(*host.project, 1)->GetCameraStation(), nullptr);
  EXPECT_TRUE(PhotoAt(*host.project, 1)->GetCameraStation()->IsOriented());
  // One mark of a readable photograph is enough to show that the rounds ran for the others.
  EXPECT_NE(marks[0][5].x, stage1[0][5].x) << "the others are measured again";
}

// Every mark of every photograph, and the camera's values with their variances.
std::vector<double> MarksAndCamera(Project& project) {
  // The values come in a fixed order, three for each mark (x, y and the variance of x) followed by
  // 13 for the camera, so two runs can be compared element by element.
  std::vector<double> out;
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    ChangableCollection* marks = PhotoAt(project, i)->GetMarkedPoints();
    // A photograph without a mark collection adds nothing, and the test on marks keeps the null
    // from being used.
    for (int k = 0; marks && k < marks->count(); ++k) {
      const Point2DRandom p = static_cast<MarkedPoint*>(marks->idAt(k))->GetPosition();
      out.insert(out.end(), {p.x().Value(), p.y().Value(), p.x().Variance()});
    }
  }
  Camera* camera = project.GetCamera();
  RandomVariable f;
  camera->GetFocalLength(f, 1);
  Point2DRandom pp;
  camera->GetPrincipalPoint(pp, 1);
  VectorRandom k(4);
  camera->GetLensDistortion(k, 1);
  out.insert(out.end(), {f.Value(), f.Variance(), pp.x().Value(), pp.y().Value(), pp.x().Variance()});
  // The elements of the vector count from 1, so the four distortion values are 1 to 4.
  for (int i = 1; i <= 4; ++i) out.insert(out.end(), {k.element(i).Value(), k.element(i).Variance()});
  return out;
}

// Photographs are decoded and measured on several threads at once, with the same marks
// and the same camera to the last bit as on one; the setting or the bench's option sets
// the threads.
TEST(CalibrationDriver, OneThreadAndManyGiveTheSameMarksAndCamera) {
  DistortedGridProject scene(4, DistortedGridProject::SmallCamera(), DistortedGridProject::SmallOptions(), 1.56, true);
  std::vector<std::vector<double>> runs;
  std::vector<std::vector<std::string>> messages;
  // "1" and "4" go through the setting; the empty string leaves it unwritten and sets three
  // threads by SetCalibrationThreads instead.
  for (const char* threads : {"1", "4", ""}) {
    SCOPED_TRACE(threads);
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "1");
    if (*threads) settings->WriteString("Threads", threads);
    else SetCalibrationThreads(3);
    FakeHost host(std::unique_ptr<Project>(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr))));
    const bool solved = RunCalibrationStages(host, 3) == 1;
    // Reset before the assertion, which would leave the function on failure and pass the override
    // on to later tests.
    SetCalibrationThreads(0);
    ASSERT_TRUE(solved);
    runs.push_back(MarksAndCamera(*host.project));
    messages.push_back(ui.MessageTexts());
  }
  // Four photographs with three values a mark and more than 60 marks each make over 720 values, so
  // equality is not reached with unmarked photographs.
  EXPECT_GT(runs[0].size(), 4u * 3 * 60);
  // Doubles are compared without tolerance: even the order in which sums are formed must not
  // depend on the number of threads.
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_EQ(messages[0], messages[2]);
}

// The photographs that cannot be read are named in the order of the photographs, however
// many are decoded at once, and the others are marked.
TEST(CalibrationDriver, MessagesOfPhotographsDecodedAtOnceComeInTheirOrder) {
  DistortedGridProject scene(6, DistortedGridProject::SmallCamera(), DistortedGridProject::SmallOptions(), 1.56, true);
  std::vector<std::string> expected;
  for (int i : {1, 4}) {
    const std::string file = PhotoAt(*scene.project, i)->GetFileName().str();
    const std::string bytes = FileBytes(file);
    // A third of the file is left, enough to be recognised but not to be decoded.
    WriteBytes(file, bytes.substr(0, bytes.size() / 3));
  }
  for (int i : {1, 4}) {
    const std::string file = PhotoAt(*scene.project, i)->GetFileName().str();
    Image image(VPathString(file.c_str()), 0);
    std::string why;
    try {
      // Decodes the damaged file the way the driver must, so the expected message holds the cause
      // the library really reports instead of an assumed one.
      image.GetImageHandle();
    } catch (const FileException& e) {
      why = ImageReadFailureText(e);
    }
    ASSERT_FALSE(why.empty());
    expected.push_back(FormatTextId(4360, i + 1, file.c_str(), why.c_str()));
  }
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteString("MinimumImages", "1");
  settings->WriteString("Threads", "4");
  FakeHost host(std::move(scene.project));
  std::set<std::string> leftOut;
  // Returns 1 although two photographs failed: unreadable ones are reported and collected in
  // leftOut, and marking goes on with the rest.
  ASSERT_EQ(AutoMarkPoints(*host.project, nullptr, &leftOut), 1);
  EXPECT_EQ(ui.MessageTexts(), expected);
  EXPECT_EQ(leftOut.size(), 2u);
  for (int i : {0, 2, 3, 5}) EXPECT_GT(PhotoAt(*host.project, i)->GetMarkedPoints()->count(), 60) << i;
}

// The mark of control point n on the photograph.
MarkedPoint* ControlMark(Photograph* photo, int n) {
  ChangableCollection* marks = photo->GetMarkedPoints();
  for (int k = 0; k < marks->count(); ++k) {
    auto* mark = static_cast<MarkedPoint*>(marks->idAt(k));
    // Marks not yet tied to an object point are passed over; without that test they would be
    // followed as null.
    if (mark->GetObjectPoint() && mark->GetObjectPoint()->GetId() == n) return mark;
  }
  return nullptr;
}

// Photographs marked on several threads at once name what went wrong with them in their
// order and get the marks of marking them one after the other: one that cannot be read,
// one whose control marks cannot be the grid's, one without its four control marks.
TEST(CalibrationDriver, MessagesOfPhotographsMarkedAtOnceComeInTheirOrder) {
  DistortedGridProject scene(6, DistortedGridProject::SmallCamera(), DistortedGridProject::SmallOptions(), 1.56, true);
  Project& project = *scene.project;
  const std::string cut = PhotoAt(project, 1)->GetFileName().str();
  const std::string bytes = FileBytes(cut);
  WriteBytes(cut, bytes.substr(0, bytes.size() / 3));
  MarkedPoint* one = ControlMark(PhotoAt(project, 2), 1);
  MarkedPoint* two = ControlMark(PhotoAt(project, 2), 2);
  ASSERT_TRUE(one && two);
  const Point2DRandom at = one->GetPosition();
  // Exchanges the positions of control marks 1 and 2, so the four marks describe an arrangement
  // the grid cannot have.
  one->SetPosition(two->GetPosition());
  two->SetPosition(at);
  auto* other = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
  project.GetObjectPointCollection()->add(other);
  ASSERT_TRUE(ControlMark(PhotoAt(project, 4), 4));
  // The mark stays on the photograph but now belongs to a new point, which leaves this photograph
  // with three control marks.
  ControlMark(PhotoAt(project, 4), 4)->SetObjectPoint(other);

  std::vector<std::vector<std::string>> messages;
  std::vector<std::vector<double>> marks;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "1");
    settings->WriteString("Threads", threads);
    FakeHost host(std::unique_ptr<Project>(static_cast<Project*>(CloneThroughTempFile(&project, nullptr))));
    std::set<std::string> leftOut;
    ASSERT_EQ(AutoMarkPoints(*host.project, nullptr, &leftOut), 1);
    // The other two faulty photographs were read without trouble, so they are reported but do not
    // count as unreadable.
    EXPECT_EQ(leftOut, std::set<std::string>{cut});
    messages.push_back(ui.MessageTexts());
    marks.push_back(MarksAndCamera(*host.project));
    for (int i : {0, 3, 5}) EXPECT_GT(PhotoAt(*host.project, i)->GetMarkedPoints()->count(), 60) << i;
  }
  const std::vector<std::string>& texts = messages[0];
  // Gives the index of a message, or the number of messages when it does not occur.
  auto place = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
  const std::string named = FormatTextId(4360, 2, cut.c_str(), "");
  // The cause is left open here, so the message is recognised by its beginning up to the first
  // colon and space, which holds the photograph and its file.
  const std::string head = named.substr(0, named.find(": "));
  const auto unreadable =
      std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(head, 0) == 0; }) -
      texts.begin();
  const auto bad = place(FormatTextId(447, 3, PhotoAt(project, 2)->GetFileName().c_str()));
  const auto none = place(FormatTextId(449, 5));
  EXPECT_LT(unreadable, bad) << ::testing::PrintToString(texts);
  EXPECT_LT(bad, none) << ::testing::PrintToString(texts);
  // Closes the chain: since a text not found has the index texts.size(), the three comparisons
  // together prove that all three messages are there and in order 2, 3, 5.
  EXPECT_LT(none, static_cast<long>(texts.size())) << ::testing::PrintToString(texts);
  EXPECT_EQ(messages[1], messages[0]);
  EXPECT_EQ(marks[1], marks[0]);
}

// A cancel while photographs are being decoded ahead stops stage 1 with its message and
// leaves no decode running and no task open.
TEST(CalibrationDriver, CancelWhilePhotographsAreDecodedAheadStopsStageOne) {
  DistortedGridProject scene(6, DistortedGridProject::SmallCamera(), DistortedGridProject::SmallOptions(), 1.56, true);
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteString("MinimumImages", "1");
  settings->WriteString("Threads", "4");
  FakeProgressBackend backend;
  ProgressMonitor monitor{&backend};
  ui.ScriptAnswer(UiAnswer::yes);
  backend.onPump = [&] {
    if (backend.pumps == 1) backend.Advance(ProgressMonitor::kDialogDelayMs);
    // The first pump makes the dialog due and the third asks to quit, by which time photographs
    // beyond the first may already be decoding on the other threads.
    if (backend.pumps == 3) monitor.ConfirmQuit();
  };
  FakeHost host(std::move(scene.project));
  EXPECT_EQ(RunCalibrationStages(host, 3), 0);
  const std::vector<std::string> texts = ui.MessageTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), LoadText(417));
  EXPECT_EQ(monitor.GetTaskCount(), 0);
  // The first photograph still has marks after the stop, so the cancelled stage did not leave it
  // stripped.
  EXPECT_GT(PhotoAt(*host.project, 0)->GetMarkedPoints()->count(), 0);
}

// Stage 1 keeps the pixels of the targets for the rounds after stage 2, so each photograph
// is decoded once per calibration, rounds measured on one thread or on several, with the
// marks and camera of decoding it again each round; a bound of 0 keeps nothing.
TEST(CalibrationDriver, EachPhotographIsDecodedOncePerCalibration) {
  DistortedGridProject scene(4, DistortedGridProject::SmallCamera(), DistortedGridProject::SmallOptions(), 1.56, true);
  std::vector<std::vector<double>> runs;
  std::vector<long> decodes;
  // An empty text leaves the setting unwritten; the last case, with a bound of 0, is the
  // comparison in which the rounds must decode again.
  const struct {
    const char* bound;
    const char* threads;
  } cases[] = {{"", ""}, {"", "1"}, {"", "3"}, {"0", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bound) + " MB, threads " + c.threads);
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "1");
    if (*c.bound) settings->WriteString("KeptPixelsMB", c.bound);
    if (*c.threads) settings->WriteString("Threads", c.threads);
    FakeHost host(std::unique_ptr<Project>(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr))));
    // The count runs on for the whole process, so each case takes the difference and not the count
    // itself.
    const long before = imagelib::DecodeCount();
    ASSERT_EQ(RunCalibrationStages(host, 3), 1);
    decodes.push_back(imagelib::DecodeCount() - before);
    runs.push_back(MarksAndCamera(*host.project));
    ASSERT_EQ(ui.calls.size(), 1u);
    // Message 431 is the one shown without rounds. Had no round run, one decode per photograph
    // would prove nothing about the kept pixels.
    EXPECT_NE(ui.calls[0].text, LoadText(431)) << "the targets were measured again";
  }
  EXPECT_EQ(decodes[0], 4);
  EXPECT_EQ(decodes[1], 4);
  EXPECT_EQ(decodes[2], 4);
  // Four for stage 1 and more for the rounds, how many depending on the number of rounds.
  EXPECT_GT(decodes[3], 4);
  // Kept pixels must give the same marks and camera as freshly decoded ones, to the last bit.
  for (size_t k = 1; k < runs.size(); ++k) EXPECT_EQ(runs[k], runs[0]) << k;
}

}  // namespace
