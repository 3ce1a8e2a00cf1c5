/*
 * Runs a project's consistency check, reports the outcome to the user and keeps a log.
 * checkAndRepair() starts with a pass that changes nothing, asks when that pass finds problems,
 * and on yes makes two repair passes. Each goes through runPass(), which collects the project's
 * messages, counts them by their first letter and hands them to appendLog(). The message list owns
 * nothing, so whoever finishes with it must delete the strings.
 */
#include "Tarquil/model/ConsistencyCheck.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Project.h"
#include "platform/classlib/VString.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(ConsistencyCheck, VObject)

namespace {

constexpr const char* kLogFile = "checklog.txt";

// Without preferences the directory is empty, and appendLog() then uses the bare file name.
std::string LogDirectory() { return preferences ? preferences->GetString("path", "", "General") : std::string(); }

}  // namespace

std::string ConsistencyCheck::LogName() { return FormatText("%s\\%s", LogDirectory().c_str(), kLogFile); }

int ConsistencyCheck::checkAndRepair() {
  if (!project) return 1;
  const std::string caption = LoadText(710);
  const std::string logName = LogName();
  int errors = 0, repairs = 0;
  if (runPass(0, 0, &errors, &repairs)) return 1;
  std::string question = FormatTextId(708, errors, logName.c_str());
  if (question.size() > 199) question.resize(199);
  const UiAnswer answer = CurrentUserInterface().AskYesNoCancel(caption, question, view);
  if (answer == UiAnswer::no) return 1;
  // No lets the caller go on without a repair; cancel, or an answer other than yes and no, stops
  // it.
  if (answer != UiAnswer::yes) return 0;
  int total = 0;
  int last = 0;
  // Both attempts run even if the first succeeds. Repairs add up over the two, while the errors
  // and the result are those of the last.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    if (ChangeAgent* agent = project->GetChangeAgent()) agent->CommitChanges();
    errors = repairs = 0;
    last = runPass(1, attempt, &errors, &repairs);
    total += repairs;
  }
  const std::string text = last ? FormatTextId(709, total, logName.c_str())
                                : FormatTextId(711, total, errors, logName.c_str());
  CurrentUserInterface().ShowMessage(UiIcon::information, caption, text, view);
  return 1;
}

int ConsistencyCheck::runPass(int repair, int attempt, int* errors, int* repairs) {
  MODEL_ASSERT(project, "project");
  VOrdCollect msgs;
  const std::time_t now = std::time(nullptr);
  const char* calendar = std::ctime(&now);
  // ctime() ends its 24 characters with a line break, which is cut off here.
  const std::string stampText = calendar ? std::string(calendar).substr(0, 24) : std::string();
  const char* stamp = stampText.c_str();
  const char* description = project->GetDescription().c_str();
  const std::string header = repair ? FormatTextId(797, stamp, attempt, description)
                                    : FormatTextId(795, stamp, description);
  msgs.add(new VString(header.c_str()));
  const int result = project->CheckConsistency(&msgs, repair);
  // A clean check frees its header line and leaves the log untouched.
  if (!repair && result) {
    for (int i = 0; i < msgs.count(); ++i) delete msgs.idAt(i);
    return 1;
  }
  countMessages(&msgs, errors, repairs);
  const std::string outcome = LoadText(result ? 798 : 799);
  msgs.add(new VString(FormatTextId(repair ? 800 : 801, outcome.c_str()).c_str()));
  appendLog(&msgs);
  return result;
}

void ConsistencyCheck::countMessages(VOrdCollect* list, int* errors, int* repairs) {
  *errors = *repairs = 0;
  for (int i = 0; i < list->count(); ++i) {
    const char* text = static_cast<VString*>(list->idAt(i))->c_str();
    if (text[0] == 'e') ++*errors;
    if (text[0] == 'r') ++*repairs;
  }
}

void ConsistencyCheck::appendLog(VOrdCollect* list) {
  if (!list || list->count() == 0) return;
  // Joined as a path: the current directory is left alone.
  const std::string dir = LogDirectory();
  const std::filesystem::path path = dir.empty() ? std::filesystem::path(kLogFile) : std::filesystem::path(dir) / kLogFile;
  std::FILE* file = std::fopen(path.string().c_str(), "a");
  if (!file) {
    WarnUser(796, dir.c_str(), "\\checklog.txt");
  } else {
    for (int i = 0; i < list->count(); ++i) std::fprintf(file, "%s\n", static_cast<VString*>(list->idAt(i))->c_str());
    std::fclose(file);
  }
  // The strings are deleted even if the file could not be opened, so callers must not use them
  // afterwards.
  for (int i = 0; i < list->count(); ++i) delete list->idAt(i);
  list->reset();
}
