/*
 * Holds the one service in use: a null pointer means the Qt service, which is built on its first
 * use.
 */
#include "platform/ui/HelpService.h"

#include "platform/ui/QtHelpService.h"

namespace {

HelpService* installed = nullptr;

HelpService& QtService() {
  static QtHelpService qt;
  return qt;
}

}  // namespace

HelpService& CurrentHelpService() { return installed ? *installed : QtService(); }

HelpService* SetHelpService(HelpService* service) {
  HelpService* previous = installed;
  installed = service;
  return previous;
}
