/*
 * Settles the help file name from the settings at construction, then sends each request through
 * Open(), which asks the current help service and warns the user when that reports failure.
 */
#include "Tarquil/framework/Help.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"

VCLASS_DEFINE_ABSTRACT(Help, VObject)

namespace {

constexpr int kHelpFileMissing = 369;  // "Unable to find help file %s."

}  // namespace

Help::Help(QWidget* window, int tutorFlag) : window(window) {
  const char* key = tutorFlag ? "tutorHelpfile" : "helpfile";
  const char* fallback = tutorFlag ? "tutors.hlp" : "calib3.html";
  // Without loaded preferences the built-in name is used.
  helpFile = preferences ? preferences->GetString(key, fallback, "General") : fallback;
}

Help::~Help() = default;

void Help::Open(HelpCommand command, const std::string& keyword) {
  if (!window) ReportAssertion("win", "HELP", __LINE__);
  if (!CurrentHelpService().ShowHelp(helpFile, command, keyword, window)) {
    WarnUser(kHelpFileMissing, helpFile.c_str());
  }
}

void Help::ShowKeyword(int stringId) {
  // Checked here as well as in Open(), so a missing window is reported even when the keyword is
  // empty and Open() is never reached.
  if (!window) ReportAssertion("win", "HELP", __LINE__);
  std::string keyword = LoadText(stringId);
  if (keyword.empty()) return;
  Open(HelpCommand::keyword, keyword);
}

void Help::SearchHelp() { Open(HelpCommand::partialKeyword, ""); }

void Help::ShowContents() { Open(HelpCommand::contents, ""); }
