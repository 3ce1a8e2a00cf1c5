#pragma once

// The help engine: opens a help file at a keyword, at its keyword search or at its
// contents. The program uses QtHelpService; tests install a RecordingHelpService.
//
//   if (!CurrentHelpService().ShowHelp(file, HelpCommand::keyword, "Progress Dialog", owner))
//     ... report that the file cannot be found

#include <string>

class QWidget;

enum class HelpCommand { keyword, partialKeyword, contents };

class HelpService {
 public:
  virtual ~HelpService() = default;

  // Opens file (a name without a folder is looked for in the current folder and beside
  // the program); keyword is the topic for keyword and the partial keyword for
  // partialKeyword. False when the file cannot be found or opened.
  virtual bool ShowHelp(const std::string& file, HelpCommand command, const std::string& keyword,
                        QWidget* owner) = 0;
};

// The installed service; the Qt one when none was installed.
HelpService& CurrentHelpService();

// Installs service (not owned; null restores the Qt one) and returns the previous one.
HelpService* SetHelpService(HelpService* service);
