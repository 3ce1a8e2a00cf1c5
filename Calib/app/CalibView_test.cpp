/*
 * Drives the calibrator's main window as a user would, through menu commands, tool bar buttons,
 * keys and dialogs, and checks the cameras, projects, titles, command states and prompts that
 * result. A shared fixture installs photograph window and dialog hooks first and builds the view
 * after them, since the view takes its window maker when it is constructed. Tests queue file names
 * and answers in the recording user interface before a command runs, and read its calls back
 * afterwards. Derived fixtures add marks, saved files, a film camera or a solved project, and some
 * rebuild the view on the program's real windows.
 */
#include "Calib/app/CalibView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Calib/app/CalibDialogs.h"
#include "Calib/app/CalibPhotoWindows.h"
#include "Calib/app/CalibUI.h"
#include "Calib/solve/CalibrateStages.h"
#include "Calib/app/ScaleDlg.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Calib/app/CameraChangeAgent.h"
#include "Calib/app/CameraFile.h"
#include "Calib/app/PhotoWindows.h"
#include "Calib/app/ResultsWindow.h"
#include "Calib/app/SlotRefManager.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/shell/ButtonRibbon.h"
#include "Tarquil/shell/CameraInfo.h"
#include "Tarquil/shell/ImageProcess.h"
#include "Tarquil/shell/ResourceButton.h"
#include "Tarquil/shell/StatusBar.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/MdiPhotoView.h"
#include "Tarquil/views/PhotoViewManager.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/StatusContents.h"
#include "Tarquil/views/TextStatusBar.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/CalibViewFixture.h"
#include "tests/support/CalibrationScene.h"
#include "tests/support/FakeMarkingWindow.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// Photograph windows as plain MDI children, each with a recording marking side.
class FakePhotoWindows : public PhotoWindows {
 public:
  // The view is handed its window manager through a maker function, so a test has no direct way to
  // the fake. Each new instance therefore announces itself here, and the fixture picks the pointer
  // up right after it has built the view.
  FakePhotoWindows() { current = this; }
  ~FakePhotoWindows() override {
    // With two views alive the younger fake has taken over the pointer. The older one must then
    // leave it alone, or its destruction would wipe out the handle to the fake still in use.
    if (current == this) current = nullptr;
  }

  // Returns null for a child that did not come from Open or was removed since. That is how the
  // tiling test gets an MDI child that does not count as a photograph window. Looking up with
  // find, not the index operator, keeps an unknown child from being added to the map.
  MarkingWindow* Find(QMdiSubWindow* child) override {
    auto it = windows.find(child);
    return it == windows.end() ? nullptr : it->second.get();
  }
  MarkingWindows* GetMarkingWindows() override { return &all; }
  void SetProject(Project* p) override { project = p; }
  // The marking side is entered in the map before the child is shown and activated, so a lookup
  // made in answer to Qt's activation signal already finds it. The photograph is only passed on
  // and may be null, as in the tiling test. The counter lets a test tell a new window from one
  // that was left in place.
  QMdiSubWindow* Open(Photograph* photo, CalibView* view, Project*) override {
    auto* child = view->GetMdiArea()->addSubWindow(new QWidget);
    windows[child] = std::make_unique<FakeMarkingWindow>(photo);
    child->showMaximized();
    view->GetMdiArea()->setActiveSubWindow(child);
    ++opened;
    return child;
  }
  void OpenAll(const std::vector<Photograph*>&, CalibView*, Project*) override {}
  void Attach(QMdiSubWindow*, CalibView*) override { ++attached; }
  // Erasing the entry also destroys the recording marking side, so a pointer obtained from Window
  // must not be used once its child has been removed.
  void Remove(QMdiSubWindow* child) override { windows.erase(child); }
  int IsImageReady(QMdiSubWindow*) override { return 1; }
  void Activated(QMdiSubWindow*) override {}
  // Answers with the plain field. Changing the field notifies nobody, so a test that sets it has
  // to call Refresh on the UI manager before it looks at the command states.
  int HasSelection(QMdiSubWindow*) override { return selection; }
  void SelectAll(QMdiSubWindow*) override {}
  void DeleteSelection(QMdiSubWindow*) override { ++deletions; }
  void ZoomToFit(QMdiSubWindow*) override {}
  void SuspendUpdates(QMdiSubWindow*, int flag) override { suspends.push_back(flag); }
  void EnhanceImage(QMdiSubWindow*) override {}

  // Uses at, so asking for a child that is not in the map throws and fails the test instead of
  // handing out null as Find does.
  FakeMarkingWindow* Window(QMdiSubWindow* child) { return windows.at(child).get(); }

  static inline FakePhotoWindows* current = nullptr;
  // A plain function without captured state, as the maker hook takes it. This is why the instance
  // has to be found through the static pointer.
  static std::unique_ptr<PhotoWindows> Make() { return std::make_unique<FakePhotoWindows>(); }

  std::map<QMdiSubWindow*, std::unique_ptr<FakeMarkingWindow>> windows;
  FakeMarkingWindows all;
  Project* project = nullptr;
  int selection = 0, opened = 0, attached = 0, deletions = 0;
  std::vector<int> suspends;
};

// The command ids of the command set, and the states a test expects of them.
const std::vector<int> kCommands = {108, 109, 110, 111, 101, 102, 103, 104, 107, 112, 105, 121, 122, 123, 124, 142,
                                    143, 144, 145, 146, 147, 161, 162, 163, 185, 184, 183, 187, 186, 201, 202, 203};

// The view with fake photograph windows and scripted dialogs. The counters and answers below are
// read by the dialog hooks at the moment a dialog would open, so a test changes them before it
// issues the command.
class CalibViewTest : public calib3::testing::CalibViewFixture {
 protected:
  // The order matters: the window maker and the dialog hooks go in first, then the view is built,
  // and last the fake that this construction produced is picked up. A test that wants other
  // windows has to reset the view, set another maker and build the view again.
  void SetUp() override {
    Prepare(&FakePhotoWindows::Make);
    // Plays the camera dialog. Cancelled runs are counted too, but return 0 before the camera is
    // touched. On OK a null camera is replaced by a new one that passes to the caller, while an
    // existing one is changed in place. The name and film flag come from the fixture, so two calls
    // with different names look like an edit.
    GetCalibDialogs().cameraInfo = [this](QWidget*, Camera** camera) {
      ++cameraDialogs;
      if (!cameraAnswer) return 0;
      if (!*camera) *camera = new Camera;
      (*camera)->SetName(VString(cameraName.c_str()));
      (*camera)->SetNoFiducialFilm(filmCamera);
      return 1;
    };
    // Plays the import dialog. With the default of two photographs it adds p0.bmp and p1.bmp. The
    // files exist but hold one byte and are no images, so the size of 640 x 480 is given to the
    // project outright. A test that shows a real window writes its own image instead.
    GetCalibDialogs().importPhotographs = [this](QWidget*, Project* project, PointManager*) {
      ++imports;
      for (int i = 0; i < photosToImport; ++i) {
        const std::string file = work.file("p" + std::to_string(i) + ".bmp");
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the project is given its name.
        std::ofstream(file).put('x');
        calib3::AddCalibrationPhoto(*project, VString(file.c_str()), 640, 480);
      }
    };
    view = std::make_unique<CalibView>();
    // Not owned: the view holds the fake. After view.reset() this pointer is stale, so tests that
    // rebuild the view with the program's windows must go through GetPhotoWindows instead.
    windows = FakePhotoWindows::current;
  }

  UIManager* ui() { return view->GetUIManager()->GetUIManager(); }
  // A command missing from the menus counts as a failure and as disabled. The check is the
  // non-fatal kind because a fatal one cannot be used in a function that returns a value, hence
  // the second test for null.
  int Enabled(int id) {
    QAction* action = ui()->FindMenuCommand(id);
    EXPECT_NE(action, nullptr) << id;
    return action && action->isEnabled() ? 1 : 0;
  }
  // The result follows the order of the id table, not numeric order, so an expected list has to be
  // written in that order too: 108, 109, 102 and not 102, 108, 109. Command 164 is not in the
  // table and is checked on its own by the results tests.
  std::vector<int> EnabledCommands() {
    std::vector<int> on;
    for (int id : kCommands) {
      if (Enabled(id)) on.push_back(id);
    }
    return on;
  }
  // Buttons are given by position. The tooltip test holds the table from position to command, for
  // example button 9 to command 146.
  std::vector<int> EnabledButtons() {
    std::vector<int> on;
    for (int i = 0; i < CalibUI::kToolBarButtons; ++i) {
      if (ui()->GetToolBar()->IsButtonEnabled(i)) on.push_back(i);
    }
    return on;
  }

  // A fatal check here leaves only this helper, not the test that called it, so callers that
  // depend on the camera may still have to check for themselves. An unsaved camera already in the
  // view would raise a save question first.
  void NewCamera() {
    view->createNewCamera();
    ASSERT_NE(view->GetCamera(), nullptr);
  }
  // A project on a new camera with photographs, and control points 1 to 4 when asked.
  void NewProject(int controlPoints) {
    // The control points go straight into the project's model after the command has finished, so
    // the command states are refreshed by hand at the end. Both the project and its camera are
    // left modified, which is why giving them up later raises questions that a test has to script.
    NewCamera();
    view->newCalibrationProject();
    ASSERT_NE(view->GetProject(), nullptr);
    for (int n = 1; n <= controlPoints; ++n) calib3::ControlPoint(*view->GetProject(), n);
    view->GetUIManager()->Refresh();
  }

  FakePhotoWindows* windows = nullptr;
  int cameraDialogs = 0, imports = 0, photosToImport = 2, filmCamera = 0, cameraAnswer = 1;
  std::string cameraName = "lens28";
};

// The view starts in the mode for control point 1 although no marking command is enabled yet. The
// keys agree with the commands: Ctrl+1 is unbound without a photograph window, while the arrow key
// is bound from the start. No prompt may appear during construction.
TEST_F(CalibViewTest, StartsWithOnlyTheAlwaysAvailableCommandsAndTheMainWindowFurniture) {
  EXPECT_EQ(EnabledCommands(), (std::vector<int>{108, 109, 102, 105, 201, 202, 203}));
  ASSERT_NE(ui()->GetToolBar(), nullptr);
  EXPECT_EQ(EnabledButtons(), (std::vector<int>{0, 1}));
  EXPECT_EQ(ui()->GetToolBar()->GetHeight(), 26);
  EXPECT_NE(ui()->GetStatusBar(), nullptr);
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator");
  EXPECT_EQ(view->GetMarkingMode(), CalibView::kMarkPoint1);
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2031));  // Ctrl+1
  EXPECT_TRUE(StateUIManager::IsKeyBound(0x25));     // Left
  EXPECT_EQ(recording.calls.size(), 0u);
}

TEST_F(CalibViewTest, ButtonsRunTheirCommandsAndPromptsReachTheStatusBar) {
  ResourceButton* newButton = ui()->GetToolBar()->GetButtons()[0];
  EXPECT_EQ(newButton->GetHelpText(), "Create a new camera.");
  // A click is a press and a release inside the button. The command is seen to have run by the
  // dialog counter and by the camera that now exists.
  newButton->LeftButtonDown(2, 2);
  newButton->LeftButtonUp(2, 2);
  EXPECT_EQ(cameraDialogs, 1);
  ASSERT_NE(view->GetCamera(), nullptr);
  // Passing the menu entry's prompt puts a text contents object on the status bar, and passing
  // null takes it off again, so the current contents are null afterwards.
  view->MenuItemHighlighted(ui()->FindMenuCommand(111)->statusTip().toStdString().c_str());
  auto* prompt = dynamic_cast<TextStatusBar*>(ui()->GetStatusBar()->CurrentContents());
  ASSERT_NE(prompt, nullptr);
  view->MenuItemHighlighted(nullptr);
  EXPECT_EQ(ui()->GetStatusBar()->CurrentContents(), nullptr);
}

TEST_F(CalibViewTest, EveryToolBarButtonHasItsCommandsPromptAsTooltip) {
  // The command of each button, in button order.
  const int commands[] = {108, 109, 110, 107, 124, 142, 143, 144, 145, 146, 185, 183, 184, 187, 186};
  const std::vector<ResourceButton*>& buttons = ui()->GetToolBar()->GetButtons();
  // The sizes must agree before the loop, since the table is indexed by button position.
  ASSERT_EQ(buttons.size(), std::size(commands));
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_FALSE(buttons[i]->toolTip().isEmpty()) << i;
    EXPECT_EQ(buttons[i]->toolTip(), ui()->FindMenuCommand(commands[i])->statusTip()) << i;
  }
  EXPECT_EQ(buttons[3]->toolTip().toStdString(), "Display the photographs dialog.");
  EXPECT_EQ(buttons[14]->toolTip().toStdString(), "Pan image mode: move a zoomed-in image around in its window.");
}

// The rows form one story on a single view: each step starts from the state the previous one left,
// so they cannot be reordered or run alone. Steps that change the model or the fake windows
// directly end with a Refresh. Steps that go through a command of the view do not need one.
TEST_F(CalibViewTest, CommandStatesFollowCameraProjectAndPhotographWindow) {
  struct Row {
    const char* state;
    std::function<void()> enter;
    std::vector<int> commands;
    std::vector<int> buttons;
  };
  const std::vector<int> always = {108, 109, 102, 105, 201, 202, 203};
  // Builds the expected list by filtering the id table, so it has the same order as
  // EnabledCommands however the extra ids are written. Asking for 111, 101 and 161 gives 108, 109,
  // 111, 101, 102, 105, 161, 201, 202, 203.
  auto with = [&](std::vector<int> extra) {
    std::vector<int> all;
    for (int id : kCommands) {
      bool on = std::find(always.begin(), always.end(), id) != always.end() ||
                std::find(extra.begin(), extra.end(), id) != extra.end();
      if (on) all.push_back(id);
    }
    return all;
  };
  QMdiSubWindow* window = nullptr;
  const std::vector<Row> rows = {
      // A camera never saved: Save Camera as, not Save Camera; the Save button all the same.
      {"new camera", [&] { NewCamera(); }, with({111, 101, 161}), {0, 1, 2}},
      {"saved camera",
       [&] {
         recording.ScriptFile(work.file("lens28.cam"));
         view->saveCameraAs();
       },
       with({110, 111, 101, 161}), {0, 1, 2}},
      // Control point 4 does not exist yet: no Set Scale, no Calibrate.
      {"project with three control points",
       [&] {
         view->newCalibrationProject();
         for (int n = 1; n <= 3; ++n) calib3::ControlPoint(*view->GetProject(), n);
         view->GetUIManager()->Refresh();
       },
       with({110, 111, 101, 161, 104, 112, 107, 121}), {0, 1, 2, 3}},
      {"project with four control points",
       [&] {
         calib3::ControlPoint(*view->GetProject(), 4);
         view->GetUIManager()->Refresh();
       },
       with({110, 111, 101, 161, 104, 112, 107, 121, 162, 163}), {0, 1, 2, 3}},
      {"photograph window",
       [&] {
         Photograph* photo = static_cast<Photograph*>(view->GetProject()->GetPhotoCollection()->GetPhotographs()->idAt(0));
         view->openPhotoView(photo);
         // Kept for the later row that minimises this same window.
         window = view->GetActiveMdiView();
       },
       with({110, 111, 101, 161, 104, 112, 107, 121, 162, 163, 142, 143, 144, 145, 147, 123, 124, 183, 184, 185, 187,
             186}),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      {"selection in the window",
       [&] {
         windows->selection = 1;
         view->GetUIManager()->Refresh();
       },
       with({110, 111, 101, 161, 104, 112, 107, 121, 162, 163, 142, 143, 144, 145, 147, 123, 124, 183, 184, 185, 187,
             186, 122}),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      {"camera with fiducials",
       [&] {
         // Having fiducials adds command 146 and its button, number 9, which is the gap in the
         // button lists of the two rows before.
         view->GetProject()->GetCamera()->SetHasFiducials(1);
         view->GetUIManager()->Refresh();
       },
       with({110, 111, 101, 161, 104, 112, 107, 121, 162, 163, 142, 143, 144, 145, 147, 123, 124, 183, 184, 185, 187,
             186, 122, 146}),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"minimised window",
       [&] {
         // A minimised window takes back what opening it had enabled, although the child still
         // exists and the fake still reports a selection.
         window->showMinimized();
         view->GetUIManager()->Refresh();
       },
       with({110, 111, 101, 161, 104, 112, 107, 121, 162, 163}), {0, 1, 2, 3}},
      // The project's film camera without fiducials: no import, no calibration.
      {"film camera without fiducials",
       [&] {
         // The window is still minimised here, so what differs from the row before is the loss of
         // 112 and 163. Set Scale, 162, stays enabled.
         view->GetProject()->GetCamera()->SetNoFiducialFilm(1);
         view->GetUIManager()->Refresh();
       },
       with({110, 111, 101, 161, 104, 107, 121, 162}), {0, 1, 2, 3}},
  };
  for (const Row& row : rows) {
    row.enter();
    EXPECT_EQ(EnabledCommands(), row.commands) << row.state;
    EXPECT_EQ(EnabledButtons(), row.buttons) << row.state;
  }
}

TEST_F(CalibViewTest, MarkingKeysAreBoundOnlyWithAnActivePhotographWindow) {
  NewProject(4);
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2031));
  Photograph* photo = static_cast<Photograph*>(view->GetProject()->GetPhotoCollection()->GetPhotographs()->idAt(0));
  view->openPhotoView(photo);
  EXPECT_TRUE(StateUIManager::IsKeyBound(0x2031));
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2046));  // Ctrl+F needs fiducials
  // A key code is 0x2000 for Ctrl plus the key, so 0x2033 is Ctrl with the digit 3. One press has
  // to move three things together: the marking mode, the current slot of the reference manager and
  // the pressed button, where button 7 belongs to Mark Point 3.
  StateUIManager::PerformKey(0x2033);                // Ctrl+3
  EXPECT_EQ(view->GetMarkingMode(), CalibView::kMarkPoint3);
  EXPECT_EQ(view->GetRefManager()->GetCurrentSlot(), 3);
  EXPECT_TRUE(ui()->GetToolBar()->GetButtons()[7]->IsPressed());
  StateUIManager::PerformKey(0x2048);  // Ctrl+H: pan
  // The tool mode is the photograph window's own number for what the mouse does. For pan it equals
  // the marking mode, 8, but the tests on real windows show that zoom in is 1 there and not 6.
  EXPECT_EQ(windows->Window(view->GetActiveMdiView())->toolMode, 8);
  EXPECT_TRUE(ui()->GetToolBar()->GetButtons()[14]->IsPressed());
  view->GetActiveMdiView()->showMinimized();
  view->GetUIManager()->Refresh();
  // Minimising releases the marking keys and Delete, 0x2E, together with their commands.
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2031));
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2E));
}

// The counters prove what the window pointers alone could not. Asking for the photograph on show
// leaves opened at 1. The next photograph raises it to 2 while the MDI area still holds one child,
// so the first window was closed. Both windows were connected to the view, giving two attachments.
TEST_F(CalibViewTest, OpeningThePhotographShownDoesNothingAndAnotherReplacesIt) {
  NewProject(4);
  ChangableCollection* photos = view->GetProject()->GetPhotoCollection()->GetPhotographs();
  view->openPhotoView(static_cast<Photograph*>(photos->idAt(0)));
  QMdiSubWindow* first = view->GetActiveMdiView();
  view->openPhotoView(static_cast<Photograph*>(photos->idAt(0)));
  EXPECT_EQ(windows->opened, 1);
  EXPECT_EQ(view->GetActiveMdiView(), first);
  view->openPhotoView(static_cast<Photograph*>(photos->idAt(1)));
  EXPECT_EQ(windows->opened, 2);
  ASSERT_EQ(view->GetMdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(windows->Window(view->GetActiveMdiView())->GetPhotograph(), photos->idAt(1));
  EXPECT_EQ(windows->attached, 2);
}

TEST_F(CalibViewTest, NewProjectTakesACopyOfTheCameraAndImportsPhotographs) {
  NewCamera();
  // A camera fresh from the dialog has no file and counts as modified. The flag has to survive the
  // move into the project, where it is checked again below.
  EXPECT_TRUE(view->GetCameraChangeAgent()->IsCameraModified());
  view->newCalibrationProject();
  ASSERT_NE(view->GetProject(), nullptr);
  // The view's own camera was deleted, so the copy may take its address: what shows the
  // copy is that the project owns the view's camera now.
  EXPECT_EQ(view->GetCamera(), view->GetProject()->GetCamera());
  EXPECT_EQ(view->GetCamera()->GetName().str(), "lens28");
  EXPECT_EQ(view->GetProject()->GetDescription().str(), "lens28");
  EXPECT_TRUE(view->GetCameraChangeAgent()->IsCameraModified());
  EXPECT_TRUE(view->IsProjectModified());
  EXPECT_EQ(imports, 1);
  // Every imported photograph has its station of the project's camera.
  EXPECT_EQ(view->GetProject()->GetPhotoCollection()->CountPhotographsWithStation(0), 2);
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator: lens28-UntitledProject");
  // No prompt is expected. Reporting each recorded call with its caption and text shows which one
  // came up, where a bare count would not.
  for (const auto& call : recording.calls) ADD_FAILURE() << call.caption << ": " << call.text;
}

TEST_F(CalibViewTest, RunningOutOfMemoryDuringImportShowsTheLowMemoryBoxAndKeepsTheProject) {
  NewCamera();
  view->newCalibrationProject();
  ASSERT_NE(view->GetProject(), nullptr);
  recording.Clear();
  // The throwing hook goes in after the project exists, so the import made by the new project
  // command succeeds and the explicit one below fails. The exception has to end inside the
  // command, which still returns 1 and leaves the project open.
  GetCalibDialogs().importPhotographs = [](QWidget*, Project*, PointManager*) { throw std::bad_alloc(); };
  EXPECT_EQ(view->importPhotographs(), 1);
  ASSERT_EQ(recording.MessageTexts().size(), 1u);
  // A result of 0 from rfind with start position 0 means that the text begins with these words.
  // The rest of the message is left open.
  EXPECT_EQ(recording.MessageTexts()[0].rfind("Low memory.", 0), 0u);
  EXPECT_NE(view->GetProject(), nullptr);
}

TEST_F(CalibViewTest, AFilmCameraWithoutFiducialsGetsItsProjectWithoutImport) {
  // Must be set before the camera is made, because the dialog hook copies the flag into the camera
  // when it runs. The project is then created, but the import hook is not called.
  filmCamera = 1;
  NewCamera();
  view->newCalibrationProject();
  ASSERT_NE(view->GetProject(), nullptr);
  EXPECT_EQ(imports, 0);
}

TEST_F(CalibViewTest, CancellingTheSaveQuestionOfANewProjectKeepsProjectAndCamera) {
  NewProject(0);
  Project* project = view->GetProject();
  Camera* camera = view->GetCamera();
  // The single cancel answers the question about the project, and that ends the command: the count
  // of one shows that no question about the modified camera follows.
  recording.ScriptAnswer(UiAnswer::cancel);
  view->newCalibrationProject();
  ASSERT_EQ(recording.Count(RecordingUserInterface::Kind::yesNoCancel), 1);
  EXPECT_EQ(recording.calls[0].text, "Save Changes to Untitled?");
  EXPECT_EQ(view->GetProject(), project);
  EXPECT_EQ(view->GetCamera(), camera);
  // No: the project goes and a new one comes, still on the same camera, asked about once.
  recording.Clear();
  // Two answers are queued although one question is expected. A second question would use the
  // spare answer and show up in the count, instead of ending the command for want of a script.
  recording.ScriptAnswer(UiAnswer::no);
  recording.ScriptAnswer(UiAnswer::no);
  view->newCalibrationProject();
  EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::yesNoCancel), 1);
  ASSERT_NE(view->GetProject(), nullptr);
  EXPECT_EQ(view->GetCamera()->GetName().str(), "lens28");
}

TEST_F(CalibViewTest, ASavedCameraReadsBackWithoutFiducialMarks) {
  FiducialPoint mark;
  NewCamera();
  auto* fiducial = new Fiducial;
  view->GetCamera()->AddFiducial(fiducial);
  // The mark gives the fiducial something that must not reach the file. It is a local of this
  // test, and the camera that refers to it is given up when the file is opened below, before the
  // local goes out of scope.
  fiducial->AddMark(&mark);
  const std::string path = work.file("lens28.cam");
  // Never saved: Save Camera asks for a name as Save Camera as does.
  recording.ScriptFile(path);
  EXPECT_EQ(view->saveCamera(), 1);
  EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::saveFile), 1);
  EXPECT_TRUE(classlib::FileExists(path));
  EXPECT_FALSE(view->GetCameraChangeAgent()->IsCameraModified());
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator: lens28.cam");
  ASSERT_NE(view->GetCameraPath(), nullptr);

  view->openCameraFile(path.c_str());
  EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::yesNoCancel), 0);  // nothing unsaved
  ASSERT_NE(view->GetCamera(), nullptr);
  EXPECT_EQ(view->GetCamera()->GetName().str(), "lens28");
  ASSERT_EQ(view->GetCamera()->GetFiducials()->count(), 1);
  VOrdCollect* marks = static_cast<Fiducial*>(view->GetCamera()->GetFiducials()->idAt(0))->GetMarks();
  // A fiducial read from a file may have no mark collection or an empty one; both mean no marks.
  EXPECT_TRUE(!marks || marks->count() == 0);
  EXPECT_EQ(Enabled(110), 1);
  // The one recorded call is the save dialog. Reading the file back raised neither a question nor
  // a message.
  EXPECT_EQ(recording.calls.size(), 1u);
}

TEST_F(CalibViewTest, AFileThatHoldsNoCameraShowsCannotOpenAndLeavesNoCamera) {
  NewCamera();
  const std::string path = work.file("junk.cam");
  std::ofstream(path) << "not an archive";
  // The old camera is given up before the file is read. When reading fails there is nothing to go
  // back to, so the view ends without a camera and with the command states and title it started
  // with.
  recording.ScriptAnswer(UiAnswer::no);  // the unsaved new camera
  view->openCameraFile(path.c_str());
  EXPECT_EQ(view->GetCamera(), nullptr);
  std::vector<std::string> texts = recording.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Cannot open junk.cam."), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("for a CAM file"), std::string::npos) << texts[0];
  EXPECT_EQ(EnabledCommands(), (std::vector<int>{108, 109, 102, 105, 201, 202, 203}));
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator");
}

TEST_F(CalibViewTest, OpenExistingCameraNamesTheVersionOfACameraFileOfAnotherVersion) {
  const std::string path = work.file("future.cam");
  const double version = 9.0;
  // Writes the start of a camera file by hand: the class name, then the version as the eight raw
  // bytes of a double. Binary mode keeps the line end exactly as written. The reader gets as far
  // as the version, 9.0, and the message shows it as 9.00.
  std::ofstream(path, std::ios::binary) << "Bc" "Camera\r\n" "o"
                                        << std::string(reinterpret_cast<const char*>(&version), 8);
  recording.ScriptFile(path);
  QAction* open = ui()->FindMenuCommand(109);
  ASSERT_NE(open, nullptr);
  open->trigger();
  EXPECT_EQ(view->GetCamera(), nullptr);
  const std::vector<std::string> texts = recording.MessageTexts();
  ASSERT_FALSE(texts.empty());
  // The last message is compared, so the version text has to be what the user is left with,
  // whatever was shown before it.
  EXPECT_EQ(texts.back(), "Incorrect file version.\nVersion 9.00 for Camera does not match current version 1.80.");
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator");
}

TEST_F(CalibViewTest, CancellingTheCameraQuestionKeepsTheCamera) {
  NewCamera();
  Camera* camera = view->GetCamera();
  recording.ScriptAnswer(UiAnswer::cancel);
  view->createNewCamera();
  ASSERT_EQ(recording.Count(RecordingUserInterface::Kind::yesNoCancel), 1);
  EXPECT_EQ(recording.calls[0].text, "Save Changes to Untitled Camera?");
  EXPECT_EQ(view->GetCamera(), camera);
  // The count stays at the one run from NewCamera: after the cancelled question the camera dialog
  // is not opened at all.
  EXPECT_EQ(cameraDialogs, 1);
}

// The control points added by NewProject are changes that could be undone, and the edit discards
// them: the change agent is empty afterwards and Undo is disabled. The project's description
// follows the new camera's name. Cancelling the dialog must leave the same camera object in place.
TEST_F(CalibViewTest, EditingTheCameraOfAProjectReplacesItAndCannotBeUndone) {
  NewProject(4);
  Camera* old = view->GetCamera();
  cameraName = "lens35";
  view->cameraInfo();
  EXPECT_NE(view->GetCamera(), old);
  EXPECT_EQ(view->GetProject()->GetCamera(), view->GetCamera());
  EXPECT_EQ(view->GetProject()->GetDescription().str(), "lens35");
  EXPECT_TRUE(view->GetChangeAgent()->IsEmpty());
  EXPECT_EQ(Enabled(121), 0);
  // A cancelled dialog changes nothing.
  cameraAnswer = 0;
  Camera* kept = view->GetCamera();
  view->cameraInfo();
  EXPECT_EQ(view->GetCamera(), kept);
}

// Runs the modal dialogs of a test: OK on the dialog, after work on it.
class DialogAnswers {
 public:
  // The work is copied into the hook, so it stays valid for as long as the hook is installed. It
  // runs in place of the modal loop, and whatever result it leaves in the dialog, by OnOk or
  // OnCancel, is what the caller of the dialog receives.
  explicit DialogAnswers(std::function<void(KarvinDialog&)> work)
      : previous(KarvinDialog::SetRunHook([work](KarvinDialog& dialog) {
          work(dialog);
          return dialog.Result();
        })) {}
  // Putting the previous hook back lets these objects nest. Where a test creates a second one
  // while the first is alive, the second answers the dialogs until it is destroyed, and then the
  // first hook is in place again.
  ~DialogAnswers() { KarvinDialog::SetRunHook(previous); }

 private:
  KarvinDialog::RunHook previous;
};

class CalibViewCalibrateTest : public CalibViewTest {
 protected:
  // Six photographs with all four control marks.
  void SetUp() override {
    CalibViewTest::SetUp();
    // Set before NewProject because the import takes place inside the new project command. Six is
    // the number of photographs that the refusal message of the calibration asks for.
    photosToImport = 6;
    NewProject(4);
    ChangableCollection* photos = view->GetProject()->GetPhotoCollection()->GetPhotographs();
    for (int i = 0; i < photos->count(); ++i) {
      auto* photo = static_cast<Photograph*>(photos->idAt(i));
      // Mark n lies at (100n, 50n), so control point 3 is at (300, 150) in each photograph. That
      // satisfies a check that counts marks, and all four stay inside the 640 x 480 picture.
      for (int n = 1; n <= 4; ++n) calib3::MarkControlPoint(*view->GetProject(), photo, n, 100.0 * n, 50.0 * n);
    }
    recording.Clear();
  }
};

TEST_F(CalibViewCalibrateTest, CalibrateWithoutScaleIsRefusedWithBothMessages) {
  // The cast relies on Calibrate opening this dialog and no other.
  DialogAnswers both([](KarvinDialog& dialog) { static_cast<CalibrateStages&>(dialog).OnOk(); });
  EXPECT_EQ(Enabled(163), 1);
  EXPECT_EQ(view->calibrate(), 1);
  EXPECT_EQ(recording.MessageTexts(),
            (std::vector<std::string>{
                "Auto-Mark failed: poor scale or incorrectly marked control.",
                "Cannot complete: Four control points on at least 6 photos along with any fiducials are needed."}));
  // The checks come before the project is saved, so a refused calibration must not have asked for
  // a file name.
  EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::saveFile), 0);  // nothing saved
}

TEST_F(CalibViewCalibrateTest, SetScaleHighlightsControlPointsOneAndFourAndStoresTheDistance) {
  // The highlight is drawn in photograph windows, so one has to be open for the fake to record it.
  view->openPhotoView(
      static_cast<Photograph*>(view->GetProject()->GetPhotoCollection()->GetPhotographs()->idAt(0)));
  FakeMarkingWindow* window = windows->Window(view->GetActiveMdiView());
  std::vector<std::pair<ObjectPoint*, int>> statesDuringDialog;
  DialogAnswers scale([&](KarvinDialog& dialog) {
    // Copied while the dialog is up, because the highlight is temporary: by the time setScale
    // returns, the same two points with the same state, 4, have been recorded as cleared.
    statesDuringDialog = window->pointStates;
    auto& scaleDialog = static_cast<ScaleDlg&>(dialog);
    scaleDialog.Control<QLineEdit>(ScaleDlg::kDistanceEdit)->setText("500 mm");
    scaleDialog.OnOk();
  });
  view->setScale();
  ObjectPoint* op1 = calib3::ControlPoint(*view->GetProject(), 1);
  ObjectPoint* op4 = calib3::ControlPoint(*view->GetProject(), 4);
  using State = std::pair<ObjectPoint*, int>;
  EXPECT_EQ(statesDuringDialog, (std::vector<State>{{op1, 4}, {op4, 4}}));
  EXPECT_EQ(window->clearedStates, (std::vector<State>{{op1, 4}, {op4, 4}}));
  ASSERT_NE(view->GetProject()->GetAffineAxesTransform(), nullptr);
  double distance = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  view->GetProject()->GetAffineAxesTransform()->GetScaleDistance(distance, a, b);
  // The distance typed as 500 mm comes back as 0.5, so the project keeps it in metres whatever
  // unit was typed.
  EXPECT_DOUBLE_EQ(distance, 0.5);
  EXPECT_TRUE(view->IsProjectModified());
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{});

  // With the scale the checks pass: the project is saved first (here: no name chosen).
  DialogAnswers both([](KarvinDialog& dialog) { static_cast<CalibrateStages&>(dialog).OnOk(); });
  view->calibrate();
  EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::saveFile), 1);
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{});
}

// After every mark of control point 2 is gone, a grid point stands fourth in the
// collection: Set Scale still takes control points 1 and 4 by their ids, and stage 1 is
// refused for the missing point instead of dropping a scale point.
TEST_F(CalibViewCalibrateTest, SetScaleTakesControlPointsByIdWhenPointTwoIsGone) {
  Project* project = view->GetProject();
  ChangableCollection* photos = project->GetPhotoCollection()->GetPhotographs();
  // The grid point is the fifth in the collection, behind the four control points, and gets its id
  // from the project. It needs a mark in the photographs to stand beside the control points as an
  // ordinary point.
  auto* grid = new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), project->GetChangeAgent());
  project->GetObjectPointCollection()->add(grid);
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(300.0), RandomVariable(90.0)),
                                 project->GetChangeAgent(), MarkedPoint::OrdinaryMark);
    photo->AddMarkedPoint(mark);
    mark->SetObjectPoint(grid);
  }
  ChangableCollection* points = project->GetObjectPointCollection();
  // These pointers are taken while position and id still run together, with the point at index 3
  // having id 4. After point 2 is gone the same index leads to the grid point, so they could not
  // be fetched this way later.
  ObjectPoint* op1 = static_cast<ObjectPoint*>(points->idAt(0));
  ObjectPoint* op2 = static_cast<ObjectPoint*>(points->idAt(1));
  ObjectPoint* op4 = static_cast<ObjectPoint*>(points->idAt(3));
  ASSERT_EQ(op4->GetId(), 4);
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    // Taking away the last of its six marks also removes control point 2 itself: after the commit
    // the collection has four points instead of five, and everything behind it has moved up one
    // place.
    photo->RemovePhotoPoint(op2->FindMarkedPoint(photo));
  }
  view->GetChangeAgent()->CommitChanges();
  ASSERT_EQ(points->count(), 4);
  ASSERT_EQ(points->idAt(3), grid);
  view->GetUIManager()->Refresh();
  ASSERT_EQ(Enabled(162), 1);

  DialogAnswers scale([](KarvinDialog& dialog) {
    auto& scaleDialog = static_cast<ScaleDlg&>(dialog);
    scaleDialog.Control<QLineEdit>(ScaleDlg::kDistanceEdit)->setText("500 mm");
    // A click on the button, with the command triggered from the menu, runs the whole path from
    // command to dialog to stored scale.
    QTest::mouseClick(scaleDialog.Control<QPushButton>(ScaleDlg::kOk), Qt::LeftButton);
  });
  ui()->FindMenuCommand(162)->trigger();
  double distance = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  ASSERT_NE(project->GetAffineAxesTransform(), nullptr);
  project->GetAffineAxesTransform()->GetScaleDistance(distance, a, b);
  EXPECT_EQ(a, op1);
  EXPECT_EQ(b, op4);
  // A use count of zero shows that the scale holds no reference to the grid point, which a choice
  // by position would have produced.
  EXPECT_EQ(grid->GetUseCount(), 0);
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{});

  DialogAnswers both([](KarvinDialog& dialog) { static_cast<CalibrateStages&>(dialog).OnOk(); });
  ui()->FindMenuCommand(163)->trigger();
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{FormatTextId(445, 6)});
  EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::saveFile), 0);
}

// Four points without control point 4: no Set Scale, and the command itself refuses.
TEST_F(CalibViewTest, SetScaleNeedsControlPointFourItself) {
  NewProject(3);
  Project* project = view->GetProject();
  project->GetObjectPointCollection()->add(
      new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), project->GetChangeAgent()));
  view->GetUIManager()->Refresh();
  EXPECT_EQ(Enabled(162), 0);
  EXPECT_EQ(Enabled(163), 0);
  int dialogs = 0;
  // Counts dialogs. The command is called directly, past its disabled menu entry, and has to
  // refuse by itself: no dialog, no transform, one message.
  DialogAnswers none([&](KarvinDialog&) { ++dialogs; });
  view->setScale();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(project->GetAffineAxesTransform(), nullptr);
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{LoadText(4351)});
}

TEST_F(CalibViewTest, TheSolvedProjectReplacesTheProjectAndItsCameraKeepsTheCameraFile) {
  NewCamera();
  recording.ScriptFile(work.file("lens28.cam"));
  view->saveCameraAs();
  view->newCalibrationProject();
  ASSERT_NE(view->GetProject(), nullptr);
  // Cleared so that the flag checked below can only come from installing the solved project.
  view->GetCameraChangeAgent()->ClearCameraModified();
  auto* solvedCamera = new Camera;
  solvedCamera->SetName(VString("solved"));
  Project* solved = calib3::NewCalibrationProject(solvedCamera);
  // The view takes ownership of the solved project here. The old project and its camera are given
  // up, so pointers to them must not be used after this call. The solved project is also joined to
  // the view's change agent, as checked below.
  view->installSolvedProject(solved);
  EXPECT_EQ(view->GetProject(), solved);
  EXPECT_EQ(view->GetCamera(), solvedCamera);
  EXPECT_EQ(solved->GetChangeAgent(), view->GetChangeAgent());
  EXPECT_TRUE(view->GetCameraChangeAgent()->IsCameraModified());
  ASSERT_NE(view->GetCameraPath(), nullptr);
  EXPECT_EQ(view->GetCameraPath()->fileName().str(), "lens28.cam");
}

TEST_F(CalibViewTest, TilingPutsThePhotographWindowsInAGridAndImageFilesAreListedBySize) {
  photosToImport = 0;
  NewProject(0);
  view->GetMdiArea()->resize(600, 400);
  std::vector<QMdiSubWindow*> children;
  // The windows are opened on the fake directly, because openPhotoView closes the others and would
  // never leave four. The photograph can be null since tiling does not look at it.
  for (int i = 0; i < 4; ++i) children.push_back(windows->Open(nullptr, view.get(), view->GetProject()));
  auto* other = view->GetMdiArea()->addSubWindow(new QWidget);  // not a photograph window
  other->setGeometry(5, 5, 50, 50);
  view->tileWindows();
  const QSize viewport = view->GetMdiArea()->viewport()->size();
  // Four windows make a grid of two by two, and the cell size is rounded up so that the grid
  // covers an odd viewport: 597 pixels give cells of 299. Window 3 is in the second row and second
  // column.
  const int w = (viewport.width() + 1) / 2, h = (viewport.height() + 1) / 2;
  EXPECT_EQ(children[0]->geometry(), QRect(0, 0, w, h));
  EXPECT_EQ(children[1]->geometry(), QRect(w, 0, w, h));
  EXPECT_EQ(children[3]->geometry(), QRect(w, h, w, h));
  EXPECT_EQ(other->geometry(), QRect(5, 5, 50, 50));

  // The listing works on the current directory and returns bare names, so the test has to move
  // there first.
  QDir::setCurrent(QString::fromStdString(work.path()));
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  ASSERT_TRUE(image.save(QString::fromStdString(work.file("b.bmp"))));
  ASSERT_TRUE(image.save(QString::fromStdString(work.file("a.jpg"))));
  std::ofstream(work.file("notes.txt")) << "x";
  std::vector<std::string> files = view->listImageFiles();
  // The list comes pattern by pattern, so it is sorted to make the comparison independent of the
  // order of the patterns.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.jpg", "b.bmp"}));
  EXPECT_EQ(view->imageHasSize(work.file("b.bmp").c_str(), 40, 30), 1);
  // The same two numbers swapped must not match: width comes first.
  EXPECT_EQ(view->imageHasSize(work.file("b.bmp").c_str(), 30, 40), 0);
}

TEST_F(CalibViewTest, TheProgramsCameraDialogMakesTheNewCamera) {
  // Replaces the scripted hooks of the fixture by the program's own dialogs, so the CameraInfo
  // dialog really runs here.
  InstallCalibDialogs();
  std::vector<std::string> dialogs;
  DialogAnswers ok([&](KarvinDialog& dialog) {
    auto* info = dynamic_cast<CameraInfo*>(&dialog);
    // Any further dialog would be recorded as well and make the list differ from the single
    // expected entry.
    dialogs.push_back(info ? "CameraInfo" : "other");
    if (!info) return;
    info->Model().Edit(CameraInfoModel::kName, "lens50");
    info->OnOk();
  });
  view->createNewCamera();
  EXPECT_EQ(dialogs, std::vector<std::string>{"CameraInfo"});
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{});
  ASSERT_NE(view->GetCamera(), nullptr);
  EXPECT_TRUE(view->GetCameraChangeAgent()->IsCameraModified());
  EXPECT_EQ(view->GetCamera()->GetName().str(), "lens50");
  EXPECT_EQ(Enabled(101), 1);
}

TEST_F(CalibViewTest, ImportedPhotographsOpenTheProgramsPhotographsDialogUntilTheProjectCloses) {
  // The scripted hooks are copied before the program's dialogs overwrite them, and two of them are
  // put back. What remains real is the photographs dialog, which is the one under test.
  CalibDialogs fakes = GetCalibDialogs();
  InstallCalibDialogs();
  GetCalibDialogs().cameraInfo = fakes.cameraInfo;
  GetCalibDialogs().importPhotographs = fakes.importPhotographs;
  NewProject(4);
  ASSERT_NE(view->GetPhotographsDialog(), nullptr);
  // The answers are used in the order of the questions. With both changes declined the query goes
  // through and closes the project, and the photographs dialog goes with it.
  recording.ScriptAnswer(UiAnswer::no);  // the project
  recording.ScriptAnswer(UiAnswer::no);  // the camera
  view->QuerySaveChanges();
  EXPECT_EQ(view->GetProject(), nullptr);
  EXPECT_EQ(view->GetPhotographsDialog(), nullptr);
}

TEST_F(CalibViewTest, EditingTheCameraWhileMarkingFiducialsKeepsMarkingOnTheNewCamera) {
  // The old view has to go before the new maker can take effect. From here on the fixture's
  // pointer to the fake windows is stale and must not be used.
  view.reset();
  SetPhotoWindowsMaker(&MakeCalibPhotoWindows);
  view = std::make_unique<CalibView>();
  CalibDialogs fakes = GetCalibDialogs();
  InstallCalibDialogs();
  GetCalibDialogs().cameraInfo = fakes.cameraInfo;
  GetCalibDialogs().importPhotographs = fakes.importPhotographs;
  photosToImport = 0;
  NewCamera();
  view->GetCamera()->SetHasFiducials(1);
  for (const char* name : {"F1", "F2"}) {
    auto* fiducial = new Fiducial;
    fiducial->GetName() = name;
    view->GetCamera()->AddFiducial(fiducial);
  }
  view->newCalibrationProject();
  ASSERT_NE(view->GetProject(), nullptr);
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(Qt::gray);
  const std::string file = work.file("grid.bmp");
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  // No size is given here, unlike in the scripted import, and the file holds a real image that the
  // photograph window can show.
  Photograph* photo = calib3::AddCalibrationPhoto(*view->GetProject(), VString(file.c_str()));
  view->openPhotoView(photo);
  auto* window = dynamic_cast<MdiPhotoView*>(view->GetActiveMdiView());
  ASSERT_NE(window, nullptr);
  view->markFiducialsMode();
  ASSERT_NE(view->GetFiducialDialog(), nullptr);

  // Camera Info: rename the camera and press OK.
  InstallCalibDialogs();
  {
    // The hook is limited to this block. It types over the whole name in control 101 and presses
    // OK, control 11, as a user would. Each accepted edit gives the project another camera object,
    // so the fiducials being marked are replaced while the marking mode is on.
    DialogAnswers rename([](KarvinDialog& dialog) {
      auto* name = dialog.Control<QLineEdit>(101);
      ASSERT_NE(name, nullptr);
      name->selectAll();
      QTest::keyClicks(name, "lens35");
      QTest::mouseClick(dialog.Control<QPushButton>(11), Qt::LeftButton);
    });
    view->cameraInfo();
  }
  Camera* camera = view->GetCamera();
  ASSERT_EQ(camera->GetName().str(), "lens35");
  // The photograph must have moved to the new camera, or the click below would mark a fiducial of
  // a camera that is gone.
  ASSERT_EQ(photo->GetCamera(), camera);

  // The next click marks the new camera's first fiducial, then its second.
  MarkPhotoView* marking = PhotoViewManager::MarkingViewOf(window);
  ASSERT_NE(marking, nullptr);
  marking->SetJustActivated(0);  // the window has had its activating click
  QTest::mouseClick(marking, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_EQ(photo->GetNumberOfFiducialMarks(), 1);
  EXPECT_TRUE(photo->HasFiducialMark(static_cast<Fiducial*>(camera->GetFiducials()->idAt(0))));
  // Marking the first fiducial moves the point manager on to the second, and both are taken from
  // the new camera's list.
  EXPECT_EQ(view->GetPointManager()->GetCurrentFiducial(), camera->GetFiducials()->idAt(1));
}

TEST(CalibViewAutoAdvance, MovesThroughTheControlPointsThenToFiducialsOrSelect) {
  struct Case {
    int fiducials;
    std::vector<int> modes;
  };
  // Starting from mode 1, five steps give 2, 3, 4 and then the end state twice. Without fiducials
  // that is 0, select items; with fiducials it is 5. The repeated value shows that a further step
  // stays there and does not start again at point 1.
  for (const Case& c : {Case{0, {2, 3, 4, 0, 0}}, Case{1, {2, 3, 4, 5, 5}}}) {
    ScopedPreferences settings;
    TempDir data;
    std::ofstream(data.file("calib3")).put('x');
    // The view reads the settings while it is constructed, so they are written before. The
    // lower-case value is accepted, although the view itself writes upper case.
    settings->WriteString("path", data.path().c_str());
    settings->WriteString("autoAdvance", "true");
    RecordingUserInterface recording;
    // The working directory belongs to the process. It is put back so that the next case and later
    // tests start where this one did.
    QString previousDir = QDir::currentPath();
    {
      // An inner scope, so the view is destroyed before the directory is restored and before the
      // settings and data directory it was built on go away.
      CalibView view;
      ASSERT_EQ(view.GetAutoAdvance(), 1);
      auto* camera = new Camera;
      camera->SetHasFiducials(c.fiducials);
      Project* project = calib3::NewCalibrationProject(camera);
      view.SetProject(project);
      view.markPoint1Mode();
      std::vector<int> modes;
      for (size_t i = 0; i < c.modes.size(); ++i) {
        view.autoAdvanceMode();
        modes.push_back(view.GetMarkingMode());
      }
      EXPECT_EQ(modes, c.modes) << c.fiducials;
      view.CloseProject();
    }
    QDir::setCurrent(previousDir);
  }
}

// Marking > Auto-advance turns it on and off, and the next run starts as it was left.
TEST_F(CalibViewTest, AutoAdvanceIsACheckableMarkingCommandKeptInTheSettings) {
  // Finds the entry by menu title and text, so the same lookup works for any view, including the
  // second one below.
  auto command = [](CalibView& v) -> QAction* {
    for (QAction* entry : v.menuBar()->actions())
      if (entry->menu() && entry->text() == "&Marking")
        for (QAction* item : entry->menu()->actions())
          if (item->text() == "&Auto-advance") return item;
    return nullptr;
  };
  QAction* item = command(*view);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(view->GetAutoAdvance(), 0);
  item->trigger();
  EXPECT_EQ(view->GetAutoAdvance(), 1);
  // The setting is written as soon as the entry is triggered, not when the view closes. That is
  // how the second view can pick it up while the first is still open.
  EXPECT_EQ(settings->Get(kSettingAutoAdvance), "TRUE");
  view->markPoint1Mode();
  view->autoAdvanceMode();
  EXPECT_EQ(view->GetMarkingMode(), 2);
  {
    CalibView next;
    QAction* again = command(next);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isChecked());
    EXPECT_EQ(next.GetAutoAdvance(), 1);
    // Turning it off in the second view writes the setting again, which is checked after that view
    // is gone.
    again->trigger();
    EXPECT_EQ(next.GetAutoAdvance(), 0);
  }
  EXPECT_EQ(settings->Get(kSettingAutoAdvance), "FALSE");
}

// The part after the tab is the shortcut Qt displays. Ctrl+A belongs to Zoom To Area, so Select
// All is listed without a key, as is Create New Camera.
TEST_F(CalibViewTest, MenusShowTheirKeysAsQtWritesThem) {
  struct Row {
    int id;
    const char* text;
  };
  const Row rows[] = {
      {124, "&Select Items\tCtrl+S"}, {142, "Mark Point &1\tCtrl+1"}, {145, "Mark Point &4\tCtrl+4"},
      {146, "Mark &Fiducials\tCtrl+F"}, {185, "Zoom To &Fit\tCtrl+D"}, {184, "Zoom &Out\tCtrl+O"},
      {183, "Zoom &In\tCtrl+I"},        {187, "Zoom To &Area\tCtrl+A"}, {186, "&Pan\tCtrl+H"},
      {121, "&Undo\tCtrl+Z"},           {122, "&Delete\tDel"},          {201, "&Using Camera Calibrator...\tF1"},
      {123, "Select &All"},             {108, "&Create New Camera"},
  };
  for (const Row& row : rows) {
    ASSERT_NE(ui()->FindMenuCommand(row.id), nullptr) << row.id;
    EXPECT_EQ(ui()->FindMenuCommand(row.id)->text().toStdString(), row.text) << row.id;
  }
}

// The program's photograph windows on a shown, active main window, as keys reach it.
class CalibViewKeysTest : public CalibViewTest {
 protected:
  void SetUp() override {
    CalibViewTest::SetUp();
    // Builds the view a second time, now with the program's photograph windows, after the base
    // set-up has built one with fakes. The window is shown and made active because key presses
    // depend on focus, which an inactive window does not have.
    view.reset();
    SetPhotoWindowsMaker(&MakeCalibPhotoWindows);
    view = std::make_unique<CalibView>();
    photosToImport = 0;
    view->show();
    QApplication::setActiveWindow(view.get());
  }

  QMdiSubWindow* OpenPhotograph() {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Each call writes a new file, grid1.bmp, grid2.bmp and so on, so repeated calls in one test
    // open different photographs.
    const std::string file = work.file("grid" + std::to_string(++photos) + ".bmp");
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    view->openPhotoView(calib3::AddCalibrationPhoto(*view->GetProject(), VString(file.c_str())));
    return view->GetActiveMdiView();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Keys go to the widget that has the focus, as in a running program, or to the main window
    // when none has. That lets a test cover both routes.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
    QTest::keyClick(target, key, modifiers);
    // Closing a window leaves its deletion to a posted event. No event loop runs here, so the
    // pending deletions are carried out explicitly, and the window is really gone when this
    // returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  int photos = 0;
};

TEST_F(CalibViewKeysTest, CtrlWAndCtrlF4CloseThePhotographWindow) {
  NewProject(4);
  struct Case {
    Qt::Key key;
    bool focusInWindow;
    bool minimised;
  };
  // Covers both keys with the focus in the photograph window, and without it. The last case closes
  // a minimised window by Ctrl+F4, so closing must work in a state where the marking commands are
  // already disabled.
  const Case cases[] = {{Qt::Key_W, true, false},
                        {Qt::Key_F4, true, false},
                        {Qt::Key_W, false, false},
                        {Qt::Key_F4, false, true}};
  for (const Case& c : cases) {
    // A guarded pointer becomes null when the window is deleted, so the check below proves
    // deletion and not just hiding.
    QPointer<QMdiSubWindow> window = OpenPhotograph();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(view->GetPhotoWindows()->Find(window), nullptr);
    if (c.minimised) {
      window->showMinimized();
      view->GetUIManager()->Refresh();
    }
    if (c.focusInWindow) {
      window->setFocus();
    } else if (QApplication::focusWidget()) {
      QApplication::focusWidget()->clearFocus();
    }
    Key(c.key, Qt::ControlModifier);
    EXPECT_TRUE(window.isNull()) << c.key << c.focusInWindow;
    EXPECT_EQ(view->GetActiveMdiView(), nullptr) << c.key << c.focusInWindow;
    EXPECT_EQ(view->GetMarkingMode(), CalibView::kSelectItems) << c.key << c.focusInWindow;
    EXPECT_EQ(Enabled(142), 0) << c.key << c.focusInWindow;
  }
  // With the last window closed, Ctrl+W (0x2057) and Ctrl+F4 (0x2073) are released again.
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2057));
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2073));
  // The window's own menu still names its key.
  QMdiSubWindow* window = OpenPhotograph();
  ASSERT_NE(window->systemMenu(), nullptr);
  EXPECT_TRUE(window->systemMenu()->actions().back()->text().endsWith("\tCtrl+F4"));
  for (const auto& call : recording.calls) ADD_FAILURE() << call.caption << ": " << call.text;
}

TEST_F(CalibViewKeysTest, CtrlZUndoesTheLastChange) {
  NewProject(0);
  EXPECT_EQ(Enabled(121), 0);
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x205A));  // nothing to undo
  // Pressed with nothing to undo, the key must do nothing; the check for recorded calls at the end
  // covers this press too.
  Key(Qt::Key_Z, Qt::ControlModifier);
  calib3::ControlPoint(*view->GetProject(), 1);
  // The point was added directly to the model. The refresh enables Undo and binds its key
  // together, and the next press takes the count from 1 back to 0.
  view->GetUIManager()->Refresh();
  ASSERT_EQ(Enabled(121), 1);
  EXPECT_TRUE(StateUIManager::IsKeyBound(0x205A));
  ASSERT_EQ(view->GetProject()->GetObjectPointCollection()->count(), 1);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view->GetProject()->GetObjectPointCollection()->count(), 0);
  for (const auto& call : recording.calls) ADD_FAILURE() << call.caption << ": " << call.text;
}

TEST_F(CalibViewKeysTest, F1ShowsTheHelpContentsWithOrWithoutAProject) {
  // Collects the help requests. F1 is pressed once on the bare main window and once with the focus
  // free to lie in a photograph window, and both presses have to ask for the same keyword.
  RecordingHelpService help;
  Key(Qt::Key_F1, Qt::NoModifier);
  NewProject(4);
  OpenPhotograph();
  Key(Qt::Key_F1, Qt::NoModifier);
  ASSERT_EQ(help.requests.size(), 2u);
  for (const auto& request : help.requests) {
    EXPECT_EQ(request.command, HelpCommand::keyword);
    EXPECT_EQ(request.keyword, "Camera Calibrator");
  }
}

TEST_F(CalibViewKeysTest, TheSystemsKeysStillWorkBesideTheNewOnes) {
  NewProject(4);
  QMdiSubWindow* window = OpenPhotograph();
  Key(Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(view->GetMarkingMode(), CalibView::kMarkPoint3);
  Key(Qt::Key_A, Qt::ControlModifier);  // zoom to area
  EXPECT_EQ(view->GetMarkingMode(), CalibView::kZoomArea);
  // The window has its own numbers for the mouse tools: zoom to area is 13 there, while the view's
  // marking mode for it is 9.
  EXPECT_EQ(view->GetPhotoWindows()->Find(window)->GetToolMode(), 13);
}

TEST_F(CalibViewTest, ARealPhotographWindowEnablesMarkingAndClosingItGoesBackToSelect) {
  // This fixture's view has fake windows; a second view gets the program's.
  view.reset();
  SetPhotoWindowsMaker(&MakeCalibPhotoWindows);
  view = std::make_unique<CalibView>();
  photosToImport = 0;
  NewProject(4);
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(Qt::gray);
  const std::string file = work.file("grid.bmp");
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  Photograph* photo = calib3::AddCalibrationPhoto(*view->GetProject(), VString(file.c_str()));
  view->openPhotoView(photo);
  QMdiSubWindow* window = view->GetActiveMdiView();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(view->GetPhotoWindows()->Find(window), nullptr);
  EXPECT_TRUE(window->isMaximized());
  EXPECT_EQ(Enabled(142), 1);
  EXPECT_EQ(Enabled(185), 1);
  StateUIManager::PerformKey(0x2049);  // Ctrl+I: zoom in
  EXPECT_EQ(view->GetPhotoWindows()->Find(window)->GetToolMode(), 1);
  // Image Enhance runs its dialog on the window's photograph view.
  int enhancements = 0;
  {
    DialogAnswers cancel([&](KarvinDialog& dialog) {
      // The cast to a reference throws if another dialog comes up. The counter rises only when the
      // dialog was given an image, so a count of 1 means that it ran once and on the window's
      // picture.
      auto& enhance = dynamic_cast<ImageProcess&>(dialog);
      enhancements += enhance.GetSourceImage() != nullptr;
      enhance.OnCancel();
    });
    view->imageEnhance();
  }
  EXPECT_EQ(enhancements, 1);
  // The window is destroyed outright, without a command of the view. The view has to notice by
  // itself: the mode goes back to select items, and commands and keys are released without a
  // refresh from the test.
  delete window;
  EXPECT_EQ(view->GetActiveMdiView(), nullptr);
  EXPECT_EQ(view->GetMarkingMode(), CalibView::kSelectItems);
  EXPECT_EQ(Enabled(142), 0);
  EXPECT_FALSE(StateUIManager::IsKeyBound(0x2031));
  for (const auto& call : recording.calls) ADD_FAILURE() << call.caption << ": " << call.text;
}

// A film project in the program's photograph windows: a camera of type 1 with four
// fiducials, each marked by a click on the project's one photograph.
class CalibViewFilmTest : public CalibViewTest {
 protected:
  void SetUp() override {
    CalibViewTest::SetUp();
    view.reset();
    SetPhotoWindowsMaker(&MakeCalibPhotoWindows);
    view = std::make_unique<CalibView>();
    // The view gets a fixed size and is shown, so the photograph window is laid out before mouse
    // clicks are sent to positions in it.
    view->resize(640, 480);
    view->show();
    CalibDialogs fakes = GetCalibDialogs();
    InstallCalibDialogs();
    // The scripted camera and import hooks serve to set the project up, while the fiducial dialog
    // stays the program's. At the end of the set-up the program's camera dialog is put in as well,
    // for the edits in the tests.
    GetCalibDialogs().cameraInfo = fakes.cameraInfo;
    GetCalibDialogs().importPhotographs = fakes.importPhotographs;
    photosToImport = 0;
    NewCamera();
    Camera* camera = view->GetCamera();
    camera->SetCameraType(1);
    camera->SetHasFiducials(1);
    // The order of the fiducials is the order in which the clicks mark them, since each mark moves
    // on to the next one. Click i therefore belongs to fiducial i, which the tests rely on.
    for (const char* name : {"UL", "LL", "UR", "LR"}) {
      auto* fiducial = new Fiducial;
      fiducial->GetName() = name;
      camera->AddFiducial(fiducial);
    }
    view->newCalibrationProject();
    ASSERT_NE(view->GetProject(), nullptr);
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const std::string file = work.file("film.bmp");
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    photo = calib3::AddCalibrationPhoto(*view->GetProject(), VString(file.c_str()));
    view->openPhotoView(photo);
    auto* window = dynamic_cast<MdiPhotoView*>(view->GetActiveMdiView());
    ASSERT_NE(window, nullptr);
    marking = PhotoViewManager::MarkingViewOf(window);
    ASSERT_NE(marking, nullptr);
    view->markFiducialsMode();
    ASSERT_NE(view->GetFiducialDialog(), nullptr);
    marking->SetJustActivated(0);  // the window has had its activating click
    for (const QPoint& at : kClicks) QTest::mouseClick(marking, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(photo->GetNumberOfFiducialMarks(), 4);
    InstallCalibDialogs();  // the program's Camera Information dialog from here on
    recording.Clear();
  }

  // Camera Information: keys on the type box, then OK.
  void EditCamera(const std::function<void(QComboBox*)>& keys) {
    DialogAnswers answers([&](KarvinDialog& dialog) {
      auto* type = dialog.Control<QComboBox>(102);
      ASSERT_NE(type, nullptr);
      keys(type);
      QTest::mouseClick(dialog.Control<QPushButton>(11), Qt::LeftButton);
    });
    view->cameraInfo();
  }
  FiducialPoint* Mark(int i) { return static_cast<FiducialPoint*>(photo->GetFiducialMarks()->idAt(i)); }
  // Gives the first piece of text on the status bar, or an empty string when nothing is shown, so
  // a failed comparison reports text instead of reading through a null pointer.
  std::string StatusText() {
    StatusContents* status = ui()->GetStatusBar()->CurrentContents();
    if (!status || status->GetContents().empty()) return {};
    return status->GetContents()[0].text;
  }

  const std::vector<QPoint> kClicks = {{20, 20}, {20, 70}, {70, 20}, {70, 70}};
  Photograph* photo = nullptr;
  MarkPhotoView* marking = nullptr;
};

TEST_F(CalibViewFilmTest, ATypeWithoutFiducialsIsRefusedWhileTheFiducialsAreMarked) {
  std::vector<int> shown;
  EditCamera([&](QComboBox* type) {
    // Typing selects the entry that starts with the letter. The choice is refused with a message
    // and the box returns to index 1; the step down afterwards fares the same. That makes two
    // equal messages and two readings of 1.
    QTest::keyClicks(type, "D");  // Digital
    shown.push_back(type->currentIndex());
    QTest::keyClick(type, Qt::Key_Down);  // film with fiducials, but none given
    shown.push_back(type->currentIndex());
  });
  EXPECT_EQ(shown, (std::vector<int>{1, 1}));
  const std::string refused = LoadText(1013);
  EXPECT_EQ(recording.MessageTexts(), (std::vector<std::string>{refused, refused}));
  Camera* camera = view->GetCamera();
  EXPECT_EQ(camera->GetCameraType(), 1);
  ASSERT_EQ(photo->GetCamera(), camera);
  ASSERT_EQ(camera->GetFiducials()->count(), 4);
  // The refused choices must have left the links alone: mark i still belongs to fiducial i of the
  // camera the project now has.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Mark(i)->GetFiducial(), camera->GetFiducials()->idAt(i)) << i;
}

TEST_F(CalibViewFilmTest, AMarkLeftWithoutAFiducialShowsItsPositionWithoutAName) {
  // The two-fiducial type, one up in the list: the marks lose their fiducials.
  EditCamera([](QComboBox* type) { QTest::keyClick(type, Qt::Key_Up); });
  ASSERT_EQ(view->GetCamera()->GetCameraType(), 0);
  ASSERT_EQ(photo->GetNumberOfFiducialMarks(), 4);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Mark(i)->GetFiducial(), nullptr) << i;
  // One message for each of the four marks, in spite of the new type having two fiducials: all the
  // marks stay in the photograph, and all lose their link.
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>(4, LoadText(866)));

  // The mode has to change first, because a click in fiducial mode would set a mark. In select
  // mode it picks the mark already at that position.
  view->selectItemsMode();
  QTest::mouseClick(marking, Qt::LeftButton, Qt::NoModifier, kClicks[1]);
  const std::string shown = StatusText();
  EXPECT_EQ(shown.rfind("Fiducial mark without a fiducial at: ", 0), 0u) << shown;
  // The status bar builds the contents again when the window's size changes.
  view->resize(view->width() + 40, view->height() + 30);
  // Delivers the pending resize and layout events, so the status bar has rebuilt its contents
  // before the text is compared.
  QApplication::processEvents();
  EXPECT_EQ(StatusText(), shown);
}

TEST_F(CalibViewFilmTest, MarksWithoutTheirFiducialsKeepTheCameraFromATypeWithoutFiducials) {
  EditCamera([](QComboBox* type) { QTest::keyClick(type, Qt::Key_Up); });
  ASSERT_EQ(Mark(0)->GetFiducial(), nullptr);
  Camera* camera = view->GetCamera();
  recording.Clear();
  // No fiducial lists the marks now, so the dialog takes Digital; the view refuses it.
  EditCamera([](QComboBox* type) { QTest::keyClicks(type, "D"); });
  EXPECT_EQ(recording.MessageTexts(), (std::vector<std::string>{LoadText(1013)}));
  // The same camera object must remain: an accepted edit would have put another one in its place.
  EXPECT_EQ(view->GetCamera(), camera);
  EXPECT_EQ(camera->GetCameraType(), 0);
  EXPECT_EQ(photo->GetCamera(), camera);
  EXPECT_EQ(photo->GetNumberOfFiducialMarks(), 4);
}

}  // namespace

// A saved project on a saved camera, both on files of the work directory.
class CalibViewFilesTest : public CalibViewTest {
 protected:
  void SetUp() override {
    CalibViewTest::SetUp();
    NewProject(4);
    // Each save takes the file name queued just before it, the project first and the camera
    // second. Both are then unmodified, so a question in a test comes from a change which that
    // test made.
    recording.ScriptFile(projectFile);
    ASSERT_EQ(view->saveProjectCommand(), 1);
    recording.ScriptFile(cameraFile);
    ASSERT_EQ(view->saveCamera(), 1);
    // Goes straight to its own file and never enters the view, so the tests have a second camera
    // with a different name to open.
    Camera other;
    other.SetName(VString("lens35"));
    ASSERT_EQ(calib3::SaveCameraFile(other, otherCameraFile), 1);
    recording.Clear();
  }
  void Run(int command) {
    QAction* action = ui()->FindMenuCommand(command);
    ASSERT_NE(action, nullptr);
    // Triggering a disabled action does nothing in Qt. The check turns that into a failure instead
    // of a command that silently did not run.
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
  }
  // The save questions in the order they were asked, without the file choosers and messages that
  // are recorded in the same list.
  std::vector<std::string> Questions() const {
    std::vector<std::string> texts;
    for (const RecordingUserInterface::Call& call : recording.calls) {
      if (call.kind == RecordingUserInterface::Kind::yesNoCancel) texts.push_back(call.text);
    }
    return texts;
  }

  // Reads the file as bytes, so two readings can be compared to tell whether it was written in
  // between. A file that cannot be opened gives an empty string.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Initialised from the work directory of the base fixture, which is constructed earlier, so the
  // paths are ready when SetUp runs.
  const std::string projectFile = work.file("grid.qrj");
  const std::string cameraFile = work.file("lens28.cam");
  const std::string otherCameraFile = work.file("lens35.cam");
};

TEST_F(CalibViewFilesTest, AnOpenedProjectIsUnmodifiedAndClosesWithoutAQuestion) {
  recording.ScriptFile(projectFile);
  Run(102);
  ASSERT_NE(view->GetProject(), nullptr);
  EXPECT_FALSE(view->IsProjectModified());
  EXPECT_EQ(Enabled(121), 0);  // nothing to undo
  auto* first = dynamic_cast<ObjectPoint*>(view->GetProject()->GetObjectPointCollection()->idAt(0));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsControl());
  // Opening it again, or cancelling the chooser, asks nothing and keeps it unmodified.
  recording.ScriptFile(projectFile);
  Run(102);
  recording.ScriptFile(std::nullopt);
  Run(102);
  EXPECT_EQ(Questions(), std::vector<std::string>{});
  ASSERT_NE(view->GetProject(), nullptr);
  EXPECT_FALSE(view->IsProjectModified());
  // The title shows the camera by its name, lens28, since the camera of an opened project comes
  // without a file. After a camera file has been opened the title shows the file name instead, as
  // in lens35.cam below.
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator: lens28-grid.qrj");
  // Then the opened camera's file: the project goes without a question, and the next
  // project's camera is that camera, by name and in the camera question.
  recording.ScriptFile(otherCameraFile);
  Run(109);
  EXPECT_EQ(Questions(), std::vector<std::string>{});
  EXPECT_EQ(view->GetProject(), nullptr);
  Run(101);
  ASSERT_NE(view->GetProject(), nullptr);
  EXPECT_EQ(view->GetProject()->GetCamera()->GetName().str(), "lens35");
  EXPECT_EQ(view->GetProject()->GetDescription().str(), "lens35");
  // A cancelled Open Project keeps the camera's file.
  recording.ScriptFile(std::nullopt);
  Run(102);
  EXPECT_EQ(view->windowTitle().toStdString(), "Camera Calibrator: lens35.cam-UntitledProject");
  // Marks the camera by hand so that the query has two questions to ask. Declining the project
  // moves on to the camera, and the cancel there stops the query.
  view->GetCameraChangeAgent()->SetCameraModified();
  recording.ScriptAnswer(UiAnswer::no);
  recording.ScriptAnswer(UiAnswer::cancel);
  view->QuerySaveChanges();
  EXPECT_EQ(Questions(), (std::vector<std::string>{"Save Changes to Untitled?", "Save Changes to lens35.cam Camera?"}));
}

TEST_F(CalibViewFilesTest, OpeningACameraAsksAboutTheChangedProjectFirst) {
  struct Case {
    UiAnswer answer;
    bool projectSaved, cameraOpened;
  };
  // Cancel comes last because it leaves the changed project open. After yes and no the project has
  // gone, so the next round opens it again from its file.
  for (const Case& c : {Case{UiAnswer::yes, true, true}, Case{UiAnswer::no, false, true},
                        Case{UiAnswer::cancel, false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    if (!view->GetProject()) {
      recording.ScriptFile(projectFile);
      Run(102);
    }
    ASSERT_NE(view->GetProject(), nullptr);
    Project* project = view->GetProject();
    Camera* camera = view->GetCamera();
    // A change to the project: a new point, kept by the check as a control point.
    auto* point = new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), project->GetChangeAgent());
    point->SetControl(1, nullptr);
    project->GetObjectPointCollection()->add(point);
    ASSERT_TRUE(view->IsProjectModified());
    const std::string before = Contents(projectFile);
    // Clears what opening the project recorded, so the counts below belong to the camera command
    // alone.
    recording.Clear();
    recording.ScriptFile(otherCameraFile);
    recording.ScriptAnswer(c.answer);
    Run(109);
    EXPECT_EQ(Questions(), std::vector<std::string>{"Save Changes to grid.qrj?"});
    // The file chooser comes up once in all three cases, the cancelled one included.
    EXPECT_EQ(recording.Count(RecordingUserInterface::Kind::openFile), 1);
    // The file's bytes change exactly when the answer was yes. The added point makes the saved
    // content differ from what was there before.
    EXPECT_EQ(Contents(projectFile) != before, c.projectSaved);
    if (c.cameraOpened) {
      EXPECT_EQ(view->GetProject(), nullptr);
      ASSERT_NE(view->GetCamera(), nullptr);
      EXPECT_EQ(view->GetCamera()->GetName().str(), "lens35");
    } else {
      EXPECT_EQ(view->GetProject(), project);
      EXPECT_EQ(view->GetCamera(), camera);
      EXPECT_TRUE(view->IsProjectModified());
    }
  }
}

TEST_F(CalibViewFilesTest, OpenPhotographLooksForAMissingFileAmongTheOldAndTheNewerImageKinds) {
  // The project still refers to the image that the import hook had written, so opening the
  // photographs has to ask where it is. The queued empty answer cancels that chooser after its
  // caption and patterns have been recorded.
  ASSERT_TRUE(std::filesystem::remove(work.file("p0.bmp")));
  recording.ScriptFile(std::nullopt);
  Run(107);
  ASSERT_EQ(recording.Count(RecordingUserInterface::Kind::openFile), 1);
  const UiFileRequest& request = recording.calls.front().file;
  EXPECT_EQ(recording.calls.front().caption, "Find p0.bmp (pick any image if it is not available)");
  ASSERT_EQ(request.filters.size(), 1u);
  // Compared as a beginning, so further patterns may follow this list.
  const std::string& patterns = request.filters[0].patterns;
  EXPECT_EQ(patterns.rfind("*.tga *.tif *.gif *.pcx *.dcx *.wmf *.pct *.bmp *.jpg *.pcd *.psd *.dib *.iff *.png *.jpeg", 0), 0u)
      << patterns;
}

TEST_F(CalibViewTest, ANeverSavedCameraIsSavedFromTheToolBarThroughTheSaveDialog) {
  NewCamera();
  EXPECT_EQ(Enabled(110), 0);  // the menu's Save Camera waits for a file
  EXPECT_EQ(Enabled(111), 1);
  ResourceButton* save = ui()->GetToolBar()->GetButtons()[2];
  ASSERT_TRUE(ui()->GetToolBar()->IsButtonEnabled(2));
  // The name is given without an extension, and the file is expected as lens28.cam, so saving adds
  // it. Once the camera has a file, the menu's Save Camera is enabled too.
  recording.ScriptFile(work.file("lens28"));
  save->LeftButtonDown(2, 2);
  save->LeftButtonUp(2, 2);
  ASSERT_EQ(recording.Count(RecordingUserInterface::Kind::saveFile), 1);
  const RecordingUserInterface::Call& chooser = recording.calls.front();
  EXPECT_EQ(chooser.caption, "Save Camera");
  EXPECT_EQ(chooser.file.initialName, "*.cam");
  EXPECT_TRUE(classlib::FileExists(work.file("lens28.cam")));
  EXPECT_EQ(Enabled(110), 1);
}

namespace {

// A project of rendered marks (twelve photographs, one mark of photograph 5 20 px off)
// in the view, calibrated through the Calibrate command's second stage.
class CalibViewResultsTest : public CalibViewTest {
 protected:
  void SetUp() override {
    CalibViewTest::SetUp();
    NewCamera();
    calib3::testing::GridScene scene(9);
    // The scene gives the project up and the view owns it from here, as it does with a project
    // that comes out of a calibration.
    view->installSolvedProject(scene.project.release());
    view->GetCameraChangeAgent()->ClearCameraModified();
    // Calibrating saves the project first and needs a name for that. One is enough, since the
    // project keeps its file for the second calibration.
    recording.ScriptFile(work.file("grid.qrj"));
  }
  // With the first stage unticked, OK goes straight to the second one, which solves from the marks
  // already in the project.
  void Calibrate() {
    DialogAnswers stage2([](KarvinDialog& dialog) {
      auto& stages = static_cast<CalibrateStages&>(dialog);
      stages.Control<QCheckBox>(CalibrateStages::kStage1)->setChecked(false);
      stages.OnOk();
    });
    view->calibrate();
  }
  // Looked up afresh each time: a calibration replaces the project, so photographs and marks
  // fetched before it must not be used after it.
  Photograph* PhotoAt(int i) {
    return static_cast<Photograph*>(view->GetProject()->GetPhotoCollection()->GetPhotographs()->idAt(i));
  }
  Photograph* ActivePhoto() {
    QMdiSubWindow* active = view->GetActiveMdiView();
    return active && windows->Find(active) ? windows->Find(active)->GetPhotograph() : nullptr;
  }
};

TEST_F(CalibViewResultsTest, ResultsWindowFollowsEachCalibrationAndTheProject) {
  EXPECT_EQ(Enabled(164), 0);
  Calibrate();
  ResultsWindow* results = view->GetResultsWindow();
  ASSERT_NE(results, nullptr) << ::testing::PrintToString(recording.MessageTexts());
  EXPECT_TRUE(results->isVisible());
  EXPECT_EQ(Enabled(164), 1);
  EXPECT_EQ(results->Parameters()->rowCount(), 7);
  EXPECT_EQ(results->GetResults().photos.size(), 12u);
  // The list of worst marks holds indices into the marks, with the largest residual first, so this
  // looks at the greatest error of all. Less than 5 pixels is the starting point for the mark
  // moved by 20 pixels below.
  EXPECT_LT(results->GetResults().marks[results->GetResults().worst.front()].lengthPx, 5);
  // Every picture is drawn: more than the background and the frame's outline.
  for (const char* name : {"allResiduals", "photoResiduals", "coverage", "lensField", "uncertainty"}) {
    SCOPED_TRACE(name);
    auto* picture = results->findChild<QWidget*>(name);
    ASSERT_NE(picture, nullptr);
    picture->resize(300, 200);
    // The widget is drawn into an image and every third pixel in both directions is sampled, which
    // is 100 by 67 samples at 300 x 200. More than three colours means that data was drawn.
    const QImage image = picture->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);
  }

  // A new calibration refreshes it: the mark put off is now the worst.
  auto* wrong = static_cast<MarkedPoint*>(PhotoAt(5)->GetMarkedPoints()->idAt(20));
  // The id is noted before calibrating, because the mark belongs to a project that the calibration
  // replaces. An id means the same point in the solved project.
  const long wrongId = wrong->GetObjectPoint()->GetId();
  Point2DRandom p = wrong->GetPosition();
  p.x().Value() += 20;
  wrong->SetPosition(p);
  // Hidden so that the checks below show two things: the second calibration brings the window up
  // again, and it is the same window and not a new one.
  results->hide();
  Calibrate();
  EXPECT_EQ(view->GetResultsWindow(), results);
  EXPECT_TRUE(results->isVisible());
  const calib3::CalibrationResults::Mark& top = results->GetResults().marks[results->GetResults().worst.front()];
  EXPECT_EQ(top.photo, 5);
  EXPECT_EQ(top.pointId, wrongId);
  EXPECT_EQ(results->WorstMarks()->item(0, 1)->text(), QString::number(wrongId));

  // The Calibration menu shows it again; closing the project takes it away.
  results->hide();
  ui()->FindMenuCommand(164)->trigger();
  EXPECT_TRUE(results->isVisible());
  // Answers every question from here on, however many come up. A result of 0 from the query means
  // that it was not cancelled.
  recording.defaultAnswer = UiAnswer::no;
  ASSERT_EQ(view->QuerySaveChanges(), 0);
  ASSERT_EQ(view->GetProject(), nullptr);
  EXPECT_FALSE(results->isVisible());
  EXPECT_EQ(Enabled(164), 0);
  // Closing the project empties the window's figures as well as hiding it, so nothing of the old
  // project can be shown later. The window object itself stays.
  EXPECT_TRUE(results->GetResults().Empty());
}

TEST_F(CalibViewResultsTest, ABarOpensItsPhotographAndADoubleClickedMarkOpensItsPhotographAtIt) {
  auto* wrong = static_cast<MarkedPoint*>(PhotoAt(5)->GetMarkedPoints()->idAt(20));
  const long wrongId = wrong->GetObjectPoint()->GetId();
  Point2DRandom p = wrong->GetPosition();
  p.x().Value() += 20;
  wrong->SetPosition(p);
  Calibrate();
  ResultsWindow* results = view->GetResultsWindow();
  ASSERT_NE(results, nullptr);
  const calib3::CalibrationResults& figures = results->GetResults();
  ASSERT_GE(figures.photos.size(), 3u);

  // The chart is on this tab and has to be visible before it can be clicked.
  results->Tabs()->setCurrentIndex(1);
  ResidualsChart* chart = results->Chart();
  for (int bar : {0, 2}) {
    SCOPED_TRACE(bar);
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->BarRect(bar).center());
    // A bar stands for an entry of the figures, and that entry names the photograph's place in the
    // project. The bar's own position is not used as the photograph's number.
    EXPECT_EQ(ActivePhoto(), PhotoAt(figures.photos[bar].photo));
  }
  // Above a short bar still counts; beside the bars nothing opens.
  const int opened = windows->opened;
  // Two pixels from the left edge lies beside the bars, so the counter of opened windows must not
  // move.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(2, chart->height() / 2));
  EXPECT_EQ(windows->opened, opened);

  results->Tabs()->setCurrentIndex(7);
  QTableWidget* worst = results->WorstMarks();
  // Lets the newly chosen tab lay itself out. Before that, the rectangle of a table cell would not
  // be where the click is aimed.
  QApplication::processEvents();
  const QPoint row0 = worst->visualItemRect(worst->item(0, 0)).center();
  ASSERT_TRUE(worst->viewport()->rect().contains(row0));
  QTest::mouseClick(worst->viewport(), Qt::LeftButton, {}, row0);
  EXPECT_EQ(windows->opened, opened);  // a single click opens nothing
  QTest::mouseDClick(worst->viewport(), Qt::LeftButton, {}, row0);
  EXPECT_EQ(ActivePhoto(), PhotoAt(5));
  FakeMarkingWindow* window = windows->Window(view->GetActiveMdiView());
  ASSERT_FALSE(window->pointStates.empty());
  // Its mark selected, in the solved project.
  EXPECT_EQ(window->pointStates.back().first, view->GetProject()->FindPointById(wrongId));
  EXPECT_EQ(window->pointStates.back().second, 2);
}

}  // namespace
