#pragma once

// Help by keyword. Make one on the stack with the dialog or view that asks, call one
// operation, let it go:
//
//   Help(this, 0).ShowKeyword(kProgressDialogKeyword);
//
// The help file is the setting "helpfile" of "General" (default "calib3.html", the
// program's own document), or
// "tutorHelpfile" (default "tutors.hlp") with the tutorial flag. A file the help
// service cannot open is reported with message 369 and its name; the caller goes on.

#include <string>

#include "platform/classlib/VObject.h"
#include "platform/ui/HelpService.h"

class QWidget;

class Help : public VObject {
  VCLASS_DECLARE(Help);

 public:
  // window: owns the help; every operation requires it.
  Help(QWidget* window, int tutorFlag);
  ~Help() override;

  // The topic whose keyword is the text of string stringId; nothing when the text is
  // empty or missing.
  void ShowKeyword(int stringId);
  // The keyword search, with an empty partial keyword.
  void SearchHelp();
  void ShowContents();

  const std::string& GetHelpFile() const { return helpFile; }

 private:
  void Open(HelpCommand command, const std::string& keyword);

  QWidget* window;
  std::string helpFile;
};

VCLASS_EXTERN(Help);
