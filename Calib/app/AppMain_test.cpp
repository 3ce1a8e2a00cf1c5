/*
 * Runs the whole program in-process through AppMain, with a short function in place of the Qt
 * event loop. The fixture gives each test its own configuration and data folders, and helpers
 * write real camera and project files into them. Run starts the program and samples its global
 * state from inside the loop, because the teardown has undone that state by the time AppMain
 * returns. Message boxes land in a recording user interface, whose texts the tests compare word
 * for word.
 */
#include "Calib/app/AppMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Calib/app/CalibView.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "Tarquil/shell/UncaughtException.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/QtUserInterface.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedShapeReader.h"
#include "tests/support/TempDir.h"

namespace {

// The program's own settings file, in a configuration directory of the test's.
class AppMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied into a string at once, since the pointer from getenv may not survive
    // the setenv that follows.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig = old;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::ofstream(data.file("calib3")).put('x');
    std::string dir = config.file("calib3");
    std::filesystem::create_directories(dir);
    // The path entry names the data folder, where the file calib3 has just been put. The test of a
    // failed configuration check overwrites this entry with a folder that does not exist.
    std::ofstream(dir + "/calib3.ini") << "[General]\npath=" << data.path() << "\n";
    // AppMain can change the current folder of the whole process, so it is saved here and put back
    // after each test.
    previousDir = std::filesystem::current_path();
  }
  void TearDown() override {
    if (previousConfig) {
      setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
    } else {
      // A variable that was absent before is removed again, which is not the same as leaving it
      // set to an empty string.
      unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::current_path(previousDir);
  }

  std::string WriteCamera(const std::string& name) {
    Camera camera;
    camera.SetName(VString("lens28"));
    std::string path = data.file(name);
    VArchiver archive(VString(path.c_str()), 1);
    EXPECT_TRUE(archive.open(VArchiver::kCreate));
    archive.putObject(&camera, 0);
    // Closed before the path is handed out, so that the program reads a finished file.
    archive.close();
    return path;
  }

  // A calibration project on a camera "lens28", without photographs.
  std::string WriteProject(const std::string& name) {
    auto* camera = new Camera;
    camera->SetName(VString("lens28"));
    std::unique_ptr<Project> project(calib3::NewCalibrationProject(camera));
    std::string path = data.file(name);
    VArchiver archive(VString(path.c_str()), 1);
    EXPECT_TRUE(archive.open(VArchiver::kCreate));
    archive.putObject(project.get(), 0);
    archive.close();
    return path;
  }

  // Runs the program with one argument (none when empty); what the loop saw.
  struct Seen {
    std::string camera;  // the current camera's name, "-" for none
    bool project = false;
    bool owner = false, settings = false, monitor = false, shown = false;
    bool icon = false;  // every window's icon is the main window's
  };
  Seen Run(const std::string& argument, const AppEventLoop& more = {}) {
    Seen seen;
    std::vector<std::string> args = {"calib3", argument};
    // AppMain takes writable char pointers, so argv points into the strings of args, which must
    // outlive the call. The closing null follows the usual layout of main's arguments. With an
    // empty argument the second string is still there, but argc is 1 and the program does not look
    // at it.
    std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
    int argc = argument.empty() ? 1 : 2;
    // The return value is 1 for a normal end and after a reported exception alike, so it is
    // checked for each run here and not in the tests.
    EXPECT_EQ(AppMain(argc, argv.data(),
                      [&](CalibView* view) {
                        seen.camera = view->GetCamera() ? view->GetCamera()->GetName().str() : "-";
                        seen.project = view->GetProject() != nullptr;
                        // Equal cache keys mean that both icons share the same data, so this
                        // checks for the same icon without comparing pixels. The null test comes
                        // first because two empty icons could otherwise pass as equal.
                        seen.icon = !view->windowIcon().isNull() &&
                                    QApplication::windowIcon().cacheKey() == view->windowIcon().cacheKey();
                        seen.owner = messageOwner == view;
                        seen.settings = preferences && preferences->GetPath() == config.file("calib3/calib3.ini");
                        seen.monitor = ProgressMonitor::Current() && ProgressMonitor::Current()->GetAppView() == view;
                        seen.shown = view->isVisible() && view->isMaximized();
                        // The test's own step runs after the sampling, so what it opens or changes
                        // does not show in the returned Seen.
                        return more ? more(view) : 0;
                      }),
              1);
    return seen;
  }

  TempDir config, data;
  std::optional<std::string> previousConfig;
  std::filesystem::path previousDir;
  RecordingUserInterface recording;
};

TEST_F(AppMainTest, MakesSettingsViewAndMonitorShowsTheWindowAndTearsThemDown) {
  // The global may already hold a value from outside the program; the test asks for that same
  // value back, not for null.
  Preferences* before = preferences;
  Seen seen = Run("");
  EXPECT_EQ(seen.camera, "-");
  EXPECT_TRUE(seen.owner);
  EXPECT_TRUE(seen.settings);
  EXPECT_TRUE(seen.monitor);
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.icon);
  EXPECT_EQ(preferences, before);
  EXPECT_EQ(messageOwner, nullptr);
  EXPECT_EQ(ProgressMonitor::Current(), nullptr);
  EXPECT_EQ(recording.calls.size(), 0u);
}

TEST_F(AppMainTest, StartUpInstallsTheShapeReaders) {
  // Both types begin with a null reader for the length of this test, so the shapes below can load
  // only if start-up installs the readers itself.
  ScopedShapeReader noPlg("PLG", nullptr);
  ScopedShapeReader noDxf("DXF", nullptr);
  const std::string plg = data.file("house.plg");
  // The header line announces three vertices and one polygon. The last line gives the polygon
  // three corners, vertices 0, 1 and 2, hence the one face expected below.
  std::ofstream(plg) << "house 3 1\n0 0 0\n1 0 0\n0 0 1\n0x11b9 3 0 1 2\n";
  const std::string dxf = data.file("mark.dxf");
  // The smallest useful drawing: one POINT entity at (1, 2, 3), given by group codes 10, 20 and
  // 30.
  std::ofstream(dxf) << "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n";
  // The counts begin at -1 so that a loop that did not run (-1) can be told from a shape that did
  // not load (0).
  int polygons = -1, points = -1;
  Run("", [&](CalibView*) {
    // The objects are made inside the loop, while the readers installed by start-up are in force.
    WorldObject house{VString(plg.c_str())};
    WorldObject mark{VString(dxf.c_str())};
    polygons = house.HasShape() ? house.GetShape()->GetFaceCount() : 0;
    points = mark.HasShape() ? mark.GetShape()->GetPointCount() : 0;
    return 0;
  });
  EXPECT_EQ(polygons, 1);
  EXPECT_EQ(points, 1);
  EXPECT_TRUE(recording.calls.empty());
}

TEST_F(AppMainTest, OpensACameraFileNamedFirstWhateverTheCaseOfItsExtension) {
  struct Case {
    std::string argument;
    std::string camera;
  };
  const std::vector<Case> cases = {
      {WriteCamera("lens.cam"), "lens28"},
      {WriteCamera("LENS2.CAM"), "lens28"},
      {WriteCamera("lens.txt"), "-"},  // not a camera file by its name
      {data.file("missing.cam"), "-"},
  };
  // Each case is a complete start and end of the program, so this also shows that AppMain can run
  // repeatedly in one process.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.argument).camera, c.camera) << c.argument;
  }
  // The two that could not be opened are named.
  const std::string cannot = "\nThe file may be missing or the file name is incorrect.\nIf it does exist, it does not have a valid format for a ";
  // The type named in the message follows the extension. A .cam name that cannot be opened is
  // called a CAM file, and any other name, such as lens.txt, falls back to QRJ. The two messages
  // come in the order of the cases, and the two good files add none.
  EXPECT_EQ(recording.MessageTexts(), (std::vector<std::string>{"Cannot open lens.txt." + cannot + "QRJ file.",
                                                                 "Cannot open missing.cam." + cannot + "CAM file."}));
}

// As a double click on a project file starts it: the project is open, on its camera.
TEST_F(AppMainTest, OpensAProjectFileNamedFirst) {
  struct Case {
    std::string argument;
    bool project;
    std::string camera;
  };
  // grid.txt holds a valid project, so its refusal shows that the name decides and not the
  // content; missing.qrj has the right name but does not exist.
  const std::vector<Case> cases = {
      {WriteProject("grid.qrj"), true, "lens28"},
      {WriteProject("GRID2.QRJ"), true, "lens28"},
      {WriteProject("grid.txt"), false, "-"},
      {data.file("missing.qrj"), false, "-"},
  };
  for (const Case& c : cases) {
    const Seen seen = Run(c.argument);
    // The project flag and the camera name are checked together, since opening a project must also
    // make its camera the current one.
    EXPECT_EQ(seen.project, c.project) << c.argument;
    EXPECT_EQ(seen.camera, c.camera) << c.argument;
  }
  const std::string cannot = "\nThe file may be missing or the file name is incorrect.\nIf it does exist, it does not have a valid format for a QRJ file.";
  EXPECT_EQ(recording.MessageTexts(),
            (std::vector<std::string>{"Cannot open grid.txt." + cannot, "Cannot open missing.qrj." + cannot}));
}

// A project opened after a camera file: the title names the project's camera, not "Untitled".
TEST_F(AppMainTest, AProjectOpenedAfterACameraNamesItsCameraInTheTitle) {
  const std::string project = WriteProject("grid.qrj");
  std::string title;
  // The camera named as argument is already open when the loop begins, so opening the project here
  // replaces a camera that is in use.
  Run(WriteCamera("lens.cam"), [&](CalibView* view) {
    view->openCalibrationProjectFile(project.c_str());
    // The title is copied out while the view exists; AppMain destroys the view before it returns.
    title = view->windowTitle().toStdString();
    return 0;
  });
  EXPECT_NE(title.find(": lens28-grid.qrj"), std::string::npos) << title;
}

// "calib3 work/grid1.qrj" from a terminal: the path is the terminal's, whatever folder
// the dialogs start in.
TEST_F(AppMainTest, ARelativePathNamedAtStartUpIsTakenFromTheFolderItWasStartedIn) {
  TempDir start;
  std::filesystem::create_directory(start.file("work"));
  // The copy gets a name and a folder of its own, so it can be reached only through the relative
  // path and not by chance through the data folder.
  std::filesystem::copy_file(WriteProject("grid.qrj"), start.file("work/grid1.qrj"));
  // Must come before Run, because AppMain records its start folder as its first step.
  std::filesystem::current_path(start.path());
  const Seen seen = Run("work/grid1.qrj");
  // Leaves the temporary folder before it is removed: the local TempDir is destroyed at the end of
  // this body, earlier than TearDown runs.
  std::filesystem::current_path(previousDir);
  EXPECT_TRUE(seen.project);
  EXPECT_EQ(seen.camera, "lens28");
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{});
}

TEST_F(AppMainTest, AnEscapedExceptionIsReportedOnceByItsKindAndTheProgramEnds) {
  struct Case {
    std::exception_ptr exception;
    bool kept;  // kept from an event handler rather than thrown by the loop
    std::string text;
  };
  // The cases mix both routes with different kinds of exception. The last is a plain
  // std::runtime_error, which none of the named handlers matches, so it is reported as of unknown
  // type.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(MathException(MathException::kZeroDivide)), false,
       "Uncaught Divide by zero exception in main program."},
      {std::make_exception_ptr(MathException(MathException::kOverflow)), true,
       "Uncaught Overflow exception in main program."},
      {std::make_exception_ptr(UserTerminatedException()), false, "Uncaught UserTerminated exception in main program."},
      {std::make_exception_ptr(std::bad_alloc()), true, "Uncaught CMemory exception in main program."},
      {std::make_exception_ptr(NotSupportedException()), false, "Uncaught CNotSupported exception in main program."},
      {std::make_exception_ptr(std::runtime_error("stray")), true, "Uncaught -type unknown- exception in main program."},
  };
  for (const Case& c : cases) {
    // The recorder lives for the whole test, so it is emptied to make the count of one apply to
    // this case alone.
    recording.Clear();
    Run("", [&](CalibView*) {
      // A kept exception lets the loop return normally, and AppMain finds it afterwards. The other
      // cases throw straight through the loop, and both must give the same single warning.
      if (c.kept) {
        KeepUncaughtException(c.exception);
        return 0;
      }
      std::rethrow_exception(c.exception);
    });
    // An assertion that stops the test, because the lines below index the first call and would
    // read past the end of an empty list.
    ASSERT_EQ(recording.calls.size(), 1u) << c.text;
    EXPECT_EQ(recording.calls[0].text, c.text);
    EXPECT_EQ(recording.calls[0].caption, "Warning");
    EXPECT_FALSE(recording.calls[0].hasOwner);
    EXPECT_EQ(messageOwner, nullptr);
  }
}

TEST_F(AppMainTest, AFailedConfigurationCheckEndsTheProgramWithoutShowingIt) {
  // Replaces the settings file from SetUp with one whose path leads to a folder that does not
  // exist, which makes the configuration check fail.
  std::ofstream(config.file("calib3/calib3.ini")) << "[General]\npath=" << data.file("nowhere") << "\n";
  bool looped = false;
  std::vector<std::string> args = {"calib3"};
  std::vector<char*> argv = {args[0].data(), nullptr};
  // The loop only sets a flag; it must stay false, since AppMain skips both the window and the
  // loop once the view has been closed.
  AppMain(1, argv.data(), [&](CalibView*) {
    looped = true;
    return 0;
  });
  EXPECT_FALSE(looped);
  ASSERT_EQ(recording.MessageTexts().size(), 1u);
  // Only part of the text is compared, while the count above ensures that nothing else was
  // reported, such as an escaped exception.
  EXPECT_NE(recording.MessageTexts()[0].find("Configuration file calib3.ini is missing"), std::string::npos);
}

TEST_F(AppMainTest, ACameraFileOfAnotherVersionNamedAtStartUpNamesItsVersion) {
  const std::string path = data.file("future.cam");
  // The eight raw bytes of this number follow the record's header, so the reader finds version
  // 9.00 where it expects 1.80.
  const double version = 9.0;
  std::ofstream(path, std::ios::binary) << "Bc" "Camera\r\n" "o"
                                        << std::string(reinterpret_cast<const char*>(&version), 8);
  EXPECT_EQ(Run(path).camera, "-");
  // The single message also shows that the version error is not followed by the general warning
  // that a file cannot be opened.
  EXPECT_EQ(recording.MessageTexts(),
            std::vector<std::string>{"Incorrect file version.\nVersion 9.00 for Camera does not match current version 1.80."});
}

TEST_F(AppMainTest, ClassLibraryReportsAreErrorBoxesWhileTheProgramRuns) {
  // A camera file named at start-up whose top record is of a class no one knows.
  const std::string path = data.file("stranger.cam");
  std::ofstream(path, std::ios::binary) << "Bc" << "NoSuchCamera\r\n" << "o";
  Run(path);
  std::vector<std::string> errorTexts;
  // Other boxes may appear during the run, so only those with the class library's caption are
  // collected and counted.
  for (const auto& call : recording.calls) {
    if (call.caption == "ERROR!") {
      errorTexts.push_back(call.text);
      EXPECT_EQ(call.icon, UiIcon::error);
    }
  }
  ASSERT_EQ(errorTexts.size(), 1u);
  EXPECT_EQ(errorTexts[0], "VArchiver: The class NoSuchCamera is unknown.");

  // Once the program has ended they go back to the class library's default.
  recording.Clear();
  // Makes a report directly, after AppMain has returned and called OnShutdown. No call may be
  // recorded, or the program's error boxes would still be installed.
  VObject().error("Class VObject is not archivable");
  EXPECT_EQ(recording.calls.size(), 0u);
}

// The folder Open Existing Project's real dialog shows first.
std::string OpenDialogFolder(CalibView* view) {
  // The recording interface opens no real dialog, so Qt's own is put in its place for this one
  // call.
  QtUserInterface qt;
  UserInterface* previous = SetUserInterface(&qt);
  std::string shown = "-";
  // OpenExistingProject blocks while its dialog is open, so the look at it is queued beforehand.
  // The zero timer fires inside the dialog's own event loop, reads the folder and rejects the
  // dialog, which lets the call below return. If another widget is active, the result stays "-".
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      shown = dialog->directory().absolutePath().toStdString();
      dialog->reject();
    }
  });
  view->OpenExistingProject();
  // Put back before the function returns, because qt is a local object and must not stay installed
  // after its end.
  SetUserInterface(previous);
  return shown;
}

// A new user's dialogs start at home, not in the program's folder; the next run starts
// in the folder of the file last used.
TEST_F(AppMainTest, FileDialogsStartInTheLastFolderUsedElseTheHomeFolder) {
  TempDir home, work;
  std::optional<std::string> previousHome;
  if (const char* old = std::getenv("HOME")) previousHome = old;
  // HOME is moved to an empty folder before the first run, so the expected start folder is known
  // and the real home folder plays no part.
  setenv("HOME", home.path().c_str(), 1);
  const std::string project = WriteProject("grid.qrj");
  const std::string elsewhere = work.file("other.qrj");
  std::filesystem::copy_file(project, elsewhere);
  // Resolves symbolic links, so that two spellings of the same temporary folder compare as equal.
  auto canonical = [](const std::string& dir) { return std::filesystem::canonical(dir).string(); };
  std::string first, second;
  Run("", [&](CalibView* view) {
    first = OpenDialogFolder(view);
    // The dialog's folder is read before this file is opened, so the first result shows the state
    // of a new user. Opening the file then makes its folder the one last used.
    view->openCalibrationProjectFile(elsewhere.c_str());
    return 0;
  });
  // The first run has left the process in another folder; going back makes the second run begin
  // like a fresh start, so its folder must come from the settings.
  std::filesystem::current_path(previousDir);
  Run("", [&](CalibView* view) {
    second = OpenDialogFolder(view);
    return 0;
  });
  if (previousHome) {
    setenv("HOME", previousHome->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(first, canonical(home.path()));
  EXPECT_EQ(second, canonical(work.path()));
  // The program's own files are still found: the configuration check passed both times.
  EXPECT_EQ(recording.MessageTexts(), std::vector<std::string>{});
}

}  // namespace
