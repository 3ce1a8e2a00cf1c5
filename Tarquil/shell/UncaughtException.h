#pragma once

// An exception that escaped an event handler cannot travel through Qt's event loop. It
// is kept here, the loop is asked to end, and the main routine rethrows it after the
// loop returns, inside its own guard, which reports it and tears the program down.

#include <exception>

// Keeps e (the first one only) and asks the running event loop to end.
void KeepUncaughtException(std::exception_ptr e);
// The kept exception (null when none), which is forgotten.
std::exception_ptr TakeUncaughtException();
