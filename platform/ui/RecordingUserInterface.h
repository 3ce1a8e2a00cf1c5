#pragma once

// A UserInterface for tests: records every call and answers from a script.
//
//   RecordingUserInterface ui;            // installed for its lifetime
//   ui.ScriptAnswer(UiAnswer::no);
//   RunCommand();
//   ASSERT_EQ(ui.calls.size(), 1u);
//   EXPECT_EQ(ui.calls[0].text, "Save changes?");

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

class RecordingUserInterface : public UserInterface {
 public:
  enum class Kind { message, yesNo, yesNoCancel, openFile, saveFile };

  struct Call {
    Kind kind;
    UiIcon icon;          // messages; question for questions and choosers
    std::string caption;  // the request's caption for choosers
    std::string text;     // empty for choosers
    bool hasOwner;
    UiFileRequest file;   // choosers only
  };

  // Installs itself; the destructor puts the previous interface back.
  RecordingUserInterface();
  ~RecordingUserInterface() override;

  // Answers given to questions in turn; when none is left: defaultAnswer.
  void ScriptAnswer(UiAnswer answer) { answers.push_back(answer); }
  // Paths given to file choosers in turn (nothing = cancelled); when none is left: cancelled.
  void ScriptFile(std::optional<std::string> path) { files.push_back(std::move(path)); }
  // The next n messages fail to show (ShowMessage answers false), as when memory is out.
  void FailMessages(int n) { failMessages = n; }

  // Calls of a kind, and the texts of all messages, in order.
  int Count(Kind kind) const;
  std::vector<std::string> MessageTexts() const;
  void Clear() { calls.clear(); }

  bool ShowMessage(UiIcon icon, const std::string& caption, const std::string& text,
                   QWidget* owner) override;
  UiAnswer AskYesNo(const std::string& caption, const std::string& text, QWidget* owner) override;
  UiAnswer AskYesNoCancel(const std::string& caption, const std::string& text,
                          QWidget* owner) override;
  void BeginWaitCursor() override { ++waitDepth; ++waitBegins; }
  void EndWaitCursor() override { --waitDepth; }
  std::optional<std::string> ChooseOpenFile(const UiFileRequest& request, QWidget* owner) override;
  std::optional<std::string> ChooseSaveFile(const UiFileRequest& request, QWidget* owner) override;

  std::vector<Call> calls;
  UiAnswer defaultAnswer = UiAnswer::cancel;
  int chosenFilter = -1;  // filter choosers report as selected; -1: the one shown first
  int waitDepth = 0;   // open BeginWaitCursor calls
  int waitBegins = 0;  // BeginWaitCursor calls in all

 private:
  UiAnswer NextAnswer();
  std::optional<std::string> NextFile();

  std::deque<UiAnswer> answers;
  std::deque<std::optional<std::string>> files;
  int failMessages = 0;
  UserInterface* previous;
};
