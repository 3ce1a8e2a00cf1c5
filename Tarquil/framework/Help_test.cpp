/*
 * Runs Help against recording services and a temporary settings file, then compares the requests
 * and messages they collected. The last test uses the real help document instead, to check that
 * the program's keywords lead to their topics. Language and preferences are global, so the tests
 * set them and put them back.
 */
#include "Tarquil/framework/Help.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <fstream>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "platform/ui/QtHelpService.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "resources/StringTable.h"
#include "tests/support/TempDir.h"

namespace {

class HelpTest : public ::testing::Test {
 protected:
  // The global pointer is saved before it is redirected to this fixture's own settings.
  HelpTest() : saved(preferences) {
    calib3::StringTableSetLanguage("en");
    preferences = &prefs;
  }
  // The pointer is restored here, before the members are destroyed, so it never refers to a dead
  // Preferences object.
  ~HelpTest() override {
    preferences = saved;
    calib3::StringTableSetLanguage("");
  }

  // The temporary stream closes at the end of the statement, so the text is in the file before
  // Help reads a setting.
  void Settings(const std::string& text) { std::ofstream(ini) << text; }

  // Order matters: ini is built from dir, and prefs from ini.
  TempDir dir;
  std::string ini = dir.file("calib3.ini");
  Preferences prefs{ini.c_str()};
  Preferences* saved;
  RecordingUserInterface ui;
  RecordingHelpService help;
  QWidget window;
};

}  // namespace

TEST_F(HelpTest, HelpFileNamesFromTheSettings) {
  struct Case {
    const char* settings;
    int tutorFlag;
    const char* file;
  };
  for (Case c : {Case{"", 0, "calib3.html"}, Case{"", 1, "tutors.hlp"},
                 Case{"[General]\nhelpfile=/opt/help/own.hlp\n", 0, "/opt/help/own.hlp"},
                 Case{"[General]\ntutorHelpfile=lessons.hlp\n", 1, "lessons.hlp"}}) {
    // The file is rewritten for each case while prefs stays the same object, so the expected names
    // depend on settings being read afresh.
    Settings(c.settings);
    EXPECT_EQ(Help(&window, c.tutorFlag).GetHelpFile(), c.file) << c.settings;
  }
}

// The id is looked up in English, which the fixture selects, so the keyword can be compared as
// plain text.
TEST_F(HelpTest, KeywordFromTheStringTable) {
  Help(&window, 0).ShowKeyword(370);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].file, "calib3.html");
  EXPECT_EQ(help.requests[0].command, HelpCommand::keyword);
  EXPECT_EQ(help.requests[0].keyword, "Progress Dialog");
  EXPECT_TRUE(help.requests[0].hasOwner);
  EXPECT_TRUE(ui.calls.empty());
}

// An id without text ends quietly: neither a help request nor a warning.
TEST_F(HelpTest, MissingKeywordStringShowsNothing) {
  Help(&window, 0).ShowKeyword(99999);
  EXPECT_TRUE(help.requests.empty());
  EXPECT_TRUE(ui.calls.empty());
}

// Both requests carry an empty keyword; only the command tells them apart.
TEST_F(HelpTest, SearchAndContents) {
  Help(&window, 0).SearchHelp();
  Help(&window, 0).ShowContents();
  ASSERT_EQ(help.requests.size(), 2u);
  EXPECT_EQ(help.requests[0].command, HelpCommand::partialKeyword);
  EXPECT_EQ(help.requests[0].keyword, "");
  EXPECT_EQ(help.requests[1].command, HelpCommand::contents);
}

TEST_F(HelpTest, FileThatCannotBeOpenedIsReportedByName) {
  Settings("[General]\nhelpfile=missing.hlp\n");
  // Makes the recording service report failure, which leads Open() to its warning.
  help.found = false;
  Help(&window, 0).ShowKeyword(473);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Unable to find help file missing.hlp."});
}

// Stands outside the fixture, so it selects English itself and resets the language at the end.
TEST(HelpDocument, EveryKeywordOfTheProgramHasItsTopic) {
  calib3::StringTableSetLanguage("en");
  const std::string document = QtHelpService::Locate("calib3.html", "");
  // Without a document the loop would have nothing to search, so the test stops here.
  ASSERT_FALSE(document.empty());
  for (int id : {370, 472, 473, 474, 475, 476, 477, 480, 521, 622, 623, 625, 626, 659}) {
    const std::string keyword = LoadText(id);
    ASSERT_FALSE(keyword.empty()) << id;
    const QUrl url = QtHelpService::HelpUrl(document, HelpCommand::keyword, keyword);
    // The fragment of the address must equal the keyword's anchor; the id loop names the keyword
    // that fails.
    EXPECT_EQ(url.fragment().toStdString(), QtHelpService::TopicAnchor(keyword)) << keyword;
  }
  calib3::StringTableSetLanguage("");
}
