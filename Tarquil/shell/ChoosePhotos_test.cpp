/*
 * Drives the photograph import dialog against a real project and a temporary directory of image
 * files, with recorded messages and scripted answers in place of a user. A test puts photographs
 * and marks into the project, builds the dialog, selects thumbnails, moves them between the
 * project and directory panes, and then ends with OK or Cancel. The moves touch only the dialog's
 * own lists; the project changes in OK, which is why tests compare the panes first and the project
 * afterwards. Setup must fill the project before the dialog is built, because the panes are filled
 * in its constructor.
 */
#include "Tarquil/shell/ChoosePhotos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/ChooseResolution.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/ThumbGroup.h"
#include "tests/support/GridPhotoFiles.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// Names come in the order of the thumbnails in the pane, so comparing the result checks the
// sequence as well as the contents. A listed file that could not be read has no thumbnail and is
// missing here, though DirectoryNames() still has it.
std::vector<std::string> Names(const ThumbGroup* group) {
  std::vector<std::string> names;
  for (ImageButton* b : group->GetThumbnails()) names.push_back(b->GetFileName().str());
  return names;
}

// The photographs of a project, by file name and number.
std::vector<std::pair<std::string, int>> Contents(Project& project) {
  // The pairs follow collection order. Position and number are separate facts, so a comparison
  // fails when photographs are in the right order but wrongly numbered.
  std::vector<std::pair<std::string, int>> out;
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    out.emplace_back(p->GetFileName().str(), p->GetNumber());
  }
  return out;
}

// Installs a run hook for the dialogs' modal runs for its lifetime.
class RunHook {
 public:
  // SetRunHook hands back the hook it replaces, and the destructor puts that one back. Hooks must
  // therefore end in the reverse order of their creation, which block scope gives; otherwise an
  // outdated hook would be restored.
  explicit RunHook(KarvinDialog::RunHook hook) : previous(KarvinDialog::SetRunHook(std::move(hook))) {}
  ~RunHook() { KarvinDialog::SetRunHook(previous); }

 private:
  KarvinDialog::RunHook previous;
};

// Gives each test a fresh directory, project, default camera and change agent. The directory holds
// four readable images, one text file and one .bmp that is no image, so building a dialog on it
// lists broken.bmp and reports it once. Tests that count messages afterwards have to clear the
// recorder first.
class ChoosePhotosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"a.bmp", "b.bmp", "c.jpg", "d.jpg"}) ASSERT_TRUE(calib3::test::WriteGridPhoto(photos.file(n)));
    // Renaming gives one file an upper-case name and extension. It tests that extensions match in
    // any case, and that sorting is by character code, where "C.JPG" comes before "a.bmp".
    ASSERT_EQ(std::rename(photos.file("c.jpg").c_str(), photos.file("C.JPG").c_str()), 0);
    std::ofstream(photos.file("notes.txt")) << "not an image";
    std::ofstream(photos.file("broken.bmp")) << "not an image either";
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The working directory belongs to the whole process, so it is kept here for TearDown to
    // restore. The dialog is given no directory and is expected to list the files of this one.
    previousDirectory = here;
    ASSERT_EQ(chdir(photos.path().c_str()), 0);
    // The agent is attached before the camera is set and before a test adds anything. Marks,
    // points and lines are created with the same agent, so one object tells whether the project
    // was modified.
    project.SetChangeAgent(&agent);
    camera = new Camera;
    camera->SetName(VString("Grid camera"));
    project.SetCamera(camera);
    manager.SetProject(&project);
  }
  // Runs while project and agent still exist: pending changes are closed before the members are
  // destroyed. Leaving the temporary directory also comes first, so that the process does not stay
  // in a directory that is about to be removed.
  void TearDown() override {
    agent.CommitChanges();
    ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
  }

  // A project photograph on a file of the photo directory, with camera and station.
  Photograph* AddToProject(const char* name) {
    // The photograph is named by its full path, the form in which the panes and Contents() report
    // it. Calls number the photographs in turn: after a.bmp and b.bmp, b.bmp is photograph 2 in
    // the removal questions.
    auto* photo = new Photograph(VString(photos.file(name).c_str()));
    photo->SetCamera(camera, 0);
    CameraStation* station = project.GetCameraLayout()->CreateCameraStation(camera);
    // Photograph and station are linked from both sides, and both refer to the same camera. That
    // is the same state the OK test expects of imported photographs.
    station->SetCamera(camera);
    photo->SetCameraStation(station, 1);
    station->SetPhotograph(photo);
    project.GetPhotoCollection()->AddPhotograph(photo);
    return photo;
  }
  ObjectPoint* NewPoint() {
    // The point takes its id from the project and is added to the project's collection at once,
    // but it has no mark yet. Which photographs it depends on is decided by the later Mark()
    // calls.
    auto* p = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), &agent);
    project.GetObjectPointCollection()->add(p);
    return p;
  }
  MarkedPoint* Mark(Photograph* photo, ObjectPoint* point) {
    // Every mark gets the same position. The tests depend on which photograph marks which point
    // and in what order the marks were added, never on where they lie.
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(10.0), RandomVariable(20.0)), &agent, 0);
    photo->AddMarkedPoint(mark);
    mark->SetObjectPoint(point);
    return mark;
  }
  // Clicks the thumbnails of the files (Shift-clicks after the first), in the group.
  static void Select(ThumbGroup* group, std::initializer_list<std::string> files) {
    // A name that is not in the group is passed over without an error, and it still uses up the
    // plain click: the next name is then Shift-clicked. A misspelt file therefore shows only in
    // the checks that follow.
    bool first = true;
    for (const std::string& f : files) {
      for (ImageButton* b : group->GetThumbnails())
        if (b->GetFileName().str() == f) group->ThumbnailClicked(b, first ? Qt::NoModifier : Qt::ShiftModifier);
      first = false;
    }
  }
  std::string File(const char* name) const { return photos.file(name); }

  // Members are destroyed from the bottom up: the manager goes before the project it points to,
  // and the project before the agent its objects were created with. Keep that order when adding
  // members.
  ScopedPreferences settings;
  RecordingUserInterface ui;
  TempDir photos;
  std::string previousDirectory;
  ChangeAgent agent;
  Project project;
  Camera* camera = nullptr;
  PointManager manager;
};

// With b.bmp in the project, the other pane lists four files: the three remaining images and
// broken.bmp. notes.txt is left out by its extension, while broken.bmp is listed by its extension
// and then fails to load, which gives the single message.
TEST_F(ChoosePhotosTest, PanesShowTheProjectAndTheOtherImageFilesOfTheDirectory) {
  AddToProject("b.bmp");
  ChoosePhotos dialog(nullptr, &project, &manager);
  EXPECT_EQ(dialog.windowTitle(), "Photo Import");
  // A dialog counts as cancelled until OK succeeds, so a caller that reads the state early does
  // not take it for an accepted import.
  EXPECT_EQ(dialog.WasCancelled(), 1);
  EXPECT_EQ(dialog.ProjectNames(), std::vector<std::string>{File("b.bmp")});
  EXPECT_EQ(Names(dialog.GetProjectGroup()), std::vector<std::string>{File("b.bmp")});
  // Image files in any letter case, sorted; the unreadable one has no thumbnail.
  EXPECT_EQ(dialog.DirectoryNames(),
            (std::vector<std::string>{File("C.JPG"), File("a.bmp"), File("broken.bmp"), File("d.jpg")}));
  EXPECT_EQ(Names(dialog.GetDirectoryGroup()), (std::vector<std::string>{File("C.JPG"), File("a.bmp"), File("d.jpg")}));
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("Cannot open broken.bmp."), std::string::npos);
  EXPECT_FALSE(dialog.Control<QPushButton>(100)->isEnabled());
  EXPECT_FALSE(dialog.Control<QPushButton>(101)->isEnabled());
  // The directory label holds at most 36 characters, and a longer path has to be shortened so that
  // its end stays readable. Only the last five characters are compared, because the length of the
  // temporary path varies.
  const std::string shown = dialog.Control<QLabel>(5)->text().toStdString();
  EXPECT_LE(shown.size(), 36u);
  EXPECT_EQ(shown.substr(shown.size() - 5), photos.path().substr(photos.path().size() - 5));
  // The thumbnail groups are not template controls. Each has to cover exactly the template item
  // that reserves its place, 10 for the directory and 11 for the project.
  EXPECT_EQ(dialog.GetDirectoryGroup()->geometry(), dialog.Item(10)->geometry());
  EXPECT_EQ(dialog.GetProjectGroup()->geometry(), dialog.Item(11)->geometry());
}

TEST_F(ChoosePhotosTest, SelectionEnablesTheMoveAndNamesASingleThumbnail) {
  ChoosePhotos dialog(nullptr, &project, &manager);
  auto* text = dialog.Control<QLabel>(3);
  Select(dialog.GetDirectoryGroup(), {File("a.bmp")});
  EXPECT_TRUE(dialog.Control<QPushButton>(100)->isEnabled());
  EXPECT_TRUE(text->text().endsWith("/a.bmp"));
  Select(dialog.GetDirectoryGroup(), {File("a.bmp"), File("d.jpg")});
  EXPECT_TRUE(text->text().isEmpty());
  dialog.DirectorySelectionChanged(nullptr);
  EXPECT_FALSE(dialog.Control<QPushButton>(100)->isEnabled());
}

// The key goes to a thumbnail, not to the pane, because the click before it was on that thumbnail.
// Ctrl+A must still reach the group and select all four files. The move then keeps their pane
// order, so the project pane ends up with the same list.
TEST_F(ChoosePhotosTest, CtrlAInAPaneSelectsAllForTheMove) {
  ChoosePhotos dialog(nullptr, &project, &manager);
  dialog.show();
  ThumbGroup* directory = dialog.GetDirectoryGroup();
  const std::vector<std::string> all = {File("C.JPG"), File("a.bmp"), File("b.bmp"), File("d.jpg")};
  ASSERT_EQ(Names(directory), all);
  QTest::mouseClick(directory->GetThumbnails()[1], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::keyClick(directory->GetThumbnails()[1], Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(directory->GetSelected(), directory->GetThumbnails());
  EXPECT_TRUE(dialog.Control<QLabel>(3)->text().isEmpty());  // no single name
  QTest::mouseClick(dialog.Control<QPushButton>(100), Qt::LeftButton);
  EXPECT_TRUE(directory->GetThumbnails().empty());
  EXPECT_EQ(Names(dialog.GetProjectGroup()), all);
}

// The files are moved against their alphabetical order, d.jpg before a.bmp. Pane order and numbers
// must follow the moves: b.bmp keeps 1, d.jpg becomes 2 and a.bmp becomes 3.
TEST_F(ChoosePhotosTest, OkAddsTheMovedPhotographsNumberedInTheOrderMovedIn) {
  AddToProject("b.bmp");
  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetDirectoryGroup(), {File("d.jpg")});
  dialog.OnAddToProject();
  Select(dialog.GetDirectoryGroup(), {File("a.bmp")});
  dialog.OnAddToProject();
  EXPECT_EQ(Names(dialog.GetDirectoryGroup()), std::vector<std::string>{File("C.JPG")});
  EXPECT_EQ(Names(dialog.GetProjectGroup()), (std::vector<std::string>{File("b.bmp"), File("d.jpg"), File("a.bmp")}));
  // The moved thumbnail is the project pane's selection; nothing is selected on the left.
  EXPECT_EQ(dialog.GetProjectGroup()->GetSelected().size(), 1u);
  EXPECT_EQ(dialog.GetProjectGroup()->GetFirstSelected()->GetFileName().str(), File("a.bmp"));
  EXPECT_TRUE(dialog.Control<QPushButton>(101)->isEnabled());
  EXPECT_FALSE(dialog.Control<QPushButton>(100)->isEnabled());
  EXPECT_EQ(Contents(project).size(), 1u);  // nothing before OK

  dialog.OnOk();
  EXPECT_EQ(dialog.WasCancelled(), 0);
  EXPECT_EQ(Contents(project), (std::vector<std::pair<std::string, int>>{
                                   {File("b.bmp"), 1}, {File("d.jpg"), 2}, {File("a.bmp"), 3}}));
  ChangableCollection* all = project.GetPhotoCollection()->GetPhotographs();
  // Index 0 is b.bmp, which the test linked itself. Only 1 and 2 were built by the import, so only
  // they show that OK supplies camera, station and image size.
  for (int i = 1; i < 3; ++i) {
    auto* p = static_cast<Photograph*>(all->idAt(i));
    EXPECT_EQ(p->GetCamera(), camera);
    ASSERT_NE(p->GetCameraStation(), nullptr);
    EXPECT_EQ(p->GetCameraStation()->GetCamera(), camera);
    int w = 0, h = 0;
    p->GetImageSize(w, h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 80);
  }
  // Modified but empty means that OK made its changes and also closed them: nothing is left
  // pending for whoever uses the agent next.
  EXPECT_TRUE(agent.IsModified());
  EXPECT_TRUE(agent.IsEmpty());
}

TEST_F(ChoosePhotosTest, CancelLeavesTheProjectAsItWas) {
  Photograph* b = AddToProject("b.bmp");
  // Adding b.bmp also goes through the project, so its changes are committed and the modified flag
  // cleared. Without this the final checks could not tell the dialog's changes from the setup's.
  agent.CommitChanges();
  agent.ClearModified();
  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetDirectoryGroup(), {File("a.bmp"), File("d.jpg")});
  dialog.OnAddToProject();
  Select(dialog.GetProjectGroup(), {File("b.bmp")});
  dialog.OnRemoveFromProject();
  // The dialog's list has gone from b to b, a, d and then to a, d, while the project still holds
  // only b. Cancel just drops that list, so there is nothing to undo.
  EXPECT_EQ(dialog.ProjectNames(), (std::vector<std::string>{File("a.bmp"), File("d.jpg")}));
  dialog.reject();
  EXPECT_EQ(dialog.WasCancelled(), 1);
  ASSERT_EQ(Contents(project).size(), 1u);
  // Comparing the pointer shows that the same photograph object stayed. A removed and re-created
  // one would have the same file name but would have lost its links and marks.
  EXPECT_EQ(project.GetPhotoCollection()->GetPhotographs()->idAt(0), b);
  EXPECT_FALSE(agent.IsModified());
  EXPECT_TRUE(agent.IsEmpty());
}

// Moving a photograph out decides nothing yet. OK compares the final list with the project, finds
// b.bmp in both, and so neither asks about its mark nor replaces the object.
TEST_F(ChoosePhotosTest, APhotographMovedOutAndBackStaysWithItsMarks) {
  Photograph* b = AddToProject("b.bmp");
  Mark(b, NewPoint());
  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetProjectGroup(), {File("b.bmp")});
  dialog.OnRemoveFromProject();
  // A photograph taken out of the project goes to the end of the directory pane; the sorted order
  // holds only for the list as first read.
  EXPECT_EQ(Names(dialog.GetDirectoryGroup()).back(), File("b.bmp"));
  Select(dialog.GetDirectoryGroup(), {File("b.bmp")});
  dialog.OnAddToProject();
  dialog.OnOk();
  EXPECT_EQ(ui.Count(RecordingUserInterface::Kind::yesNoCancel), 0);
  ASSERT_EQ(Contents(project).size(), 1u);
  EXPECT_EQ(project.GetPhotoCollection()->GetPhotographs()->idAt(0), b);
  EXPECT_EQ(b->GetMarkedPoints()->count(), 1);
  EXPECT_EQ(dialog.WasCancelled(), 0);
}

// Four photographs are taken out, but only three questions come. The first has no marks and goes
// without one, b.bmp has just a fiducial mark, and the other two have a point mark each. A
// fiducial mark alone is enough to ask.
TEST_F(ChoosePhotosTest, RemovalAsksOnlyForPhotographsWithMarks) {
  camera->SetHasFiducials(1);
  camera->AddFiducial(new Fiducial);
  AddToProject("a.bmp");  // no marks
  Photograph* b = AddToProject("b.bmp");
  b->AddFiducialMark(Point2DDouble(5, 5), static_cast<Fiducial*>(camera->GetFiducials()->idAt(0)));
  Photograph* c = AddToProject("C.JPG");
  Mark(c, NewPoint());
  Photograph* d = AddToProject("d.jpg");
  Mark(d, NewPoint());
  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetProjectGroup(), {File("a.bmp"), File("b.bmp"), File("C.JPG"), File("d.jpg")});
  dialog.OnRemoveFromProject();
  ASSERT_TRUE(dialog.ProjectNames().empty());

  // b: yes, c: no, d: cancel. OK stops before removing anything.
  ui.ScriptAnswer(UiAnswer::yes);
  ui.ScriptAnswer(UiAnswer::no);
  ui.ScriptAnswer(UiAnswer::cancel);
  dialog.OnOk();
  ASSERT_EQ(ui.Count(RecordingUserInterface::Kind::yesNoCancel), 3);
  // The last three recorded calls are the three questions, so this is the one about b.bmp. rfind
  // with position 0 tests only for a prefix, which leaves the rest of the wording free.
  const RecordingUserInterface::Call& first = ui.calls[ui.calls.size() - 3];
  EXPECT_EQ(first.caption, "");
  EXPECT_EQ(first.text.rfind("Removing photograph 2 will also delete all its markings.", 0), 0u);
  EXPECT_EQ(ui.calls.back().text.rfind("Removing photograph 4 ", 0), 0u);
  EXPECT_EQ(dialog.WasCancelled(), 1);
  // b.bmp was answered with yes and is still there with its mark. All answers are collected before
  // the first removal, so a late cancel can still stop everything.
  EXPECT_EQ(Contents(project).size(), 4u);
  EXPECT_EQ(b->GetNumberOfFiducialMarks(), 1);
}

// The line joins onlyA, marked on a.bmp alone, to a point that both photographs mark. Removing
// a.bmp would take the line with it, so its survival shows that the yes for a.bmp had no effect
// once b.bmp was cancelled.
TEST_F(ChoosePhotosTest, CancelInARemovalQuestionChangesNothingAndCancelThenLeavesTheProject) {
  Photograph* a = AddToProject("a.bmp");
  Photograph* b = AddToProject("b.bmp");
  ObjectPoint* shared = NewPoint();
  ObjectPoint* onlyA = NewPoint();
  Mark(a, shared);
  Mark(a, onlyA);
  Mark(b, shared);
  auto* line = new Line(&agent, 0);
  line->AddPoint(onlyA);
  line->AddPoint(shared);
  project.GetFeatureCollection()->add(line);
  agent.CommitChanges();
  agent.ClearModified();

  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetProjectGroup(), {File("a.bmp"), File("b.bmp")});
  // This test presses the buttons instead of calling the handlers, so it also covers how 101, 103
  // and 104 are connected. The cancelled question leaves the dialog usable, and the later Cancel
  // button must find the project untouched.
  QTest::mouseClick(dialog.Control<QPushButton>(101), Qt::LeftButton);  // <<
  ui.ScriptAnswer(UiAnswer::yes);     // a
  ui.ScriptAnswer(UiAnswer::cancel);  // b
  QTest::mouseClick(dialog.Control<QPushButton>(103), Qt::LeftButton);  // OK
  EXPECT_EQ(ui.Count(RecordingUserInterface::Kind::yesNoCancel), 2);
  EXPECT_EQ(Contents(project).size(), 2u);
  EXPECT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_EQ(a->GetMarkedPoints()->count(), 2);
  EXPECT_FALSE(agent.IsModified());
  QTest::mouseClick(dialog.Control<QPushButton>(104), Qt::LeftButton);  // Cancel
  EXPECT_EQ(dialog.WasCancelled(), 1);
  EXPECT_EQ(project.GetPhotoCollection()->GetPhotographs()->idAt(0), a);
  EXPECT_EQ(project.GetPhotoCollection()->GetPhotographs()->idAt(1), b);
  EXPECT_EQ(project.GetFeatureCollection()->count(), 1);
  EXPECT_FALSE(agent.IsModified());
}

// The removal of a.bmp is accepted by the user but refused by the scale point. The order of the
// marks matters: onlyA comes first, so a removal that worked mark by mark would already have
// deleted the line when it reached the scale point.
TEST_F(ChoosePhotosTest, ARefusedRemovalKeepsTheFeaturesOfItsEarlierMarks) {
  Photograph* a = AddToProject("a.bmp");
  Photograph* b = AddToProject("b.bmp");
  ObjectPoint* shared = NewPoint();
  ObjectPoint* onlyA = NewPoint();
  ObjectPoint* scale = NewPoint();
  // A use count above zero is what makes the point count as defining scale or rotation. Its last
  // mark may then not be removed, and neither may the photograph that holds it.
  scale->ChangeUseCount(1);
  Mark(a, onlyA);
  Mark(a, scale);  // the only mark of a scale point, after the line's
  Mark(b, shared);
  Mark(a, shared);
  auto* line = new Line(&agent, 0);
  line->AddPoint(onlyA);
  line->AddPoint(shared);
  project.GetFeatureCollection()->add(line);
  agent.CommitChanges();

  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetProjectGroup(), {File("a.bmp")});
  QTest::mouseClick(dialog.Control<QPushButton>(101), Qt::LeftButton);  // <<
  ui.ScriptAnswer(UiAnswer::yes);
  // Building the dialog has already reported broken.bmp. Clearing the recorder leaves only what OK
  // shows, so the whole message list can be compared.
  ui.Clear();
  QTest::mouseClick(dialog.Control<QPushButton>(103), Qt::LeftButton);  // OK
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{
                                   "This point is used to define scale or rotation.\nIt cannot be deleted."}));
  EXPECT_EQ(Contents(project).size(), 2u);
  ASSERT_EQ(project.GetFeatureCollection()->count(), 1);
  // The count alone would also pass if the line had been deleted and built again. The pointer
  // shows that the original was kept, so references to it remain valid.
  EXPECT_EQ(project.GetFeatureCollection()->idAt(0), line);
  (void)b;
}

// Refusal works per photograph. a.bmp holds the only mark of the scale point and stays, b.bmp is
// removed as answered, and the dialog still ends as accepted with one message for the refused one.
TEST_F(ChoosePhotosTest, ScaleOrRotationPointKeepsItsOnlyPhotograph) {
  Photograph* a = AddToProject("a.bmp");
  Photograph* b = AddToProject("b.bmp");
  ObjectPoint* scale = NewPoint();
  scale->ChangeUseCount(1);
  ObjectPoint* shared = NewPoint();
  Mark(a, shared);
  Mark(a, scale);
  Mark(b, shared);
  // A line between a point only a marks and one that b marks too depends on a.
  ObjectPoint* alone = NewPoint();
  Mark(b, alone);
  auto* line = new Line(&agent, 0);
  line->AddPoint(alone);
  line->AddPoint(shared);
  project.GetFeatureCollection()->add(line);

  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetProjectGroup(), {File("a.bmp"), File("b.bmp")});
  dialog.OnRemoveFromProject();
  ui.ScriptAnswer(UiAnswer::yes);
  ui.ScriptAnswer(UiAnswer::yes);
  ui.Clear();
  dialog.OnOk();
  const std::vector<std::string> messages = ui.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "This point is used to define scale or rotation.\nIt cannot be deleted.");
  EXPECT_EQ(Contents(project), (std::vector<std::pair<std::string, int>>{{File("a.bmp"), 1}}));
  // The point called alone has its only mark on b.bmp. Once that photograph is gone, the line has
  // lost one of its two points and is deleted with it.
  EXPECT_EQ(project.GetFeatureCollection()->count(), 0);
  EXPECT_EQ(dialog.WasCancelled(), 0);
}

// Such a camera cannot be shared between photographs. b.bmp keeps the project's camera, and each
// of the two added photographs gets a copy with a message of its own. The copy's name starts with
// the photograph's number, giving "2:Grid camera" and "3:Grid camera".
TEST_F(ChoosePhotosTest, FilmCameraWithoutFiducialsIsCopiedForEachFurtherPhotograph) {
  camera->SetNoFiducialFilm(1);
  AddToProject("b.bmp");
  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetDirectoryGroup(), {File("a.bmp"), File("d.jpg")});
  dialog.OnAddToProject();
  ui.Clear();
  dialog.OnOk();
  const std::vector<std::string> messages = ui.MessageTexts();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("The project default camera <Grid camera> is a \"film with no fiducials\" camera.", 0),
            0u);
  ChangableCollection* all = project.GetPhotoCollection()->GetPhotographs();
  ASSERT_EQ(all->count(), 3);
  std::vector<std::string> names;
  for (int i = 1; i < 3; ++i) {
    Camera* own = static_cast<Photograph*>(all->idAt(i))->GetCamera();
    ASSERT_NE(own, camera);
    EXPECT_EQ(own->IsNoFiducialFilm(), 1);
    names.push_back(own->GetName().str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"2:Grid camera", "3:Grid camera"}));
  // The copies are renamed, not the original: the project's default camera must keep its name for
  // b.bmp and for later imports.
  EXPECT_EQ(camera->GetName().str(), "Grid camera");
}

TEST_F(ChoosePhotosTest, PhotoCDSizeComesFromTheResolutionDialog) {
  {
    // The file carries the Photo CD signature at offset 2048 and no picture, so the size can come
    // only from the resolution dialog. The block closes the stream, which writes the data out
    // before the file is read.
    std::ofstream pcd(photos.file("scan.pcd"), std::ios::binary);
    pcd << std::string(2048, '\0') << "PCD_IPI" << std::string(64, '\0');
  }
  ChoosePhotos dialog(nullptr, &project, &manager);
  int runs = 0;
  bool accept = true;
  RunHook hook([&](KarvinDialog& d) {
    ++runs;
    auto& r = static_cast<ChooseResolution&>(d);
    // Both handlers return 1, so the hook's result does not tell OK from Cancel. The resolution
    // dialog's own cancelled state makes the difference.
    return accept ? r.OnOk() : r.OnCancel();
  });
  Photograph photo(VString(photos.file("scan.pcd").c_str()));
  EXPECT_EQ(dialog.PreparePhotograph(&photo), 1);
  int w = 0, h = 0;
  photo.GetImageSize(w, h);
  EXPECT_EQ(w, 768);
  EXPECT_EQ(h, 512);
  // The second photograph is asked about again because "for all" was never checked, hence two
  // runs. A cancelled size question makes PreparePhotograph return 0, which tells its caller not
  // to use the photograph.
  accept = false;
  Photograph refused(VString(photos.file("scan.pcd").c_str()));
  EXPECT_EQ(dialog.PreparePhotograph(&refused), 0);
  EXPECT_EQ(runs, 2);
  ASSERT_NE(dialog.GetResolutionDialog(), nullptr);
  EXPECT_EQ(dialog.GetResolutionDialog()->parentWidget(), &dialog);
}

// The file picked in the chooser only names the directory; the pane then lists everything there
// that is not in the project. y.bmp is already in the project, so x.bmp alone remains. The old
// selection is dropped with the old files, which disables the move button again.
TEST_F(ChoosePhotosTest, ChangingDirectoryShowsItsFilesThatAreNotInTheProject) {
  TempDir other;
  for (const char* n : {"x.bmp", "y.bmp"}) ASSERT_TRUE(calib3::test::WriteGridPhoto(other.file(n)));
  auto* inProject = new Photograph(VString(other.file("y.bmp").c_str()));
  project.GetPhotoCollection()->AddPhotograph(inProject);
  ChoosePhotos dialog(nullptr, &project, &manager);
  Select(dialog.GetDirectoryGroup(), {File("a.bmp")});
  ui.ScriptFile(other.file("x.bmp"));
  dialog.OnChangeDirectory();
  const RecordingUserInterface::Call& chooser = ui.calls.back();
  EXPECT_EQ(chooser.kind, RecordingUserInterface::Kind::openFile);
  EXPECT_EQ(chooser.caption, "Find Photo Source Directory and select an image file");
  EXPECT_EQ(dialog.DirectoryNames(), std::vector<std::string>{other.file("x.bmp")});
  EXPECT_EQ(Names(dialog.GetDirectoryGroup()), std::vector<std::string>{other.file("x.bmp")});
  EXPECT_FALSE(dialog.Control<QPushButton>(100)->isEnabled());

  // Cancelled: nothing changes.
  dialog.OnChangeDirectory();
  EXPECT_EQ(dialog.DirectoryNames(), std::vector<std::string>{other.file("x.bmp")});

  // A directory whose files are all in the project.
  auto* also = new Photograph(VString(other.file("x.bmp").c_str()));
  project.GetPhotoCollection()->AddPhotograph(also);
  // The new dialog starts in the directory chosen last. It can come out empty only there, since
  // the fixture's directory still has images outside the project.
  ChoosePhotos again(nullptr, &project, &manager);
  EXPECT_TRUE(again.DirectoryNames().empty());
  EXPECT_TRUE(again.GetDirectoryGroup()->GetThumbnails().empty());
}

// The hook stands in for the modal loop, so Execute returns without a user. OK gives 1 and closing
// gives 0, and closing must also set the cancelled state that the earlier OK had cleared.
TEST_F(ChoosePhotosTest, ExecuteEndsOnOkOrCancelAndDropsFrameworkExceptions) {
  ChoosePhotos dialog(nullptr, &project, &manager);
  {
    RunHook hook([](KarvinDialog& d) { return static_cast<ChoosePhotos&>(d).OnOk(); });
    EXPECT_EQ(dialog.Execute(), 1);
  }
  {
    RunHook hook([](KarvinDialog& d) { return static_cast<ChoosePhotos&>(d).onCloseRequest(); });
    EXPECT_EQ(dialog.Execute(), 0);
    EXPECT_EQ(dialog.WasCancelled(), 1);
  }
  {
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void, which does not fit the hook. Execute has to absorb the exception and report
    // 0, as for a cancel.
    RunHook hook([](KarvinDialog&) -> int { throw FileException(FileException::invalidFile, "x"); });
    EXPECT_EQ(dialog.Execute(), 0);
  }
  RecordingHelpService help;
  dialog.OnHelp();
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "Photograph Import Dialog");
}

}  // namespace

// Walks one dialog through three directories: one without a supported kind, one with a single PNG,
// and the fixture's own. The note has to appear for the first and disappear for the others, so it
// must be updated on each change.
TEST_F(ChoosePhotosTest, ADirectoryWithoutImageFilesOfOurKindsSaysWhichKindsAreListed) {
  TempDir others, pngs;
  for (const char* n : {"shot.heic", "raw.cr2"}) std::ofstream(others.file(n)) << "a photograph of another kind";
  // The PNG has to be a real image, because a file that cannot be read gets no thumbnail and the
  // step compares thumbnails.
  ASSERT_TRUE(QImage(QSize(40, 30), QImage::Format_RGB32).save(QString::fromStdString(pngs.file("grid.png"))));
  ChoosePhotos dialog(nullptr, &project, &manager);
  auto* note = dialog.Control<QLabel>(6);
  // The dialog is never shown, so isVisible() would be false whatever the note's state. isHidden()
  // tells whether the note itself was hidden.
  EXPECT_TRUE(note->isHidden());

  struct Step {
    std::string picked;
    std::vector<std::string> listed;
    bool noted;
  };
  for (const Step& step : {Step{others.file("shot.heic"), {}, true}, Step{pngs.file("grid.png"), {pngs.file("grid.png")}, false},
                           Step{File("a.bmp"), {File("C.JPG"), File("a.bmp"), File("b.bmp"), File("d.jpg")}, false}}) {
    SCOPED_TRACE(step.picked);
    ui.Clear();
    ui.ScriptFile(step.picked);
    QTest::mouseClick(dialog.Control<QPushButton>(102), Qt::LeftButton);  // Change directory...
    ASSERT_EQ(ui.Count(RecordingUserInterface::Kind::openFile), 1);
    // The chooser offers the kinds the pane lists: the thirteen, then the newer ones.
    const UiFileRequest& request = ui.calls.front().file;
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].patterns.rfind("*.tga *.tif *.gif *.pcx *.dcx *.wmf *.pct *.bmp *.jpg *.pcd *.psd *.dib *.iff *.png", 0), 0u)
        << request.filters[0].patterns;
    EXPECT_EQ(Names(dialog.GetDirectoryGroup()), step.listed);
    EXPECT_EQ(!note->isHidden(), step.noted);
    if (step.noted) {
      const std::string text = note->text().toStdString();
      EXPECT_NE(text.find("no image file of the kinds read here"), std::string::npos) << text;
      EXPECT_NE(text.find("*.tga *.tif"), std::string::npos) << text;
      EXPECT_NE(text.find("*.png"), std::string::npos) << text;
    }
  }
}
