/*
 * Puts itself in place as the help service while it lives, then restores the previous one, logging
 * requests instead of showing help.
 */
#include "platform/ui/RecordingHelpService.h"

RecordingHelpService::RecordingHelpService() { previous = SetHelpService(this); }

RecordingHelpService::~RecordingHelpService() { SetHelpService(previous); }

bool RecordingHelpService::ShowHelp(const std::string& file, HelpCommand command,
                                    const std::string& keyword, QWidget* owner) {
  requests.push_back({file, command, keyword, owner != nullptr});
  return found;
}
