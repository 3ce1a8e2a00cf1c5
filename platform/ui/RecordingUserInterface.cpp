/*
 * Stands in for the user in tests: construction installs it and destruction puts back the
 * interface it replaced. Questions and choosers are logged in calls first, then answered from the
 * front of a queue. AskYesNoWarning is not overridden, so it arrives through the base class as a
 * plain yesNo call.
 */
#include "platform/ui/RecordingUserInterface.h"

RecordingUserInterface::RecordingUserInterface() { previous = SetUserInterface(this); }

RecordingUserInterface::~RecordingUserInterface() { SetUserInterface(previous); }

int RecordingUserInterface::Count(Kind kind) const {
  int n = 0;
  for (const Call& c : calls) n += c.kind == kind;
  return n;
}

std::vector<std::string> RecordingUserInterface::MessageTexts() const {
  std::vector<std::string> out;
  for (const Call& c : calls) {
    if (c.kind == Kind::message) out.push_back(c.text);
  }
  return out;
}

bool RecordingUserInterface::ShowMessage(UiIcon icon, const std::string& caption,
                                         const std::string& text, QWidget* owner) {
  // A failed message uses up one count and is not logged, so calls holds only messages that were
  // shown.
  if (failMessages > 0) {
    --failMessages;
    return false;
  }
  calls.push_back({Kind::message, icon, caption, text, owner != nullptr, {}});
  return true;
}

UiAnswer RecordingUserInterface::NextAnswer() {
  if (answers.empty()) return defaultAnswer;
  UiAnswer a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> RecordingUserInterface::NextFile() {
  // An empty entry in the queue is a scripted cancel and is used up like a path.
  if (files.empty()) return std::nullopt;
  std::optional<std::string> f = files.front();
  files.pop_front();
  return f;
}

UiAnswer RecordingUserInterface::AskYesNo(const std::string& caption, const std::string& text,
                                          QWidget* owner) {
  calls.push_back({Kind::yesNo, UiIcon::question, caption, text, owner != nullptr, {}});
  UiAnswer a = NextAnswer();
  // Anything but yes becomes no, so an unscripted question answers no although defaultAnswer
  // starts as cancel.
  return a == UiAnswer::yes ? UiAnswer::yes : UiAnswer::no;
}

UiAnswer RecordingUserInterface::AskYesNoCancel(const std::string& caption,
                                                const std::string& text, QWidget* owner) {
  calls.push_back({Kind::yesNoCancel, UiIcon::question, caption, text, owner != nullptr, {}});
  UiAnswer a = NextAnswer();
  return a == UiAnswer::ok ? UiAnswer::yes : a;  // an OK script entry means yes
}

std::optional<std::string> RecordingUserInterface::ChooseOpenFile(const UiFileRequest& request,
                                                                  QWidget* owner) {
  calls.push_back({Kind::openFile, UiIcon::question, request.caption, {}, owner != nullptr, request});
  // Set even when the scripted choice is a cancel. With chosenFilter 2 the caller reads 2; with -1
  // it gets its own filterIndex back.
  if (request.chosenFilter) *request.chosenFilter = chosenFilter >= 0 ? chosenFilter : request.filterIndex;
  return NextFile();
}

std::optional<std::string> RecordingUserInterface::ChooseSaveFile(const UiFileRequest& request,
                                                                  QWidget* owner) {
  calls.push_back({Kind::saveFile, UiIcon::question, request.caption, {}, owner != nullptr, request});
  if (request.chosenFilter) *request.chosenFilter = chosenFilter >= 0 ? chosenFilter : request.filterIndex;
  return NextFile();
}
