/*
 * Runs the file choosers against a recording user interface instead of real dialogs. A test queues
 * what the user will do with ScriptFile and ScriptAnswer, runs a selector, and then reads in
 * ui.calls what was asked and in which order. A chooser that finds no file queued comes back as
 * cancelled, and several tests rely on this to end a dialog that keeps returning. The first two
 * tests check only the handling of filter text and need no user interface.
 */
#include "Tarquil/shell/ExtFileSelector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Tarquil/framework/Format.h"
#include "Tarquil/images/Image.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = RecordingUserInterface::Kind;

TEST(ExtFileSelector, FilterExtensionIsAddedOnlyToNamesWithout) {
  struct Case {
    const char* path;
    // Counts the filter's description and pattern pairs from 1: index 2 in
    // "Cameras|*.cam|Text|*.txt" picks "*.txt", so "/cams/new" becomes "/cams/new.txt". Index 0
    // picks no pair, and the default extension is added as spelled, ".CAM".
    int filterIndex;
    const char* filter;
    // Null adds nothing, even where the chosen pattern names an extension.
    const char* defaultExtension;
    const char* expected;
  } cases[] = {
      {"/cams/new", 1, "*.cam|*.cam", "CAM", "/cams/new.cam"},
      {"/cams/new.txt", 1, "*.cam|*.cam", "CAM", "/cams/new.txt"},
      {"/cams.d/new", 1, "*.cam|*.cam", "CAM", "/cams.d/new.cam"},
      {"/cams/new", 2, "Cameras|*.cam|Text|*.txt", "CAM", "/cams/new.txt"},
      {"/cams/new", 0, "Cameras|*.cam", "CAM", "/cams/new.CAM"},  // custom filter
      {"/cams/new", 1, "*.cam|*.cam", nullptr, "/cams/new"},
      {"/cams/new", 1, nullptr, "CAM", "/cams/new"},
      {"/cams/new", 1, "All Files (*.*)|*.*", "CAM", "/cams/new"},
      {"/img/a", 1, "Images|*.tga;*.tif", "TGA", "/img/a.tga"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    // Changes the path in place, hence the copy from the table. A dot in a directory name, as in
    // "/cams.d/new", does not count as an extension.
    ExtFileSelector::addFilterExtension(path, c.filterIndex, c.filter, c.defaultExtension);
    EXPECT_EQ(path, c.expected) << c.path << " " << c.filterIndex;
  }
}

TEST(ExtFileSelector, FilterTextBecomesTheChoosersFilterList) {
  // Four parts between bars make two filters, and the semicolon between patterns becomes a space.
  auto filters = ExtFileSelector::ParseFilter("Image Files|*.tga;*.tif|*.cam|*.cam");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "Image Files");
  EXPECT_EQ(filters[0].patterns, "*.tga *.tif");
  EXPECT_EQ(filters[1].patterns, "*.cam");
  // Text without a bar has no description beside it and still serves as the pattern.
  auto lone = ExtFileSelector::ParseFilter("*.*");
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].patterns, "*.*");
  EXPECT_EQ(ExtFileSelector::DefaultFilter(), "All Files (*.*)|*.*");
}

class SaveDialog : public ::testing::Test {
 protected:
  // Makes a new selector for each call, so nothing carries over between calls. The result is empty
  // when the user gives up.
  std::optional<std::string> Save(const std::string& initial = "*.cam") {
    ExtFileSelector selector(1, "Save Camera", "*.cam|*.cam", nullptr, "CAM", "Calibrator");
    return selector.Run(initial);
  }
  std::string Existing(const char* name) {
    std::string path = dir.file(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // selector looks at the file.
    std::ofstream(path) << "camera";
    return path;
  }

  TempDir dir;
  // Not handed to the selector: its calls are recorded here as long as this object lives.
  RecordingUserInterface ui;
};

TEST_F(SaveDialog, NewFileGetsTheExtensionWithoutQuestions) {
  ui.ScriptFile(dir.file("new"));
  EXPECT_EQ(Save(), dir.file("new.cam"));
  ASSERT_EQ(ui.calls.size(), 1u);
  const UiFileRequest& request = ui.calls[0].file;
  EXPECT_EQ(ui.calls[0].kind, Kind::saveFile);
  EXPECT_EQ(request.caption, "Save Camera");
  EXPECT_EQ(request.initialName, "*.cam");
  EXPECT_TRUE(request.directory.empty());
  // The selector puts its own overwrite question, so the chooser must not ask as well.
  EXPECT_FALSE(request.confirmOverwrite);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].patterns, "*.cam");
}

TEST_F(SaveDialog, OverwriteQuestionAnswers) {
  std::string existing = Existing("old.cam");
  struct Case {
    std::vector<UiAnswer> answers;
    bool accepted;
    // How often the file dialog comes up: once, plus once more after a No.
    int choosers;
  } cases[] = {
      {{UiAnswer::yes}, true, 1},
      {{UiAnswer::no, UiAnswer::yes}, true, 2},  // back to the dialog, then Yes
      {{UiAnswer::cancel}, false, 1},
  };
  for (const Case& c : cases) {
    // Drops the previous case's calls, so the indexes below count from this case's first dialog.
    ui.Clear();
    for (UiAnswer a : c.answers) {
      // Each answer needs a file picked before it. No then Yes records dialog, question, dialog,
      // question, which puts the second dialog at ui.calls[2].
      ui.ScriptFile(existing);
      ui.ScriptAnswer(a);
    }
    std::optional<std::string> chosen = Save();
    EXPECT_EQ(chosen.has_value(), c.accepted);
    if (chosen) {
      EXPECT_EQ(*chosen, existing);
    }
    EXPECT_EQ(ui.Count(Kind::saveFile), c.choosers);
    EXPECT_EQ(ui.Count(Kind::yesNoCancel), static_cast<int>(c.answers.size()));
    EXPECT_EQ(ui.calls[1].caption, "Calibrator");
    EXPECT_EQ(ui.calls[1].text, "This file already exists.\nReplace existing file (Y/N) ? ");
    if (c.choosers == 2) {
      // The dialog comes back in the file's directory with its name filled in.
      EXPECT_EQ(ui.calls[2].file.initialName, "old.cam");
      EXPECT_EQ(ui.calls[2].file.directory, dir.path());
    }
  }
  // Read after all the cases, two of which ended in Yes: agreeing to replace the file must leave
  // its content alone.
  std::ifstream in(existing);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "camera");  // the selector writes nothing
}

TEST_F(SaveDialog, ReadOnlyFileAfterYesReturnsToTheDialog) {
  std::string existing = Existing("locked.cam");
  chmod(existing.c_str(), 0444);
  // One file for two dialogs: the refusal opens the second, which finds nothing queued.
  ui.ScriptFile(existing);
  ui.ScriptAnswer(UiAnswer::yes);
  EXPECT_FALSE(Save().has_value());  // second dialog cancelled
  EXPECT_EQ(ui.Count(Kind::saveFile), 2);
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"Cannot save this file.\nlocked.cam is a Read Only file."});
}

TEST_F(SaveDialog, OverlongNameIsRefusedAndAskedAgain) {
  // With ".cam" the name has 264 characters, more than the 255 bytes that common Unix file systems
  // allow.
  std::string name(260, 'n');
  ui.ScriptFile(dir.file(name + ".cam"));
  ui.ScriptFile(dir.file("short.cam"));
  EXPECT_EQ(Save(), dir.file("short.cam"));
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0], name + ".cam\nThis filename is not valid.");
}

TEST_F(SaveDialog, ChooseSaveFileTakesItsFilterFromTheFile) {
  // Goes in as the filter and comes out as the chosen path.
  std::string file = "*.cam";
  ui.ScriptFile(dir.file("mine"));
  EXPECT_EQ(ChooseSaveFile(1, file, "Save Camera", nullptr, "CAM", "Calibrator"), 1);
  EXPECT_EQ(file, dir.file("mine.cam"));
  EXPECT_EQ(ui.calls[0].file.filters[0].description, "*.cam");

  // Holds no pattern, so the filter falls back to the one for all files.
  std::string plain = "notes";
  ui.ScriptFile(dir.file("other"));
  EXPECT_EQ(ChooseSaveFile(1, plain, "Save", nullptr, "CAM", nullptr), 1);
  EXPECT_EQ(plain, dir.file("other"));  // "All Files" adds no extension
  EXPECT_EQ(ui.calls.back().file.filters[0].description, "All Files (*.*)");

  std::string kept = "keep.cam";
  EXPECT_EQ(ChooseSaveFile(1, kept, "Save", nullptr, "CAM", nullptr), 0);  // cancelled
  EXPECT_EQ(kept, "keep.cam");
}

TEST(FileSelectors, OpenDialogAsksNothingAndKeepsTheDescriptionCallback) {
  RecordingUserInterface ui;
  // Need not exist: the open dialog returns the path as picked, without a question or message.
  ui.ScriptFile("/nowhere/missing.cam");
  std::string described;
  auto chosen = ChooseFile([&](const std::string& path, QWidget*) { described = path; },
                           "", "*.cam|*.cam", "Choose a Camera", nullptr);
  EXPECT_EQ(chosen, "/nowhere/missing.cam");
  EXPECT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].kind, Kind::openFile);
  // The chooser gets the callback, to call for the file under selection.
  ASSERT_TRUE(ui.calls[0].file.describe);
  ui.calls[0].file.describe("/cams/b.cam", nullptr);
  EXPECT_EQ(described, "/cams/b.cam");
  std::string saved;
  ChooseSaveFile(1, saved, "Save", nullptr, "CAM", nullptr);
  EXPECT_FALSE(ui.calls.back().file.describe);

  FileSelectDesc selector([&](const std::string& path, QWidget*) { described = path; }, 0, "t",
                          nullptr, nullptr);
  // Constructing the selector was enough to make it the current one.
  ASSERT_EQ(FileSelectDesc::Current(), &selector);
  FileSelectDesc::Current()->DescribeFile("/cams/a.cam", nullptr);
  EXPECT_EQ(described, "/cams/a.cam");
}

TEST(FileSelectors, ChooseDirectoryMakesTheChosenFilesDirectoryCurrent) {
  RecordingUserInterface ui;
  TempDir dir;
  // The current directory belongs to the whole process, so it is put back at the end, before the
  // temporary directory goes.
  std::filesystem::path before = std::filesystem::current_path();
  std::string path = "*.*";
  // The last argument selects the filter: 1 offers the image patterns, 0 offers "*.*".
  EXPECT_EQ(ChooseDirectory(path, "Source", nullptr, 1), 0);  // cancelled
  EXPECT_EQ(path, "*.*");
  const UiFileRequest& request = ui.calls[0].file;
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].description, "Image Files");
  // Every image file pattern, in order.
  std::string all;
  VOrdCollect patterns;
  Image().SupportedImagePatterns(patterns);
  for (int i = 0; i < patterns.count(); ++i) all += (i ? " " : "") + static_cast<VString*>(patterns.idAt(i))->str();
  patterns.deleteAll();
  // Checks only how the list begins, so that further formats may follow.
  EXPECT_EQ(all.rfind("*.tga *.tif *.gif", 0), 0u);
  EXPECT_EQ(request.filters[0].patterns, all);

  ui.ScriptFile(dir.file("img001.tif"));
  EXPECT_EQ(ChooseDirectory(path, "Source", nullptr, 0), 1);
  EXPECT_EQ(ui.calls[1].file.filters[0].patterns, "*.*");
  EXPECT_EQ(path, dir.file("img001.tif"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
  std::filesystem::current_path(before);
}

}  // namespace
