/*
 * Drives opening, saving, saving under a new name and the search for missing photographs through a
 * TestProjectView, with files in a temporary directory. A recording user interface stands in for
 * dialogs: a test scripts answers before a call, then checks the recorded questions, the state of
 * the project and the files on disk. One test goes through Qt's real file chooser, and one feeds
 * in a project file altered byte by byte. Answers have to be scripted before the call that asks,
 * because the calls do not return until they have been answered.
 */
#include "Tarquil/shell/ProjectView.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/StateUIManager.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/QtUserInterface.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestProjectView.h"

namespace {

// Puts the process's current directory back.
struct KeepCurrentDirectory {
  ~KeepCurrentDirectory() { QDir::setCurrent(saved); }
  // Read at construction, so the object has to exist before the directory is changed.
  QString saved = QDir::currentPath();
};

// The temporary stream closes at the end of the statement, so the file is complete on return. Its
// single byte is enough where only a file's existence counts, and it is no valid project.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records messages and questions, but saves through the program's own file chooser.
class RealSaveChooser : public RecordingUserInterface {
 public:
  std::optional<std::string> ChooseSaveFile(const UiFileRequest& request, QWidget* owner) override {
    // Called for its record only; the scripted answer is dropped and the real chooser's is
    // returned.
    RecordingUserInterface::ChooseSaveFile(request, owner);
    return QtUserInterface().ChooseSaveFile(request, owner);
  }
};

// The order of the members matters. The current directory is saved by cwd before the constructor
// body changes it, and put back after the other members are gone. The view is destroyed first,
// while the interface and the directory still exist.
class ProjectFilesTest : public ::testing::Test {
 protected:
  // The consistency check writes its log into the current directory.
  ProjectFilesTest() { QDir::setCurrent(QString::fromStdString(dir.path())); }
  ~ProjectFilesTest() override { view.CloseProject(); }

  KeepCurrentDirectory cwd;
  RecordingUserInterface ui;
  TempDir dir;
  TestProjectView view;
};

TEST_F(ProjectFilesTest, TheOpenDialogShowsTheDescriptionOfTheProjectUnderSelection) {
  ASSERT_EQ(view.NewProject(), 1);
  view.GetProject()->SetDescription(VString("Nikon F3 / 28 mm"));
  ui.ScriptAnswer(UiAnswer::no);  // the empty project's check: save as it is
  ASSERT_EQ(view.SaveProject(dir.file("grid.qrj").c_str(), 1), 1);
  Touch(dir.file("junk.qrj"));
  // Drops what saving recorded, so the count below covers the open dialog alone.
  ui.Clear();

  view.OpenExistingProject();  // cancelled
  ASSERT_EQ(ui.Count(RecordingUserInterface::Kind::openFile), 1);
  const UiFileRequest& request = ui.calls.back().file;
  EXPECT_EQ(request.caption, LoadText(308));
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].patterns, "*.qrj");
  ASSERT_TRUE(request.describe);

  // A bare widget plays the dialog: describe gets no pointer to the field, so the object name is
  // what leads it there.
  QWidget dialog;
  auto* field = new QLineEdit(&dialog);
  field->setObjectName("id1154");
  struct Case {
    const char* file;
    const char* shown;
  } cases[] = {{"grid.qrj", "Nikon F3 / 28 mm"}, {"junk.qrj", ""}, {"none.qrj", ""}};
  for (const Case& c : cases) {
    // Emptied for each file, so the description of grid.qrj cannot linger and be taken for the
    // answer for junk.qrj.
    field->clear();
    request.describe(dir.file(c.file), &dialog);
    EXPECT_EQ(field->text().toStdString(), c.shown) << c.file;
  }
  // A file that is unreadable or absent is passed over without a message, since the user is merely
  // moving through the list.
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_EQ(view.GetProject()->GetDescription().str(), "Nikon F3 / 28 mm");  // still open
}

// Both photographs are missing but just one file is scripted. A.TIF is asked for; B.TIF has to be
// found in the directory picked for A.TIF, without a second question.
TEST_F(ProjectFilesTest, AMissingPhotographIsAskedForAmongImageFilesAndItsDirectoryServesTheNext) {
  // The project file lies elsewhere than its photographs.
  TempDir projectDir;
  ASSERT_EQ(view.NewProject(), 1);
  PhotoCollection* photos = view.GetProject()->GetPhotoCollection();
  photos->AddPhotograph(new Photograph(VString("/gone/A.TIF")));
  photos->AddPhotograph(new Photograph(VString("/gone/B.TIF")));
  ui.ScriptAnswer(UiAnswer::no);
  ui.ScriptAnswer(UiAnswer::no);
  ASSERT_EQ(view.SaveProject(projectDir.file("p.qrj").c_str(), 1), 1);
  view.CloseProject();
  view.OpenProject(projectDir.file("p.qrj").c_str(), 1);
  ASSERT_NE(view.GetProject(), nullptr);
  // Fetched again because the earlier pointer belonged to the project that was closed.
  photos = view.GetProject()->GetPhotoCollection();
  ui.Clear();
  Touch(dir.file("A.TIF"));
  Touch(dir.file("B.TIF"));
  ui.ScriptFile(dir.file("A.TIF"));

  EXPECT_EQ(view.FindMissingImages(), 1);
  ASSERT_EQ(ui.Count(RecordingUserInterface::Kind::openFile), 1);
  const UiFileRequest& request = ui.calls.back().file;
  // The caption carries the bare file name, without the lost directory /gone.
  EXPECT_EQ(request.caption, FormatTextId(616, "A.TIF"));
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].description, "Image Files");
  EXPECT_NE(request.filters[0].patterns.find("*.tif"), std::string::npos);
  EXPECT_EQ(request.filters[0].patterns.find("*.*"), std::string::npos);
  ChangableCollection* list = photos->GetPhotographs();
  ASSERT_EQ(list->count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* photo = dynamic_cast<Photograph*>(list->idAt(i));
    // Canonical paths are compared, so a symbolic link on the way to the temporary directory makes
    // no difference.
    EXPECT_EQ(QDir(QString::fromStdString(photo->GetFileName().str())).canonicalPath(),
              QDir(QString::fromStdString(dir.file(i ? "B.TIF" : "A.TIF"))).canonicalPath());
  }
}

// The search answers 0 while a photograph is still missing: the user gave up on it, or
// picked a directory that does not hold it.
TEST_F(ProjectFilesTest, AMissingPhotographGivenUpOnIsReported) {
  ASSERT_EQ(view.NewProject(), 1);
  view.GetProject()->GetPhotoCollection()->AddPhotograph(new Photograph(VString("/gone/A.TIF")));
  auto* photo = dynamic_cast<Photograph*>(view.GetProject()->GetPhotoCollection()->GetPhotographs()->idAt(0));
  ui.Clear();
  EXPECT_EQ(view.FindMissingImages(), 0);  // the chooser cancelled
  EXPECT_EQ(ui.Count(RecordingUserInterface::Kind::openFile), 1);
  EXPECT_EQ(photo->GetFileName().str(), "/gone/A.TIF");
  // The chosen file exists but has another name, and its directory holds no A.TIF yet. The search
  // fails and the stored name stays as it was.
  Touch(dir.file("other.tif"));
  ui.ScriptFile(dir.file("other.tif"));
  EXPECT_EQ(view.FindMissingImages(), 0);
  EXPECT_EQ(photo->GetFileName().str(), "/gone/A.TIF");
  Touch(dir.file("A.TIF"));
  ui.ScriptFile(dir.file("A.TIF"));
  EXPECT_EQ(view.FindMissingImages(), 1);
  EXPECT_TRUE(classlib::FileExists(photo->GetFileName().str()));
}

// The name typed is "grid", yet the question must concern grid.qrj, the file that would really be
// overwritten.
TEST_F(ProjectFilesTest, SaveAsANameWithoutExtensionAsksBeforeReplacingTheProjectFile) {
  const std::string grid = dir.file("grid.qrj");
  std::ofstream(grid) << "another project";
  ASSERT_EQ(view.NewProject(), 1);
  struct Case {
    UiAnswer replace;
    int saved;
  };
  // Cancel comes first because it must leave the old contents in place; Yes then overwrites them.
  for (const Case& c : {Case{UiAnswer::cancel, 0}, Case{UiAnswer::yes, 1}}) {
    // The chooser is not handed to the view, yet it receives the view's questions: constructing it
    // makes it the interface in use for this round.
    RealSaveChooser chooser;
    chooser.ScriptAnswer(c.replace);
    chooser.ScriptAnswer(UiAnswer::no);  // the empty project's check: save as it is
    // Type "grid" in the chooser and press Enter (once more when a completion list took it).
    QTimer::singleShot(0, [] {
      // The timer is queued before the save starts and fires inside the modal chooser's own event
      // loop. By then the chooser is the active modal widget.
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The object name of the name field in Qt's own, non-native file dialog.
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      QTest::keyClicks(name, "grid");
      for (int i = 0; i < 2 && dialog->isVisible(); ++i) QTest::keyClick(name, Qt::Key_Return);
      // A chooser left open would block the save call, and with it the test, for good.
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(view.SaveCurrentProjectAs(), c.saved);
    ASSERT_GE(chooser.calls.size(), 2u);
    EXPECT_EQ(chooser.calls[0].kind, RecordingUserInterface::Kind::saveFile);
    EXPECT_EQ(chooser.calls[1].kind, RecordingUserInterface::Kind::yesNoCancel);
    EXPECT_EQ(chooser.calls[1].text, LoadText(360));
    // Compares two truths: after Cancel (saved 0) the old text must still be there, after Yes
    // (saved 1) it must be gone.
    EXPECT_EQ(Contents(grid) == "another project", c.saved == 0);
  }
  ASSERT_NE(view.GetDisplayName(), nullptr);
  EXPECT_EQ(QFileInfo(view.GetDisplayName()->c_str()).canonicalFilePath(), QFileInfo(grid.c_str()).canonicalFilePath());
  // The extension was added before writing, so no second file called plain "grid" appears.
  EXPECT_FALSE(classlib::FileExists(dir.file("grid")));
}
TEST_F(ProjectFilesTest, AProjectThatFailsToReadLeavesNothingForTheNextOnesRepair) {
  // A project whose photograph and station the camera record lists first; its units
  // record has a version from the future, so the read ends in a version error after
  // they were made.
  std::vector<std::uint8_t> bytes;
  {
    Project p;
    auto* camera = new Camera;
    p.SetCamera(camera);
    auto* photo = new Photograph(VString("a.jpg"));
    photo->SetCamera(camera, 0);
    p.GetPhotoCollection()->AddPhotograph(photo);
    CameraStation* station = p.GetCameraLayout()->CreateCameraStation(camera);
    // Photograph and station are linked in both directions, so the archive holds references each
    // way.
    station->SetPhotograph(photo);
    photo->SetCameraStation(station, 0);
    VArchiver out(VString(), 1);
    ASSERT_TRUE(out.putObject(&p, 0));
    bytes = out.buffer();
  }
  // The marker is 5 letters, CR, LF and "o", 8 bytes in all. The version is the double right
  // behind it, so bytes 8 to 15 from the match are overwritten.
  const std::string units = "Units\r\no";
  auto at = std::search(bytes.begin(), bytes.end(), units.begin(), units.end());
  ASSERT_NE(at, bytes.end());
  const double future = 9.0;
  // Copied bytewise because the position in the buffer need not be aligned for a double.
  std::memcpy(&*(at + units.size()), &future, 8);
  const std::string damaged = dir.file("damaged.qrj");
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));

  // These lists span all projects, so counts before and after are compared instead of expecting
  // zero. Each call returns a list that the caller owns.
  std::unique_ptr<VOrdCollect> before(CameraStation::GetAllStations());
  std::unique_ptr<VOrdCollect> camerasBefore(Camera::GetAllCameras());
  EXPECT_THROW(view.OpenProject(damaged.c_str(), 1), VersionException);
  EXPECT_EQ(view.GetProject(), nullptr);
  std::unique_ptr<VOrdCollect> after(CameraStation::GetAllStations());
  std::unique_ptr<VOrdCollect> camerasAfter(Camera::GetAllCameras());
  EXPECT_EQ(after->count(), before->count());
  EXPECT_EQ(camerasAfter->count(), camerasBefore->count());

  // A sound project saved and opened again, its check and repair answered Yes.
  ASSERT_EQ(view.NewProject(), 1);
  ui.ScriptAnswer(UiAnswer::no);
  ASSERT_EQ(view.SaveProject(dir.file("good.qrj").c_str(), 1), 1);
  view.CloseProject();
  // Answers each question for which nothing was scripted, here those of the check and repair on
  // opening.
  ui.defaultAnswer = UiAnswer::yes;
  view.OpenProject(dir.file("good.qrj").c_str(), 1);
  ASSERT_NE(view.GetProject(), nullptr);
  // A station left over from the failed read could be picked up by the repair and would show here.
  EXPECT_EQ(view.GetProject()->GetCameraLayout()->GetStations()->count(), 0);
  EXPECT_EQ(view.SaveProject(dir.file("good.qrj").c_str(), 1), 1);
}

}  // namespace
