/*
 * Tests camera files on real files in a temporary directory. Cameras are written and read back,
 * then broken or foreign files are fed in to check the exact error and the message shown.
 * RecordingUserInterface stands in for the user: it answers the file dialogs from a script and
 * records the calls, so a test can also prove that nothing was shown. The last test checks that a
 * file naming a window class creates no widget.
 */
#include "Calib/app/CameraFile.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ClassLibErrorRecorder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace calib3;

// The name and focal length are what the tests later use to tell which camera a file holds.
std::unique_ptr<Camera> NamedCamera(const char* name, double focal) {
  auto camera = std::make_unique<Camera>();
  camera->SetName(VString(name));
  camera->SetFocalLength(RandomVariable(focal), 1);
  return camera;
}

double Focal(const Camera& camera) {
  RandomVariable f;
  camera.GetFocalLength(f, 1);
  return f.Value();
}

// Binary mode keeps line ends as given. The stream is a temporary that closes at the end of the
// statement, so the file is complete when the next line reads it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CameraFile, WrittenWithoutFiducialMarksAndReadBack) {
  TempDir dir;
  Camera camera;
  camera.SetName(VString("Film body"));
  camera.SetHasFiducials(1);
  auto* fiducial = new Fiducial;
  fiducial->SetPosition(Point2DDouble(-17, 11));
  camera.AddFiducial(fiducial);
  // Declared after the camera it is attached to, so it is destroyed before it.
  Photograph photo;
  photo.SetCamera(&camera, 0);
  // Without a mark on the fiducial, the check at the end for missing marks would pass even if
  // nothing were stripped.
  FiducialPoint* mark = photo.AddFiducialMark(Point2DDouble(5, 6), fiducial);

  const std::string path = dir.file("film.cam");
  ASSERT_EQ(WriteCameraFile(camera, path), 1);
  // The current camera keeps its marks.
  ASSERT_TRUE(fiducial->GetMarks());
  EXPECT_TRUE(fiducial->GetMarks()->containsSame(mark));

  CameraFileError error;
  std::unique_ptr<Camera> read(ReadCameraFile(path, error));
  ASSERT_TRUE(read);
  EXPECT_EQ(error, CameraFileError::none);
  EXPECT_STREQ(read->GetName().gets(), "Film body");
  ASSERT_TRUE(read->GetFiducials());
  ASSERT_EQ(read->GetFiducials()->count(), 1);
  auto* back = static_cast<Fiducial*>(read->GetFiducials()->idAt(0));
  EXPECT_EQ(back->GetPosition().x(), -17);
  // A null list and an empty one both count as having no marks.
  EXPECT_TRUE(!back->GetMarks() || back->GetMarks()->count() == 0);
}

TEST(CameraFile, SavingReplacesTheOldFileOnlyWhenWritten) {
  TempDir dir;
  RecordingUserInterface ui;
  const std::string path = dir.file("lens.cam");
  ASSERT_EQ(SaveCameraFile(*NamedCamera("old", 28), path), 1);
  const std::string before = ReadBytes(path);
  ASSERT_EQ(SaveCameraFile(*NamedCamera("new", 35), path), 1);
  // The two cameras differ in name and focal length, so equal bytes would mean the second save
  // never reached the file.
  EXPECT_NE(ReadBytes(path), before);
  CameraFileError error;
  std::unique_ptr<Camera> read(ReadCameraFile(path, error));
  ASSERT_TRUE(read);
  EXPECT_EQ(Focal(*read), 35);
  EXPECT_TRUE(ui.calls.empty());
  // No temporary file is left beside it.
  int files = 0;
  // The bool adds 1 for each regular file, so a temporary file left behind would make the sum 2.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);

  // A file that cannot be made: message 405, nothing written.
  EXPECT_EQ(SaveCameraFile(*NamedCamera("x", 1), dir.file("missing/dir.cam")), 0);
  // Comparing the whole list also proves that the failure was reported once, not twice.
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{LoadText(405)});
  EXPECT_FALSE(classlib::FileExists(dir.file("missing/dir.cam")));
}

TEST(CameraFile, UnreadableFilesAreRefusedWithTheirReason) {
  TempDir dir;
  ClassLibErrorRecorder archiveErrors;
  ASSERT_EQ(WriteCameraFile(*NamedCamera("good", 50), dir.file("good.cam")), 1);
  const std::string good = ReadBytes(dir.file("good.cam"));
  // Half of a good archive starts correctly and then breaks off, so the read fails partway and not
  // at the first bytes.
  WriteBytes(dir.file("cut.cam"), good.substr(0, good.size() / 2));
  WriteBytes(dir.file("junk.cam"), "not an archive at all\n");
  WriteBytes(dir.file("empty.cam"), "");
  {
    // A sound archive whose top object is a Project: it must give notCamera, while the broken
    // files above give damaged.
    Project project;
    VArchiver a(VString(dir.file("project.cam").c_str()), 1);
    ASSERT_TRUE(a.open(VArchiver::kCreate));
    a.putObject(&project, 0);
    a.close();
    ASSERT_TRUE(a.ok());
  }
  struct Case {
    const char* name;
    CameraFileError error;
  } cases[] = {
      {"none.cam", CameraFileError::cannotOpen},
      {"cut.cam", CameraFileError::damaged},
      {"junk.cam", CameraFileError::damaged},
      {"empty.cam", CameraFileError::damaged},
      {"project.cam", CameraFileError::notCamera},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the messages of earlier files do not count.
    RecordingUserInterface ui;
    CameraFileError error = CameraFileError::none;
    std::string detail;
    EXPECT_EQ(ReadCameraFile(dir.file(c.name), error, &detail), nullptr);
    EXPECT_EQ(error, c.error);
    const std::string message = FormatTextId(404, c.name, "CAM");
    EXPECT_EQ(detail, message);
    // Checked before OpenCameraFile runs, since ReadCameraFile must hand back its text without
    // showing it; the same text is then expected as the one message.
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(OpenCameraFile(dir.file(c.name)), nullptr);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{message});
  }
}

TEST(CameraFile, PreviewShowsTheNameInTheDescriptionField) {
  TempDir dir;
  ClassLibErrorRecorder archiveErrors;
  RecordingUserInterface ui;
  ASSERT_EQ(WriteCameraFile(*NamedCamera("Nikon F3 / 28 mm", 28), dir.file("a.cam")), 1);
  WriteBytes(dir.file("junk.cam"), "junk");
  EXPECT_EQ(PreviewCameraFile(dir.file("a.cam")), "Nikon F3 / 28 mm");
  EXPECT_EQ(PreviewCameraFile(dir.file("junk.cam")), "");
  EXPECT_EQ(PreviewCameraFile(dir.file("none.cam")), "");

  QWidget dialog;
  auto* field = new QLineEdit(&dialog);
  // DescribeCameraFile finds the field by this object name, "id" followed by 1154.
  field->setObjectName("id1154");
  DescribeCameraFile(dir.file("a.cam"), &dialog);
  EXPECT_EQ(field->text(), "Nikon F3 / 28 mm");
  // Runs while the field still holds the camera's name, which proves that an unreadable file
  // clears it.
  DescribeCameraFile(dir.file("junk.cam"), &dialog);
  EXPECT_EQ(field->text(), "");
  DescribeCameraFile(dir.file("a.cam"), nullptr);
  EXPECT_TRUE(ui.calls.empty());
}

TEST(CameraFile, ChoosersAskForCameraFiles) {
  RecordingUserInterface ui;
  ui.ScriptFile(std::string("/cams/a.cam"));
  EXPECT_EQ(ChooseCameraFile(nullptr), std::optional<std::string>("/cams/a.cam"));
  ui.ScriptFile(std::string("/cams/new"));
  EXPECT_EQ(ChooseCameraSaveFile(nullptr, "Camera Calibrator"), std::optional<std::string>("/cams/new.cam"));
  // No scripted answer is left for this call, so it acts as a cancelled dialog. It is still
  // recorded, hence three calls below.
  EXPECT_EQ(ChooseCameraSaveFile(nullptr, "Camera Calibrator"), std::nullopt);
  ASSERT_EQ(ui.calls.size(), 3u);
  EXPECT_EQ(ui.calls[0].kind, RecordingUserInterface::Kind::openFile);
  EXPECT_EQ(ui.calls[0].caption, LoadText(410));
  ASSERT_FALSE(ui.calls[0].file.filters.empty());
  EXPECT_EQ(ui.calls[0].file.filters[0].patterns, "*.cam");
  EXPECT_EQ(ui.calls[1].kind, RecordingUserInterface::Kind::saveFile);
  EXPECT_EQ(ui.calls[1].caption, LoadText(514));
  EXPECT_EQ(ui.calls[1].file.initialName, "*.cam");
}

}  // namespace

TEST(CameraFile, AFileNamingAWindowClassMakesNoWindow) {
  // Windows, views and dialogs are registered classes too, but no file may make them.
  TempDir dir;
  ClassLibErrorRecorder errors;
  // allWidgets() lists hidden widgets too, so a window that was made but never shown would still
  // change the count.
  const int windowsBefore = static_cast<int>(QApplication::allWidgets().size());
  for (const char* cls : {"KarvinDialog", "ChoosePhotos", "ImageView", "PhotoView", "MarkPhotoView", "StatusBar",
                          "UIManager", "ThumbGroup", "PointManager", "DisplayList", "ChooseResolution"}) {
    // The class must be known by name; otherwise the refusal could come from a failed lookup and
    // would prove nothing about isArchivable().
    ASSERT_NE(findClass(cls), nullptr) << cls;
    EXPECT_FALSE(findClass(cls)->isArchivable()) << cls;
    const std::string path = dir.file(std::string(cls) + ".cam");
    WriteBytes(path, std::string("Bc") + cls + "\r\no");
    CameraFileError error = CameraFileError::none;
    std::unique_ptr<Camera> camera(ReadCameraFile(path, error, nullptr));
    EXPECT_EQ(camera, nullptr) << cls;
    // The result is damaged, not notCamera: the class is refused as not archivable, which ReadTop
    // does not see as kWrongClass.
    EXPECT_EQ(error, CameraFileError::damaged) << cls;
    ASSERT_FALSE(errors.texts.empty());
    // The recorder gathers texts over the whole loop, so the last one belongs to this class.
    EXPECT_EQ(errors.texts.back(), std::string("Class ") + cls + " is not archivable");
  }
  EXPECT_EQ(static_cast<int>(QApplication::allWidgets().size()), windowsBefore);
}
