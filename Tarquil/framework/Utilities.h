#pragma once

// Small helpers of the framework.

#include <string>

// pi / 180.
extern const double kDegreesToRadians;

// Formats the text and writes it with "\r\n" to the debug output: standard error
// when the environment variable CALIB3_DEBUG is set, else nowhere. Gives 0.
int DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Free bytes, for an unprivileged user, on the file system that holds path (a
// directory or a file in it; empty: the current directory); 0 when the query fails.
double FreeDiskSpace(const std::string& path);

// Hooks around the main routine: OnStartup routes the class library's error reports
// to error boxes of the installed user interface; OnShutdown restores its default.
void OnStartup();
void OnShutdown();
