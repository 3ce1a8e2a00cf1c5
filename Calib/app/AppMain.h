#pragma once

// The calibrator's entry point, called by main with the program's arguments once the
// QApplication exists. Makes the settings object on "calib3.ini", the main view and the
// progress monitor, opens a camera file named as first argument (extension "CAM", in
// any case) or a project file (extension "QRJ"), shows the main window maximised, runs
// the event loop and tears everything down again in the order view, progress monitor,
// settings. An exception that escapes (also one kept from an event handler) is reported
// once as string 377 with the kind's name. Returns 1.

#include <functional>
#include <string>

class CalibView;

// The event loop: QApplication::exec unless a test runs its own (which gets the view).
using AppEventLoop = std::function<int(CalibView* view)>;

int AppMain(int argc, char** argv, const AppEventLoop& loop = {});

// The kind name of the exception being handled, as the last-resort report names it
// ("UserTerminated", "Divide by zero", "CFile", ..., "-type unknown-"). Call only
// inside a catch block.
std::string UncaughtExceptionKind();
