#pragma once

// Every message box, question, file chooser and wait cursor of the program goes
// through the one installed UserInterface: the Qt one in the program, a
// RecordingUserInterface in tests (see RecordingUserInterface.h).
//
//   if (CurrentUserInterface().AskYesNo(caption, "Save changes?", nullptr) == UiAnswer::yes) ...
//   { WaitCursor busy; LongWork(); }

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

enum class UiIcon { information, warning, error, question };

enum class UiAnswer { ok, yes, no, cancel };

// One entry of a file chooser's type list: a description and its patterns,
// blank-separated ("Camera files", "*.cam").
struct UiFileFilter {
  std::string description;
  std::string patterns;
};

struct UiFileRequest {
  std::string caption;
  std::string directory;    // folder shown first; empty: the current one
  std::string initialName;  // name offered (save) or preselected (open)
  std::vector<UiFileFilter> filters;
  int filterIndex = 0;      // filter shown first
  bool confirmOverwrite = true;  // save: the chooser itself asks before replacing a file
  int* chosenFilter = nullptr;   // when given: set to the filter selected on accepting
  // Open choosers: when given, the chooser shows a "Description:" field (object name
  // "id1154") and calls this with each file the user points at, for it to fill the field.
  std::function<void(const std::string& path, QWidget* dialogWindow)> describe = {};
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Shows an OK box, modal over the whole program. owner: the window the box belongs
  // to, or null. Returns false when the box could not be shown.
  virtual bool ShowMessage(UiIcon icon, const std::string& caption, const std::string& text,
                           QWidget* owner) = 0;

  // Question with Yes and No; the answer is yes or no.
  virtual UiAnswer AskYesNo(const std::string& caption, const std::string& text,
                            QWidget* owner) = 0;

  // The same question with the warning icon and No as the default button, for a choice
  // that throws work away. By default the plain question.
  virtual UiAnswer AskYesNoWarning(const std::string& caption, const std::string& text,
                                   QWidget* owner) {
    return AskYesNo(caption, text, owner);
  }

  // Question with Yes, No and Cancel; closing the box answers cancel.
  virtual UiAnswer AskYesNoCancel(const std::string& caption, const std::string& text,
                                  QWidget* owner) = 0;

  // The wait cursor; calls nest, the cursor stays until the last EndWaitCursor.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;

  // File choosers: the chosen path, or nothing when the user cancelled. They never
  // change the current directory.
  virtual std::optional<std::string> ChooseOpenFile(const UiFileRequest& request,
                                                    QWidget* owner) = 0;
  virtual std::optional<std::string> ChooseSaveFile(const UiFileRequest& request,
                                                    QWidget* owner) = 0;
};

// The installed interface; the Qt one when none was installed.
UserInterface& CurrentUserInterface();

// Installs ui (not owned; null restores the Qt one) and returns the previous one.
UserInterface* SetUserInterface(UserInterface* ui);

// Wait cursor for the lifetime of the object.
class WaitCursor {
 public:
  WaitCursor() { CurrentUserInterface().BeginWaitCursor(); }
  ~WaitCursor() { CurrentUserInterface().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
