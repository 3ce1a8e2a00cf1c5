/*
 * Exercises the scale dialog on two levels: built directly on a distance and a unit, or run
 * through RunSetScale on a project, together with the project functions below it that store the
 * scale. A DialogScript replaces the modal loop by a hook, so it has to exist before RunSetScale
 * or Run is called and to go out of scope before another script takes over. Its steps type, choose
 * and click, and copy what they see into locals captured by reference. Outcomes are then read from
 * those locals, from the project through ScaleOf, and from the messages gathered by a
 * RecordingUserInterface. The last test leaves the hook out and uses the real modal loop with a
 * timer.
 */
#include "Calib/app/ScaleDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/Extents.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/QtHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/DialogLayout.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

using namespace calib3;

// Unit numbers double as combo box indices: ChooseUnit hands one straight to setCurrentIndex, and
// GetUnit gives the same number back.
constexpr int kMetres = 1, kMillimetres = 3;

// A project with control points 1 to 4 on a camera.
std::unique_ptr<Project> ScaleProject() {
  std::unique_ptr<Project> project(NewCalibrationProject(new Camera));
  // Called for its side effect: asking for point 4 also makes the lower ones, just as asking for 3
  // in a later test leaves 4 missing.
  ControlPoint(*project, 4);
  return project;
}

// The stored scale in metres, or 0 while the project has no axes transform, so 0 reads as "no
// scale set". The two end points that GetScaleDistance also delivers are dropped here.
double ScaleOf(Project& project) {
  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) return 0;
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  axes->GetScaleDistance(d, a, b);
  return d;
}

// Runs the dialog through steps, each acting on the open dialog.
class DialogScript {
 public:
  using Step = std::function<void(ScaleDlg&)>;
  // SetRunHook hands back the hook it replaces, which is kept for the destructor. The steps are
  // moved into the lambda, so the hook owns them and does not depend on the caller's list.
  explicit DialogScript(std::vector<Step> steps)
      : previous(KarvinDialog::SetRunHook([steps = std::move(steps)](KarvinDialog& d) {
          // A reference cast throws std::bad_cast if some other dialog runs while the script is
          // installed, so a step is not handed a wrong type.
          auto& dialog = dynamic_cast<ScaleDlg&>(d);
          // Steps run in order without looking at Result, so a step placed after a click on OK or
          // Cancel would still run.
          for (const Step& step : steps) step(dialog);
          // Becomes the outcome of the run. With no button clicked it is still 0, which
          // RunSetScale treats like a cancel.
          return d.Result();
        })) {}
  // Putting the old hook back makes scripts nest like scopes: the one installed last must be
  // destroyed first.
  ~DialogScript() { KarvinDialog::SetRunHook(previous); }

 private:
  KarvinDialog::RunHook previous;
};

QString Field(ScaleDlg& d) { return d.Control<QLineEdit>(ScaleDlg::kDistanceEdit)->text(); }
// setText replaces the whole text, unit included, and sends no key events.
void Type(ScaleDlg& d, const char* text) { d.Control<QLineEdit>(ScaleDlg::kDistanceEdit)->setText(text); }
void Click(ScaleDlg& d, int id) { QTest::mouseClick(d.Control<QPushButton>(id), Qt::LeftButton); }
// Qt signals a changed index just when it differs from the current one, so choosing the unit
// already shown triggers no rewrite.
void ChooseUnit(ScaleDlg& d, int unit) { d.Control<QComboBox>(ScaleDlg::kUnitsCombo)->setCurrentIndex(unit); }

TEST(ScaleDlg, BuildsWithTheDistanceInTheCurrentUnitAndTheEightUnits) {
  double distance = 0.5;
  Units units;
  units.SetUnit(kMillimetres);
  ScaleDlg dialog(nullptr, &distance, &units);
  EXPECT_EQ(dialog.windowTitle(), "Set the Calibration Scale");
  // The distance is held in metres and converted for display: 0.5 m in unit 3 shows as 500.0000
  // mm.
  EXPECT_EQ(Field(dialog), "500.0000 mm");
  auto* combo = dialog.Control<QComboBox>(ScaleDlg::kUnitsCombo);
  ASSERT_EQ(combo->count(), 8);
  EXPECT_EQ(combo->currentIndex(), kMillimetres);
  const char *abbreviation = nullptr, *full = nullptr;
  // Index 7 is the last of the eight units; the combo lists full names, whereas the field uses the
  // abbreviation.
  units.GetNamesOf(7, abbreviation, full);
  EXPECT_EQ(combo->itemText(7).toStdString(), full);
  EXPECT_EQ(dialog.PanelCount(), 1);
  EXPECT_TRUE(dialog.HasBackground());
}

// The dialog as Set Scale shows it, for each unit the project may hold and after
// stepping the combo on by key: every control shows whole and none covers another (a
// second run renders it at 200 %).
TEST(ScaleDlg, LayoutShowsEveryControlAndTheCurrentUnit) {
  RecordingUserInterface ui;
  auto project = ScaleProject();
  for (int unit = 0; unit < 8; ++unit) {
    SCOPED_TRACE(unit);
    Units units;
    units.SetUnit(unit);
    project->SetUnits(units);
    std::vector<std::string> faults, afterKey;
    QString stepped;
    // The layout is measured inside the steps because the dialog is open just then; the results
    // are checked after RunSetScale returns.
    DialogScript script({[&](ScaleDlg& d) { faults = DialogLayoutFaults(d); },
                         [&](ScaleDlg& d) {
                           auto* combo = d.Control<QComboBox>(ScaleDlg::kUnitsCombo);
                           // The last entry has nothing below it, so unit 7 steps up to 6 while
                           // units 0 to 6 step down by one. The expected name further down uses
                           // the same rule.
                           QTest::keyClick(combo, unit < 7 ? Qt::Key_Down : Qt::Key_Up);
                           stepped = combo->currentText();
                           afterKey = DialogLayoutFaults(d);
                         },
                         [](ScaleDlg& d) { Click(d, ScaleDlg::kCancel); }});
    RunSetScale(*project, nullptr);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    EXPECT_TRUE(afterKey.empty()) << ::testing::PrintToString(afterKey);
    const char *abbreviation = nullptr, *full = nullptr;
    units.GetNamesOf(unit < 7 ? unit + 1 : unit - 1, abbreviation, full);
    EXPECT_EQ(stepped.toStdString(), full);
  }
}

TEST(ScaleDlg, CancelAndZeroChangeNothing) {
  RecordingUserInterface ui;
  auto project = ScaleProject();
  std::vector<int> highlights;
  QString shown;
  {
    DialogScript script({[&](ScaleDlg& d) { shown = Field(d); }, [](ScaleDlg& d) { Click(d, ScaleDlg::kCancel); }});
    // The callback gets 1 before the dialog's outcome and 0 afterwards, also on cancel, so a
    // highlight is not left on.
    EXPECT_EQ(RunSetScale(*project, nullptr, [&](int on) { highlights.push_back(on); }), 0);
  }
  EXPECT_EQ(shown, "1.0000 m");
  EXPECT_EQ(highlights, (std::vector<int>{1, 0}));
  EXPECT_EQ(project->GetAffineAxesTransform(), nullptr);
  {
    // Closed without a button: nothing either.
    DialogScript script({[](ScaleDlg& d) { Type(d, "2"); }});
    // The typed 2 is dropped because no OK was clicked and Result stayed 0.
    EXPECT_EQ(RunSetScale(*project, nullptr), 0);
  }
  {
    DialogScript script({[](ScaleDlg& d) { Type(d, "0"); }, [](ScaleDlg& d) { Click(d, ScaleDlg::kOk); }});
    // OK on a zero distance returns 0 like a cancel. It also raises no message, as the empty call
    // list at the end shows, unlike a negative distance.
    EXPECT_EQ(RunSetScale(*project, nullptr), 0);
  }
  EXPECT_EQ(project->GetAffineAxesTransform(), nullptr);
  EXPECT_EQ(project->GetCameraLayout()->GetWorldObject(), nullptr);
  EXPECT_TRUE(ui.calls.empty());
}

// The next project's Set Scale starts at the distance set last (kept in calib3.ini), not 1 m.
TEST(ScaleDlg, ANewProjectStartsAtTheDistanceSetLast) {
  RecordingUserInterface ui;
  // Declared ahead of both runs so that they share the same settings: the first run writes the
  // distance and the second reads it.
  ScopedPreferences settings;
  {
    // This project is gone at the end of the block, so the settings are what carries 0.2718 over
    // to the second one.
    auto first = ScaleProject();
    DialogScript script({[](ScaleDlg& d) { Type(d, "0.2718"); }, [](ScaleDlg& d) { Click(d, ScaleDlg::kOk); }});
    EXPECT_EQ(RunSetScale(*first, nullptr), 1);
  }
  auto second = ScaleProject();
  QString shown;
  DialogScript script({[&](ScaleDlg& d) { shown = Field(d); }, [](ScaleDlg& d) { Click(d, ScaleDlg::kCancel); }});
  EXPECT_EQ(RunSetScale(*second, nullptr), 0);
  EXPECT_EQ(shown, "0.2718 m");
  EXPECT_TRUE(ui.calls.empty());
}

TEST(ScaleDlg, DistanceWithAUnitWordIsStoredInMetresAndTheUnitStays) {
  RecordingUserInterface ui;
  auto project = ScaleProject();
  ChangeAgent agent;
  project->SetChangeAgent(&agent);
  {
    // The unit word in the text wins over the project's unit: 500 mm is stored as 0.5 while the
    // project stays in metres.
    DialogScript script({[](ScaleDlg& d) { Type(d, "500 mm"); }, [](ScaleDlg& d) { Click(d, ScaleDlg::kOk); }});
    EXPECT_EQ(RunSetScale(*project, nullptr), 1);
  }
  EXPECT_DOUBLE_EQ(ScaleOf(*project), 0.5);
  EXPECT_EQ(project->GetUnits().GetUnit(), kMetres);
  EXPECT_TRUE(agent.IsModified());
  Affine* axes = project->GetAffineAxesTransform();
  EXPECT_EQ(axes->GetMode(), 1);
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  axes->GetScaleDistance(d, a, b);
  // The distance runs from control point 1 to control point 4, which ScaleBox treats as a diagonal
  // of the grid.
  EXPECT_EQ(a, ControlPoint(*project, 1));
  EXPECT_EQ(b, ControlPoint(*project, 4));
  EXPECT_TRUE(project->GetCameraLayout()->GetWorldObject());
  // Locals are destroyed in reverse order, so the agent goes before the project. Detaching it
  // keeps the project from holding a pointer to a destroyed agent.
  project->SetChangeAgent(nullptr);
}

TEST(ScaleDlg, ChangingTheUnitRewritesTheFieldAndIsKept) {
  RecordingUserInterface ui;
  auto project = ScaleProject();
  QString rewritten;
  {
    // A number without a unit word is read in the unit current at that moment, here metres. It
    // must be typed before the unit changes: 0.5 typed after the switch would mean half a
    // millimetre.
    DialogScript script({[](ScaleDlg& d) { Type(d, "0.5"); },
                         [&](ScaleDlg& d) {
                           ChooseUnit(d, kMillimetres);
                           rewritten = Field(d);
                         },
                         [](ScaleDlg& d) { Click(d, ScaleDlg::kOk); }});
    EXPECT_EQ(RunSetScale(*project, nullptr), 1);
  }
  EXPECT_EQ(rewritten, "500.0000 mm");
  EXPECT_DOUBLE_EQ(ScaleOf(*project), 0.5);
  // OK stores the chosen unit along with the distance, unlike a unit word typed into the field,
  // which leaves the project's unit alone.
  EXPECT_EQ(project->GetUnits().GetUnit(), kMillimetres);
  // The next run shows the stored scale in the project's unit.
  QString shown;
  {
    DialogScript script({[&](ScaleDlg& d) { shown = Field(d); }, [](ScaleDlg& d) { Click(d, ScaleDlg::kCancel); }});
    RunSetScale(*project, nullptr);
  }
  EXPECT_EQ(shown, "500.0000 mm");
  EXPECT_TRUE(ui.calls.empty());
}

TEST(ScaleDlg, WrongInputKeepsTheDialogOpenWithItsMessage) {
  // Each text is paired with the id of the one message it must raise. The two overflow cases are
  // finite as typed and exceed the largest double, about 1.8e308, just on conversion: 1e308 km
  // would be 1e311 m, and 1e306 mi about 1.6e309 m.
  struct Case {
    const char* text;
    int message;
  } cases[] = {
      {"-2 m", 416},
      {"1..2 m", 484},
      {"2 furlongs", 415},
      {"1e308 km", 4350},  // infinite in metres
      {"1e306 mi", 4350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new recorder for each case, so that the comparison below sees that case's message alone.
    RecordingUserInterface ui;
    double distance = 1.0;
    Units units;
    ScaleDlg dialog(nullptr, &distance, &units);
    bool ended = false;
    DialogScript script({[&](ScaleDlg& d) {
      Type(d, c.text);
      Click(d, ScaleDlg::kOk);
      // Read before Cancel is clicked, since afterwards it could not be told whether OK had
      // already ended the dialog.
      ended = d.Result() != 0;
      Click(d, ScaleDlg::kCancel);
    }});
    dialog.Run();
    EXPECT_FALSE(ended);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(c.message)});
    // Cancel writes -1 through the distance pointer, replacing the 1.0 passed in. The caller can
    // tell it from a distance because negative input is refused.
    EXPECT_EQ(distance, -1.0);
  }
  // A unit change on a bad text takes 1 m.
  RecordingUserInterface ui;
  double distance = 1.0;
  Units units;
  // This dialog is not run: the field and the combo already work together once it is built.
  ScaleDlg dialog(nullptr, &distance, &units);
  Type(dialog, "what");
  ChooseUnit(dialog, kMillimetres);
  // The unreadable text is reported with the same message as an unknown unit, then 1 m is shown in
  // the new unit.
  EXPECT_EQ(Field(dialog), "1000.0000 mm");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(415)});
}

TEST(ProjectScale, BoxOfTheGridForTheDistance) {
  Point3DDouble min, max;
  // The distance is the diagonal in x and z: 0.8453 squared plus 0.5342 squared is 1 to four
  // digits. The sides are therefore checked to 1e-4 and the diagonal itself to 1e-12.
  ASSERT_TRUE(ScaleBox(1.0).GetBounds(min, max));
  EXPECT_NEAR(max.x() - min.x(), 0.8453, 1e-4);
  EXPECT_NEAR(max.z() - min.z(), 0.5342, 1e-4);
  EXPECT_NEAR(max.y() - min.y(), 0.1, 1e-12);
  EXPECT_NEAR(std::hypot(max.x() - min.x(), max.z() - min.z()), 1.0, 1e-12);
  // The box is centred on the origin in x and y; z is deliberately not compared.
  EXPECT_DOUBLE_EQ(min.x(), -max.x());
  EXPECT_DOUBLE_EQ(min.y(), -max.y());
}

TEST(ProjectScale, StoringTwiceCountsTheUseOnceAndFitsTheWorldShape) {
  TempDir dir;
  ScopedPreferences settings;
  // The shape spans 2 by 3 by 5, proportions far from those of the target box, so one common
  // factor could not give the sizes checked at the end; each axis needs its own.
  std::ofstream(dir.file("world.plg")) << "box 4 1\n0 0 0\n2 0 0\n2 3 5\n0 3 5\n0x11b9 4 0 1 2 3\n";
  settings->WriteString("path", dir.path().c_str());
  // Loading a shape must leave the process's working directory as it was, because other code
  // resolves relative paths against it.
  const auto before = std::filesystem::current_path();
  auto project = ScaleProject();
  project->SetAffine3PointTransform(new Affine3Point);
  Units feet;
  feet.SetUnit(6);
  StoreProjectScale(*project, 2.0, feet);
  // The second store replaces the distance of the first. Points 1 and 4 are already in use by
  // then, so their counts must stay at 1 and not reach 2.
  StoreProjectScale(*project, 1.0, feet);
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(ControlPoint(*project, 1)->GetUseCount(), 1);
  EXPECT_EQ(ControlPoint(*project, 4)->GetUseCount(), 1);
  EXPECT_EQ(ControlPoint(*project, 2)->GetUseCount(), 0);
  EXPECT_EQ(project->GetAffine3PointTransform()->GetMode(), 1);
  EXPECT_EQ(project->GetUnits().GetUnit(), 6);
  // The distance argument is in metres whatever unit comes with it: 1.0 is stored unconverted
  // although the unit is 6.
  EXPECT_DOUBLE_EQ(ScaleOf(*project), 1.0);
  WorldObject* world = project->GetCameraLayout()->GetWorldObject();
  ASSERT_TRUE(world && world->GetShape());
  const Extents box = world->GetShape()->GetExtents();
  const Point3DDouble size = box.GetSize();
  EXPECT_NEAR(size.x(), 0.8453, 1e-4);
  EXPECT_NEAR(size.y(), 0.1, 1e-9);
  EXPECT_NEAR(size.z(), 0.5342, 1e-4);
}

TEST(ProjectScale, WithoutAPathSettingTheProgramsOwnShapeIsTheWorldBox) {
  ScopedPreferences settings;
  TempDir elsewhere;
  const auto before = std::filesystem::current_path();
  // Moves to a fresh directory where the test has put no shape file, so the shape cannot come from
  // the current directory.
  std::filesystem::current_path(elsewhere.path());
  auto project = ScaleProject();
  StoreProjectScale(*project, 1.0, project->GetUnits());
  // Restored ahead of the assertions, since a failing ASSERT leaves the function and would strand
  // later tests in the temporary directory.
  std::filesystem::current_path(before);
  WorldObject* world = project->GetCameraLayout()->GetWorldObject();
  ASSERT_TRUE(world && world->GetShape());
  const Point3DDouble size = world->GetShape()->GetExtents().GetSize();
  EXPECT_NEAR(size.x(), 0.8453, 1e-4);
  EXPECT_NEAR(size.y(), 0.1, 1e-9);
  EXPECT_NEAR(size.z(), 0.5342, 1e-4);
}

// Without control point 4 (a fourth point of another id does not stand in for it) the
// command says why and asks nothing.
TEST(ProjectScale, WithoutControlPointFourSetScaleIsRefused) {
  RecordingUserInterface ui;
  std::unique_ptr<Project> project(NewCalibrationProject(new Camera));
  ControlPoint(*project, 3);
  // Brings the collection to four points, so a test by count alone would wrongly let the command
  // through; the id has to be looked up.
  auto* other = new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), nullptr);
  project->GetObjectPointCollection()->add(other);
  int dialogs = 0, highlights = 0;
  // Were the dialog to open, this script would accept 1 m, so a missing refusal would show both in
  // the counter and as a stored scale.
  DialogScript script({[&](ScaleDlg& d) {
    ++dialogs;
    Type(d, "1 m");
    Click(d, ScaleDlg::kOk);
  }});
  EXPECT_EQ(RunSetScale(*project, nullptr, [&](int) { ++highlights; }), 0);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(highlights, 0);
  EXPECT_EQ(project->GetAffineAxesTransform(), nullptr);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(4351)});
  // The storing function refuses by itself too, so callers that bypass the command cannot set a
  // scale without point 4.
  EXPECT_EQ(StoreProjectScale(*project, 1.0, project->GetUnits()), 0);
  EXPECT_EQ(project->GetAffineAxesTransform(), nullptr);
}

}  // namespace

// Help asked for from the running dialog (modal, over the main window) can be used while
// the dialog stays open: keys typed into the help window's search line reach it.
TEST(ScaleDlg, HelpFromTheRunningDialogCanBeUsed) {
  RecordingUserInterface ui;
  ScopedPreferences settings;
  QtHelpService help;
  // The help service is a local, so the previous one is kept and put back before this one is
  // destroyed.
  HelpService* before = SetHelpService(&help);
  auto project = ScaleProject();
  QWidget mainWindow;
  mainWindow.resize(600, 400);
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  QString typed;
  bool helpShown = false;
  // RunSetScale blocks in the dialog's own event loop, and that loop fires this timer. The
  // captured locals stay valid because the call returns after the lambda has closed the dialog.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<ScaleDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->Control<QPushButton>(ScaleDlg::kHelp), Qt::LeftButton);
    // If no help window came up, helpShown stays false and Cancel below still ends the modal loop,
    // so the test fails instead of hanging.
    if (HelpWindow* window = HelpWindow::Existing()) {
      helpShown = window->isVisible() && QTest::qWaitForWindowExposed(window);
      window->SearchField()->setFocus();
      // Through the window system, where a window blocked by a modal one gets nothing.
      for (char c : std::string("scale")) QTest::keyClick(window->windowHandle(), c);
      typed = window->SearchField()->text();
    }
    Click(*dialog, ScaleDlg::kCancel);
  });
  EXPECT_EQ(RunSetScale(*project, &mainWindow), 0);
  SetHelpService(before);
  // The help window is not tied to the dialog and outlives it. Deleting a null pointer does
  // nothing, so this also holds if help never opened.
  delete HelpWindow::Existing();
  EXPECT_TRUE(helpShown);
  EXPECT_EQ(typed, "scale");
}
