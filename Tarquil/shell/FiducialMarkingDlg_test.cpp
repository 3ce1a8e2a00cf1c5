/*
 * Drives the fiducial marking dialog through a real PointManager, with fakes for the photo windows
 * and a test project view. Tests switch photographs with manager.ActivePV and place marks directly
 * on a photograph; the dialog hears of those marks by listening to the photograph's collection.
 * Most checks then ask the manager which fiducial is current and compare that with the list and
 * the label. Work the dialog queues runs only when a test calls sendPostedEvents, so checks on the
 * view's reset or the settled fit text must come after that call.
 */
#include "Tarquil/shell/FiducialFitLabel.h"
#include "Tarquil/shell/FiducialMarkingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/ReferenceManager.h"
#include "platform/ui/RecordingHelpService.h"
#include "Tarquil/shell/StateUIManager.h"
#include "tests/support/FakeMarkingWindow.h"
#include "tests/support/TestProjectView.h"

namespace {

// The tool mode of a photo window while a fiducial is current; with none current the tests expect
// 9.
constexpr int kToolMarkFiducial = 12;

// Offers no reference point or cylinder, which leaves the manager with fiducials alone to mark.
class NoReference : public ReferenceManager {
 public:
  ObjectPoint* GetReferencePoint() override { return nullptr; }
  Cylinder* GetReferenceCylinder() override { return nullptr; }
  void CylinderDone(int) override {}
};

// A film camera with fiducials named F1.. at (-40 + 20 i, 10 i) mm.
std::unique_ptr<Camera> FilmCamera(int count, const char* prefix = "F") {
  auto camera = std::make_unique<Camera>();
  camera->SetHasFiducials(1);
  for (int i = 0; i < count; ++i) {
    auto* f = new Fiducial;
    f->GetName() = VString((std::string(prefix) + std::to_string(i + 1)).c_str());
    // The fourth, i = 3, lies at (20, 30), which the list shows as "F4  20.00  30.00".
    f->SetPosition(Point2DDouble(-40 + 20 * i, 10 * i));
    camera->AddFiducial(f);
  }
  camera->RenumberFiducials();
  return camera;
}

// Photographs 0 and 1 share a camera with F1 to F4, and photograph 2 has one with G1 and G2.
// Switching from 0 to 1 thus keeps the list, and switching to 2 replaces it.
class FiducialMarkingDlgTest : public ::testing::Test {
 protected:
  FiducialMarkingDlgTest() : manager(&windows, &refs, nullptr) {
    camera = FilmCamera(4);
    other = FilmCamera(2, "G");
    for (auto& p : photos) {
      p = std::make_unique<Photograph>();
      p->SetChangeAgent(&agent);
    }
    photos[0]->SetCamera(camera.get(), 0);
    photos[1]->SetCamera(camera.get(), 0);
    photos[2]->SetCamera(other.get(), 0);
    for (int i = 0; i < 3; ++i) {
      views.push_back(std::make_unique<FakeMarkingWindow>(photos[i].get()));
      // The list holds plain pointers; the windows themselves belong to `views`.
      windows.windows.push_back(views.back().get());
    }
    // Makes photograph 0 active before a dialog exists, since a dialog is told of the active
    // photograph as soon as it registers.
    manager.ActivePV(views[0].get());
  }
  ~FiducialMarkingDlgTest() override {
    // The dialog signs off from the manager as it goes, so it goes first. Queued work then runs
    // while the view is still there, and the commit comes while the photographs still exist.
    dialog.reset();
    QCoreApplication::sendPostedEvents();
    agent.CommitChanges();  // its records refer to the photographs' collections
  }

  void Open() { dialog = std::make_unique<FiducialMarkingDlg>(&manager, &view); }
  // Without a camera, takes the one that photographs 0 and 1 share.
  Fiducial* F(int i, Camera* c = nullptr) {
    return static_cast<Fiducial*>((c ? c : camera.get())->GetFiducials()->idAt(i));
  }
  FiducialPoint* Mark(int i, int photo = 0) {
    // The fiducial comes from the photograph's own camera, so Mark(0, 2) marks G1 and not F1.
    return photos[photo]->AddFiducialMark(Point2DDouble(10 * i, 10 * i), F(i, photos[photo]->GetCamera()));
  }
  QComboBox* List() { return dialog->Control<QComboBox>(10); }
  QLabel* Label() { return dialog->Control<QLabel>(1); }
  // The user picks entry i of the list.
  void Pick(int i) {
    // Setting the index from code does not emit activated, the signal the dialog listens to, so
    // the next line sends it by hand.
    List()->setCurrentIndex(i);
    QMetaObject::invokeMethod(List(), "activated", Qt::DirectConnection, Q_ARG(int, i));
  }
  void AutoAdvance(bool on) {
    // A click toggles the box and runs the dialog's handler, which setChecked would not do; hence
    // the look at its state first.
    if (dialog->Control<QCheckBox>(11)->isChecked() != on) dialog->Control<QCheckBox>(11)->click();
  }
  // The current fiducial's index in the camera, or -1.
  int Current() {
    for (int i = 0; i < camera->GetFiducials()->count(); ++i)
      if (manager.GetCurrentFiducial() == F(i)) return i;
    // 99 stands for a current fiducial of some other camera, so that it can't pass for none.
    return manager.GetCurrentFiducial() ? 99 : -1;
  }

  // Members are destroyed in reverse order, so the agent outlives the photographs that point to
  // it, and the manager outlives the dialog.
  ChangeAgent agent;
  NoReference refs;
  FakeMarkingWindows windows;
  PointManager manager;
  TestProjectView view;
  std::unique_ptr<Camera> camera, other;
  std::unique_ptr<Photograph> photos[3];
  std::vector<std::unique_ptr<FakeMarkingWindow>> views;
  std::unique_ptr<FiducialMarkingDlg> dialog;
};

TEST_F(FiducialMarkingDlgTest, OpensOnTheFirstUnmarkedFiducialOfTheActivePhotograph) {
  // Placed before the dialog exists, so the dialog has to find it by asking the photograph, not by
  // being notified.
  Mark(0);
  Open();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Fiducial Marking");
  EXPECT_EQ(dialog->GetCurrentPhoto(), photos[0].get());
  EXPECT_TRUE(dialog->Control<QCheckBox>(11)->isChecked());
  ASSERT_EQ(List()->count(), 4);
  // Each number is padded to six places: "-40.00" fills them, while "0.00" gets two spaces in
  // front besides the one that separates them.
  EXPECT_EQ(List()->itemText(0), "F1 -40.00   0.00");
  EXPECT_EQ(List()->itemText(3), "F4  20.00  30.00");
  EXPECT_EQ(List()->currentIndex(), 1);
  EXPECT_EQ(Current(), 1);
  EXPECT_TRUE(Label()->isEnabled());
  EXPECT_TRUE(List()->isEnabled());
  EXPECT_EQ(views[0]->toolMode, kToolMarkFiducial);
  EXPECT_EQ(dialog->PanelCount(), 1);
}

TEST_F(FiducialMarkingDlgTest, EachMarkMovesOnToTheNextUnmarked) {
  Mark(0);
  Open();
  Mark(1);
  EXPECT_EQ(Current(), 2);
  Mark(3);  // out of order: the selection stays on F3
  EXPECT_EQ(Current(), 2);
  // The search starts at the entry shown, F3, and runs to the end of the list. F3 and F4 are both
  // marked now, so nothing is left to select.
  Mark(2);
  EXPECT_EQ(Current(), -1);
  EXPECT_EQ(List()->currentIndex(), -1);
  EXPECT_FALSE(Label()->isEnabled());
  EXPECT_EQ(views[0]->toolMode, 9);
}

TEST_F(FiducialMarkingDlgTest, WithoutAutoAdvanceAMarkEndsFiducialMarking) {
  Open();
  AutoAdvance(false);
  EXPECT_EQ(dialog->GetAutoAdvance(), 0);
  Mark(0);
  // The list still shows F1 although the manager no longer has a current fiducial.
  EXPECT_EQ(List()->currentIndex(), 0);
  EXPECT_EQ(Current(), -1);
  EXPECT_FALSE(Label()->isEnabled());
  // Picking an unmarked entry makes it current; a marked one never is.
  Pick(2);
  EXPECT_EQ(Current(), 2);
  EXPECT_TRUE(Label()->isEnabled());
  Pick(0);
  EXPECT_EQ(Current(), -1);
  EXPECT_FALSE(Label()->isEnabled());
  // Ending the action does not step either.
  Pick(2);
  manager.EndAction();
  EXPECT_EQ(Current(), 2);
}

// Only a placed mark moves the dialog on: ending the action (the right button) without
// one leaves the fiducial shown current, so the next mark carries the name shown.
TEST_F(FiducialMarkingDlgTest, EndingTheActionLeavesTheFiducialShownCurrent) {
  struct Case {
    std::vector<int> marked;
    // A pick of -1 leaves the list alone. The expected value serves for both the manager's
    // fiducial and the list's index.
    int picked, expected;
  } cases[] = {
      {{}, 1, 1},
      {{}, 3, 3},
      {{0}, 3, 3},
      {{0, 1, 2, 3}, -1, -1},  // everything marked: nothing current, and none comes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    photos[0] = std::make_unique<Photograph>();
    photos[0]->SetCamera(camera.get(), 0);
    // Must be set before Open, when the manager reports this window's photograph to the new
    // dialog.
    views[0]->photo = photos[0].get();
    // The old dialog has to go before the new one is made. Assigning over it would build the new
    // one first, and the old one's destructor would then detach the new one from the manager.
    dialog.reset();
    Open();
    for (int i : c.marked) Mark(i);
    if (c.picked >= 0) Pick(c.picked);
    manager.EndAction();
    EXPECT_EQ(Current(), c.expected);
    EXPECT_EQ(List()->currentIndex(), c.expected);
    EXPECT_EQ(views[0]->toolMode, c.expected >= 0 ? kToolMarkFiducial : 9);
  }
}

TEST_F(FiducialMarkingDlgTest, RemovingAMarkStepsBackToIt) {
  Mark(0);
  FiducialPoint* second = Mark(1);
  Open();
  EXPECT_EQ(Current(), 2);
  // The list stands on F3, steps back one entry to F2 and finds it unmarked again.
  photos[0]->RemovePhotoPoint(second);
  EXPECT_EQ(Current(), 1);
  // From the first entry the step back goes to the last one.
  Mark(1);
  Mark(2);
  FiducialPoint* fourth = Mark(3);
  EXPECT_EQ(Current(), -1);
  // With everything marked the list had no selection. This puts it on F1 without telling the
  // dialog, so the removal steps from 0 round to 3.
  List()->setCurrentIndex(0);
  // Closes off the marks made so far, so that the undo below takes back only the removal.
  agent.CommitChanges();
  photos[0]->RemovePhotoPoint(fourth);
  EXPECT_EQ(Current(), 3);
  // Undo brings the mark back, and the selection moves past it.
  agent.UndoAllChanges();
  EXPECT_EQ(photos[0]->GetNumberOfFiducialMarks(), 4);
  EXPECT_EQ(Current(), -1);
}

TEST_F(FiducialMarkingDlgTest, FollowsTheActivePhotographAndRebuildsOnlyForAnotherCamera) {
  Mark(0);
  Mark(1, 1);
  Mark(2, 1);
  Open();
  // Data attached to an entry is lost when the list is cleared, so finding it again shows that the
  // list was not rebuilt.
  List()->setItemData(0, "kept");
  manager.ActivePV(views[1].get());
  EXPECT_EQ(dialog->GetCurrentPhoto(), photos[1].get());
  EXPECT_EQ(List()->itemData(0).toString(), "kept");
  EXPECT_EQ(Current(), 0);
  // Marks on the photograph no longer active move nothing.
  Mark(1);
  EXPECT_EQ(Current(), 0);

  manager.ActivePV(views[2].get());
  EXPECT_EQ(dialog->GetCurrentCamera(), other.get());
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->itemText(0), "G1 -40.00   0.00");
  // Compared directly, because Current() knows only the shared camera's fiducials and would answer
  // 99.
  EXPECT_EQ(manager.GetCurrentFiducial(), F(0, other.get()));
}

TEST_F(FiducialMarkingDlgTest, ChangedFiducialsOfTheSameCameraRebuildTheList) {
  Open();
  auto* extra = new Fiducial;
  extra->GetName() = VString("F5");
  camera->AddFiducial(extra);
  // Goes to the other photograph of the same camera, because a repeated call for the one already
  // shown returns early. The camera and its collection are unchanged; only the count, 5 against 4
  // entries, gives the change away.
  manager.ActivePV(views[1].get());
  ASSERT_EQ(List()->count(), 5);
  EXPECT_EQ(List()->itemText(4), "F5   0.00   0.00");
  // Fiducials switched off: the list goes.
  camera->SetHasFiducials(0);
  manager.ActivePV(views[0].get());
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
}

TEST_F(FiducialMarkingDlgTest, CameraWithoutFiducialsLeavesEverythingDisabled) {
  Camera digital;
  photos[1]->SetCamera(&digital, 0);
  Open();
  // Makes sure there was a fiducial to lose, or the next check would prove nothing.
  EXPECT_NE(manager.GetCurrentFiducial(), nullptr);
  manager.ActivePV(views[1].get());
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_FALSE(List()->isEnabled());
  EXPECT_FALSE(dialog->Control<QCheckBox>(11)->isEnabled());
  EXPECT_FALSE(Label()->isEnabled());
  manager.EndAction();  // nothing to step through
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
  // Back on the film camera the list comes back.
  manager.ActivePV(views[0].get());
  EXPECT_EQ(List()->count(), 4);
  EXPECT_EQ(Current(), 0);
  // The local camera ends with this test, before the fixture's photographs do, so the photograph
  // must let go of it here.
  photos[1]->SetCamera(nullptr, 0);
}

TEST_F(FiducialMarkingDlgTest, ADeletedPhotographIsNotConsulted) {
  Open();
  // The window leaves the list and drops its photograph before the photograph is deleted, which
  // leaves the dialog as the one still holding the old pointer.
  windows.windows.erase(windows.windows.begin());
  views[0]->photo = nullptr;
  photos[0].reset();
  // The dialog sees that its listener no longer watches a collection, takes the photograph as gone
  // and clears the current fiducial.
  manager.EndAction();
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
  manager.ActivePV(views[1].get());
  EXPECT_EQ(Current(), 0);
}

TEST_F(FiducialMarkingDlgTest, CloseDetachesAndResetsTheViewsMode) {
  struct Way {
    const char* name;
    std::function<void(FiducialMarkingDlg&)> close;
  } ways[] = {
      {"button", [](FiducialMarkingDlg& d) { d.Control<QPushButton>(101)->click(); }},
      {"close box", [](FiducialMarkingDlg& d) { d.close(); }},
      {"escape", [](FiducialMarkingDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    view.resets = 0;
    Open();
    ASSERT_NE(manager.GetCurrentFiducial(), nullptr);
    way.close(*dialog);
    EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
    // The manager is let go at once, but the view's reset has to wait for the queue.
    EXPECT_EQ(view.resets, 0);  // queued: the dialog is still inside its handler
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.resets, 1);
    // Detached: ending an action reaches the dialog no more.
    Mark(0);
    manager.EndAction();
    EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
    // Destroyed before the next round's Open, since a later destructor would detach the new
    // dialog.
    dialog.reset();
    // Takes off the round's one mark, so that the next dialog starts on F1 again.
    photos[0]->RemovePhotoPoint(static_cast<FiducialPoint*>(photos[0]->GetFiducialMarks()->idAt(0)));
  }
}

TEST_F(FiducialMarkingDlgTest, DeletingTheDialogDetachesIt) {
  Open();
  dialog.reset();
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
  // Each of the next three steps would reach the dialog if it were still attached.
  manager.EndAction();
  manager.ActivePV(views[1].get());
  Mark(0, 1);
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
}

TEST_F(FiducialMarkingDlgTest, AnotherProjectLetsGoOfTheOldCamerasFiducials) {
  Open();
  ASSERT_EQ(Current(), 0);
  manager.SetProject(nullptr);  // the old project, its camera with it, is about to go
  EXPECT_EQ(manager.GetCurrentFiducial(), nullptr);
  EXPECT_EQ(dialog->GetCurrentCamera(), nullptr);
  EXPECT_EQ(dialog->GetCurrentPhoto(), nullptr);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_FALSE(List()->isEnabled());
  // The next photograph shown fills the list again.
  manager.ActivePV(views[2].get());
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(manager.GetCurrentFiducial(), F(0, other.get()));
}

TEST_F(FiducialMarkingDlgTest, ShowsHowWellTheMarksFitAndNamesOneThatDoesNot) {
  // The four fiducials at the corners of a 34 x 22 mm frame, scanned at 10 px/mm.
  const double film[4][2] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
  for (int i = 0; i < 4; ++i) F(i)->SetPosition(Point2DDouble(film[i][0], film[i][1]));
  photos[0]->SetImageSize(400, 300);
  auto place = [&](int i, double dy) {
    // Turns millimetres into pixels about the image centre, with y turned over because image rows
    // run downwards. F1 at (-17, 11) lands on (30, 40).
    photos[0]->AddFiducialMark(Point2DDouble(200 + 10 * film[i][0], 150 - 10 * film[i][1] + dy), F(i));
  };
  auto fit = [&] {
    // The dialog shows the fit at once and again from the queue; running the queue gives the final
    // text.
    QCoreApplication::sendPostedEvents();
    return dialog->Control<QLabel>(12)->text().toStdString();
  };
  Open();
  EXPECT_EQ(fit(), "No fit: 0 fiducials marked, 3 needed.");
  for (int i = 0; i < 3; ++i) place(i, 0);
  // Three marks give six equations for the six unknowns of an affine, so nothing is left over to
  // judge the fit by.
  EXPECT_EQ(fit(), "No check: 3 fiducials fit the affine exactly.");
  place(3, 20);  // two millimetres off on the film
  const std::string shown = fit();
  // The fit shares the error out, so F1 shows 4.78 px though it was placed exactly. The warning
  // gives F4's full 20 px.
  EXPECT_EQ(shown.rfind("Fiducial fit (affine): rms 0.4778 mm, 5.00 px\nF1: 0.4566 mm, 4.78 px\n", 0), 0u) << shown;
  EXPECT_NE(shown.find("\nFiducial F4 does not fit the others (20.0 px off)"), std::string::npos) << shown;
  // Every line shown whole.
  auto* text = dialog->Control<QLabel>(12);
  const int flags = int(text->alignment()) | (text->wordWrap() ? int(Qt::TextWordWrap) : 0);
  const QRect needed = text->fontMetrics().boundingRect(text->contentsRect(), flags, text->text());
  EXPECT_LE(needed.height(), text->contentsRect().height()) << shown;
  EXPECT_LE(needed.width(), text->contentsRect().width()) << shown;
  // Another photograph, of a camera without fiducials: nothing to show.
  Camera digital;
  photos[1]->SetCamera(&digital, 0);
  manager.ActivePV(views[1].get());
  EXPECT_EQ(fit(), "");
  photos[1]->SetCamera(nullptr, 0);
}

// Eight fiducials in the narrow palette, one of them off: what is shown is shown whole,
// the misfit's warning with it, and every mark's line is in the tooltip.
TEST_F(FiducialMarkingDlgTest, ManyFiducialsShowWholeWithEveryMarkAtHand) {
  const double film[8][2] = {{-17, 11}, {0, 11}, {17, 11}, {17, 0}, {17, -11}, {0, -11}, {-17, -11}, {-17, 0}};
  // The fixture's camera has four fiducials; these bring it to F8.
  for (int i = 4; i < 8; ++i) {
    auto* f = new Fiducial;
    f->GetName() = VString(("F" + std::to_string(i + 1)).c_str());
    camera->AddFiducial(f);
  }
  camera->RenumberFiducials();
  photos[0]->SetImageSize(400, 300);
  for (int i = 0; i < 8; ++i) {
    F(i)->SetPosition(Point2DDouble(film[i][0], film[i][1]));
    // Index 5 is F6, at the middle of the lower edge: it lands on (200, 280) instead of (200,
    // 260).
    photos[0]->AddFiducialMark(Point2DDouble(200 + 10 * film[i][0], 150 - 10 * film[i][1] + (i == 5 ? 20 : 0)), F(i));
  }
  Open();
  QCoreApplication::sendPostedEvents();
  auto* text = dialog->Control<QLabel>(12);
  const std::string shown = text->text().toStdString(), tip = text->toolTip().toStdString();
  // Which wording fits depends on the font, so the checks name only what each wording contains and
  // look for the single marks in the tooltip.
  EXPECT_TRUE(LabelShowsItsTextWhole(text)) << shown;
  EXPECT_EQ(shown.rfind("Fiducial fit (affine)", 0), 0u) << shown;
  EXPECT_NE(shown.find("Fiducial F6 does not fit the others"), std::string::npos) << shown;
  for (int i = 1; i <= 8; ++i) EXPECT_NE(tip.find("\nF" + std::to_string(i) + ": "), std::string::npos) << tip;
}

TEST_F(FiducialMarkingDlgTest, HelpShowsItsKeyword) {
  RecordingHelpService help;
  Open();
  dialog->Control<QPushButton>(102)->click();
  ASSERT_EQ(help.requests.size(), 1u);
  // The dialog asks by number, and the request arrives with the keyword's text.
  EXPECT_EQ(help.requests[0].keyword, "Fiducial Marking Dialog");
}

TEST_F(FiducialMarkingDlgTest, ActivatingNoPhotographIsAnAssertion) {
  Open();
  // Runs in a child process, so the exit does not end the test program. The last argument is a
  // pattern to find in the error output, here the name of the asserted parameter.
  EXPECT_EXIT(dialog->ActivePV(nullptr), ::testing::ExitedWithCode(1), "ph");
}

}  // namespace
