/*
 * Checks the scripted interface through CurrentUserInterface(), the way program code reaches it,
 * and the text of Qt filter strings. The inner block matters: its end destroys the recorder, after
 * which the earlier interface must be back.
 */
#include "platform/ui/RecordingUserInterface.h"

#include <gtest/gtest.h>

#include "platform/ui/QtUserInterface.h"

TEST(RecordingUserInterface, InstallsItselfAndAnswersFromScript) {
  UserInterface* before = &CurrentUserInterface();
  {
    RecordingUserInterface ui;
    EXPECT_EQ(&CurrentUserInterface(), &ui);
    ui.ScriptAnswer(UiAnswer::yes);
    ui.ScriptAnswer(UiAnswer::no);
    EXPECT_EQ(CurrentUserInterface().AskYesNoCancel("c", "q1", nullptr), UiAnswer::yes);
    EXPECT_EQ(CurrentUserInterface().AskYesNo("c", "q2", nullptr), UiAnswer::no);
    // Both scripted answers are spent, so this one comes from defaultAnswer.
    EXPECT_EQ(CurrentUserInterface().AskYesNoCancel("c", "q3", nullptr), UiAnswer::cancel);
    ui.FailMessages(1);
    EXPECT_FALSE(CurrentUserInterface().ShowMessage(UiIcon::warning, "c", "lost", nullptr));
    EXPECT_TRUE(CurrentUserInterface().ShowMessage(UiIcon::error, "cap", "shown", nullptr));
    // Three questions and one shown message; the failed message left no entry, which puts the
    // shown one at index 3.
    ASSERT_EQ(ui.calls.size(), 4u);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"shown"});
    EXPECT_EQ(ui.calls[3].caption, "cap");
    EXPECT_EQ(ui.calls[3].icon, UiIcon::error);
    {
      WaitCursor outer;
      WaitCursor inner;
      EXPECT_EQ(ui.waitDepth, 2);
    }
    EXPECT_EQ(ui.waitDepth, 0);
    ui.ScriptFile("/tmp/a.cam");
    EXPECT_EQ(CurrentUserInterface().ChooseOpenFile({"Open", "", "", {}, 0}, nullptr), "/tmp/a.cam");
    // The single scripted path went to the open chooser, so this one counts as cancelled.
    EXPECT_FALSE(CurrentUserInterface().ChooseSaveFile({"Save", "", "", {}, 0}, nullptr));
  }
  EXPECT_EQ(&CurrentUserInterface(), before);
}

TEST(QtUserInterface, FilterString) {
  EXPECT_EQ(QtUserInterface::FilterString({{"Camera files", "*.cam"}, {"All files", "*"}}),
            "Camera files (*.cam);;All files (*)");
  EXPECT_EQ(QtUserInterface::FilterString({}), "");
}
