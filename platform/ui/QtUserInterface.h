#pragma once

#include "platform/ui/UserInterface.h"

// Message boxes, questions and file choosers on Qt Widgets. Without a QApplication
// (command-line runs) messages go to standard error and questions answer no/cancel.
class QtUserInterface : public UserInterface {
 public:
  bool ShowMessage(UiIcon icon, const std::string& caption, const std::string& text,
                   QWidget* owner) override;
  UiAnswer AskYesNo(const std::string& caption, const std::string& text, QWidget* owner) override;
  UiAnswer AskYesNoWarning(const std::string& caption, const std::string& text,
                           QWidget* owner) override;
  UiAnswer AskYesNoCancel(const std::string& caption, const std::string& text,
                          QWidget* owner) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  std::optional<std::string> ChooseOpenFile(const UiFileRequest& request, QWidget* owner) override;
  std::optional<std::string> ChooseSaveFile(const UiFileRequest& request, QWidget* owner) override;

  // The Qt filter string of a request ("Camera files (*.cam);;All files (*)").
  static std::string FilterString(const std::vector<UiFileFilter>& filters);
};
