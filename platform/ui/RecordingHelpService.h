#pragma once

// A HelpService for tests: records every request and answers as told.
//
//   RecordingHelpService help;      // installed for its lifetime
//   help.found = false;             // the file "cannot be found"
//   RunHelpCommand();
//   EXPECT_EQ(help.requests[0].keyword, "Progress Dialog");

#include <string>
#include <vector>

#include "platform/ui/HelpService.h"

class RecordingHelpService : public HelpService {
 public:
  struct Request {
    std::string file;
    HelpCommand command;
    std::string keyword;
    bool hasOwner;
  };

  // Installs itself; the destructor puts the previous service back.
  RecordingHelpService();
  ~RecordingHelpService() override;

  bool ShowHelp(const std::string& file, HelpCommand command, const std::string& keyword,
                QWidget* owner) override;

  std::vector<Request> requests;
  bool found = true;  // the answer of every request

 private:
  HelpService* previous;
};
