#pragma once

// Help in the program's own window (HelpWindow): the help document (HTML) is shown at
// the topic asked for, with no web browser needed. A keyword opens its topic's anchor (the keyword in lower case
// with every run of other characters than letters and digits as one "-": "Progress
// Dialog" is "#progress-dialog"); a keyword without a topic and a search open the
// document's index and find the word ("#search=word" in the address), the contents
// "#contents".

#include <QUrl>

#include "platform/ui/HelpService.h"

class QtHelpService : public HelpService {
 public:
  bool ShowHelp(const std::string& file, HelpCommand command, const std::string& keyword,
                QWidget* owner) override;

  // The existing regular file that file names: itself when it has a folder, else the
  // first of file in the current folder, programDir, programDir/../share/calib3/help
  // (installed) and the source tree's help folder (tests, runs from the build tree);
  // empty when there is none.
  static std::string Locate(const std::string& file, const std::string& programDir);
  // The address that shows the request in the document at path.
  static QUrl HelpUrl(const std::string& path, HelpCommand command, const std::string& keyword);
  // The anchor of a keyword's topic.
  static std::string TopicAnchor(const std::string& keyword);
};
