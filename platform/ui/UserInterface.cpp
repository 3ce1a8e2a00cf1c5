/*
 * Holds the pointer to the installed interface; while it is null, callers get a Qt one built on
 * first use.
 */
#include "platform/ui/UserInterface.h"

#include "platform/ui/QtUserInterface.h"

namespace {

UserInterface* installed = nullptr;

UserInterface& QtInterface() {
  static QtUserInterface qt;
  return qt;
}

}  // namespace

UserInterface& CurrentUserInterface() { return installed ? *installed : QtInterface(); }

UserInterface* SetUserInterface(UserInterface* ui) {
  UserInterface* previous = installed;
  installed = ui;
  return previous;
}
