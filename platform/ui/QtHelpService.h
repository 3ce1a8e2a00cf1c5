#pragma once

// Help through the desktop: the help file is opened with the handler the desktop has
// for its type. The desktop's viewers take no topic, so the file opens at its start
// whatever the command.

#include "platform/ui/HelpService.h"

class QtHelpService : public HelpService {
 public:
  bool ShowHelp(const std::string& file, HelpCommand command, const std::string& keyword,
                QWidget* owner) override;

  // The existing regular file that file names: itself when it has a folder, else the
  // first of file in the current folder and programDir/file; empty when there is none.
  static std::string Locate(const std::string& file, const std::string& programDir);
};
