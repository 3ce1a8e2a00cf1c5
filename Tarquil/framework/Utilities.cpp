/*
 * Environment-gated tracing to standard error, a free-space query, and a pair of hooks that
 * install and remove the class library's error handler; the handler looks up the user interface at
 * each report, so the one current at that moment shows the box.
 */
#include "Tarquil/framework/Utilities.h"

#include <sys/statvfs.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "platform/classlib/VObject.h"
#include "platform/ui/UserInterface.h"

const double kDegreesToRadians = 3.141592653589793 / 180.0;

int DebugPrint(const char* format, ...) {
  if (!std::getenv("CALIB3_DEBUG")) return 0;
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  std::fprintf(stderr, "%s\r\n", text.c_str());
  return 0;
}

double FreeDiskSpace(const std::string& path) {
  struct statvfs fs;
  std::string where = path.empty() ? "." : path;
  // A file that does not exist yet: ask for its directory.
  while (statvfs(where.c_str(), &fs) != 0) {
    // With /data/new/a.cch and its directory missing, the next tries are /data/new and then /data.
    size_t slash = where.find_last_of('/');
    if (slash == std::string::npos) return 0.0;
    where = slash == 0 ? "/" : where.substr(0, slash);
  }
  // Both factors become double before the product, so a large volume cannot overflow an integer.
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

void OnStartup() {
  // The class library's own reports become the program's error boxes.
  SetClassLibErrorHandler([](const std::string& text, const std::string& caption) {
    if (!CurrentUserInterface().ShowMessage(UiIcon::error, caption, text, messageOwner)) {
      ReportLowMemory();
    }
  });
}

void OnShutdown() { SetClassLibErrorHandler({}); }
