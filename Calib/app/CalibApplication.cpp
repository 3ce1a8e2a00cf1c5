/*
 * Routes each event through one guarded delivery, which turns an escaped exception into a message
 * and a false result.
 */
#include "Calib/app/CalibApplication.h"

#include <new>
#include <string>

#include "Calib/app/AppMain.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"

namespace {

constexpr int kStringUncaughtInEvent = 4150;

}  // namespace

CalibApplication::CalibApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CalibApplication::notify(QObject* receiver, QEvent* event) { return NotifyGuarded(*this, receiver, event); }

bool CalibApplication::NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event) {
  try {
    // The qualified name bypasses the virtual override; a plain notify call on a CalibApplication
    // would come back here without end.
    return app.QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (...) {
    // Building or showing the message may itself throw.
    try {
      const std::string kind = UncaughtExceptionKind();
      WarnUser(kStringUncaughtInEvent, kind.c_str());
    } catch (...) {
      // Nothing more can be said.
    }
  }
  return false;
}
