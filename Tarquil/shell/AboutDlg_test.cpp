/*
 * Tests the About box together with the version lookup behind it, and the view commands that open
 * the box and the splash window. The running test program stands in for the installed one, as it
 * is the one file known to have a version. Modal runs are replaced by a hook, so no test waits for
 * a user. Tests that change the hook or the current folder put the old one back before they end.
 */
#include "Tarquil/shell/AboutDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "Tarquil/framework/Folders.h"
#include "Tarquil/images/BitMapView.h"
#include "Tarquil/shell/FileVersionInfo.h"
#include "Tarquil/shell/Splash.h"
#include "Tarquil/shell/StateUIManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestProjectView.h"

namespace {

std::string OwnProgram() { return QCoreApplication::applicationFilePath().toStdString(); }

QString VersionShown(AboutDlg& about) { return about.Control<QLabel>(19)->text(); }

// Quotes are what allow blanks in a path: unquoted, "/opt/my programs/calib3" is cut to "/opt/my".
// A missing closing quote makes the rest of the line the path, and an empty line gives an empty
// path.
TEST(FileVersionInfo, ProgramPathIsTheFirstTokenOfTheCommandLine) {
  struct Case {
    const char* line;
    const char* path;
  } cases[] = {
      {"/opt/calib3/bin/calib3 grid.cam", "/opt/calib3/bin/calib3"},
      {"\"/opt/my programs/calib3\" grid.cam", "/opt/my programs/calib3"},
      {"\"/opt/my programs/calib3\"", "/opt/my programs/calib3"},
      {"/opt/my programs/calib3", "/opt/my"},
      {"\"/opt/unterminated", "/opt/unterminated"},
      {"calib3", "calib3"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileVersionInfo::ProgramPath(c.line), c.path) << c.line;
}

TEST(FileVersionInfo, OnlyTheRunningProgramHasAVersion) {
  // Must hold first, since an empty build version would make the comparisons below succeed on two
  // empty strings.
  ASSERT_FALSE(FileVersionInfo::BuildVersion().empty());
  EXPECT_GT(FileVersionInfo::GetSize(OwnProgram()), 0);
  EXPECT_EQ(FileVersionInfo::Query(OwnProgram(), FileVersionInfo::kFileVersionKey),
            FileVersionInfo::BuildVersion());
  // A key without an entry gives an empty text even for the running program.
  EXPECT_EQ(FileVersionInfo::Query(OwnProgram(), "\\StringFileInfo\\040904E4\\Comments"), "");
  EXPECT_EQ(FileVersionInfo::GetSize("/bin/sh"), 0);
  EXPECT_EQ(FileVersionInfo::GetSize("/no/such/program"), 0);
  EXPECT_EQ(FileVersionInfo::Query("/bin/sh", FileVersionInfo::kFileVersionKey), "");
}

TEST(FileVersionInfo, CommandLineStartsWithTheProgram) {
  EXPECT_EQ(FileVersionInfo::ProgramPath(FileVersionInfo::CommandLine()),
            QCoreApplication::arguments().at(0).toStdString());
}

TEST(AboutDlg, ShowsTitleLogosAndTheProgramsVersion) {
  AboutDlg about(nullptr, "About Camera Calibrator");
  EXPECT_EQ(about.windowTitle(), "About Camera Calibrator");
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(VersionShown(about).toStdString(), FileVersionInfo::BuildVersion());
  EXPECT_EQ(about.Control<QLabel>(65535)->text(), "Camera Calibrator");
  EXPECT_EQ(about.Control<QLabel>(18)->text(), "Version:");
  ASSERT_NE(about.GetProductLogo(), nullptr);
  // A logo takes its position from the placeholder frame but keeps a size of its own, here 310 by
  // 50 pixels.
  EXPECT_EQ(about.GetProductLogo()->geometry(), QRect(about.Item(10)->pos(), QSize(310, 50)));
  EXPECT_EQ(about.GetCompanyLogo()->geometry(), QRect(about.Item(11)->pos(), QSize(250, 42)));
  // The dialog itself is hidden, so isVisible would be false for every child; isVisibleTo tells
  // whether a frame was hidden in its own right.
  for (int id : {10, 11, 200, 201}) EXPECT_FALSE(about.Item(id)->isVisibleTo(&about)) << id;
  EXPECT_EQ(about.PanelCount(), 2);
}

// Started as "./calib3": the program has since moved the current folder.
TEST(AboutDlg, ARelativeProgramPathIsTakenFromTheFolderTheProgramStartedIn) {
  const std::filesystem::path program(OwnProgram());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(program.parent_path());
  // Must be called while the current folder is still the program's, before the move to the
  // temporary folder.
  StartDirectory();
  TempDir elsewhere;
  std::filesystem::current_path(elsewhere.path());
  AboutDlg about(nullptr, "About");
  about.showVersion("./" + program.filename().string());
  // Restored before TempDir removes its folder, so later tests do not run in a directory that is
  // gone.
  std::filesystem::current_path(before);
  EXPECT_EQ(VersionShown(about).toStdString(), FileVersionInfo::BuildVersion());
}

TEST(AboutDlg, QuotedProgramPathWithBlanksFindsTheVersion) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("my programs"));
  std::string program = dir.file("my programs/calib 3");
  // The link has another path than the executable, so the version is found only if the link is
  // followed.
  std::filesystem::create_symlink(OwnProgram(), program);
  AboutDlg about(nullptr, "About");
  about.showVersion("\"" + program + "\" grid.cam");
  EXPECT_EQ(VersionShown(about).toStdString(), FileVersionInfo::BuildVersion());
  // Unquoted, the path ends at the first blank.
  about.showVersion(program + " grid.cam");
  EXPECT_EQ(VersionShown(about), "");
  // The shell exists but is not the running program, so the version shown stays empty.
  about.showVersion("/bin/sh -c true");
  EXPECT_EQ(VersionShown(about), "");
}

TEST(AboutDlg, OkEndsTheModalRun) {
  // The hook takes the place of the modal loop: it clicks OK and returns the dialog's result, so
  // the 1 expected below comes from the click handler.
  auto previous = KarvinDialog::SetRunHook([](KarvinDialog& dialog) {
    QTest::mouseClick(dialog.Control<QPushButton>(101), Qt::LeftButton);
    return dialog.Result();
  });
  AboutDlg about(nullptr, "About");
  EXPECT_EQ(about.Run(), 1);
  // The hook is shared by all dialogs, so leaving it set would affect later tests.
  KarvinDialog::SetRunHook(previous);
}

TEST(AboutDlg, TheViewsAboutCommandRunsItTitledWithTheProgram) {
  std::string title;
  // The title is copied inside the hook because the dialog belongs to About and cannot be reached
  // once that call returns.
  auto previous = KarvinDialog::SetRunHook([&](KarvinDialog& dialog) {
    EXPECT_NE(dynamic_cast<AboutDlg*>(&dialog), nullptr);
    title = dialog.windowTitle().toStdString();
    return 1;
  });
  TestProjectView view;
  EXPECT_EQ(view.About(), 1);
  EXPECT_EQ(title, "About Test Program");
  KarvinDialog::SetRunHook(previous);
}

TEST(Splash, TheViewShowsItWhenFirstShown) {
  TestProjectView view;
  view.ShowWithSplash(0);
  // Found as a child of the view, so Qt deletes it together with the view.
  Splash* splash = view.findChild<Splash*>();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_TRUE(view.isVisible());
}

}  // namespace
