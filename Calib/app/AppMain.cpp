/*
 * Runs the program from start-up to teardown around an event loop that the caller may replace. The
 * settings, the view and the progress monitor are built in that order inside one try block, then a
 * file named on the command line is opened and the window shown. Exceptions that leave the block,
 * and those kept by event handlers, end in one warning. The teardown below the block runs on both
 * paths.
 */
#include "Calib/app/AppMain.h"

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

#include "Calib/app/CalibDialogs.h"
#include "Calib/app/CalibPhotoWindows.h"
#include "Calib/app/PhotoWindows.h"
#include "Calib/app/CalibView.h"
#include "Tarquil/exchange/ShapeFileReaders.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/framework/Folders.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/framework/Utilities.h"
#include "Tarquil/shell/UncaughtException.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VPathString.h"

namespace {

constexpr int kStringUncaught = 377;
constexpr int kStringProjectType = 361;
constexpr int kStringCameraType = 515;
constexpr int kStringIniFile = 4004;
constexpr int kStringCannotOpen = 404;

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The argument names an existing file of that type: its extension, in any case, is the
// type's ("CAM" for cameras, "QRJ" for projects).
bool IsFileOfType(const std::string& path, int typeString) {
  if (!classlib::FileExists(path)) return false;
  return UpperCase(VPathString(path).extension().str()) == UpperCase(LoadText(typeString));
}

}  // namespace

std::string UncaughtExceptionKind() {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type; with
    // none being handled this would end the program.
    throw;
  } catch (const UserTerminatedException&) {
    return "UserTerminated";
  } catch (const MathException& e) {
    switch (e.GetKind()) {
      case MathException::kKindInvalidNumber:
        return "Invalid number";
      case MathException::kKindOverflow:
        return "Overflow";
      case MathException::kKindUnderflow:
        return "Underflow";
      case MathException::kKindDivideByZero:
        return "Divide by zero";
      default:
        return "Math";
    }
  } catch (const std::bad_alloc&) {
    return "CMemory";
  } catch (const NotSupportedException&) {
    return "CNotSupported";
  } catch (const FileException&) {
    return "CFile";
  } catch (...) {
    return "-type unknown-";
  }
}

int AppMain(int argc, char** argv, const AppEventLoop& loop) {
  StartDirectory();  // before anything moves the current folder
  // Loaded before the try block, so the handler at the end has its text ready whatever fails.
  std::string uncaughtText = LoadText(kStringUncaught);
  if (uncaughtText.empty()) uncaughtText = FormatText("Uncaught %%s exception in main");
  // The three owners stand outside the try block so that they outlive an exception and can be
  // released in a fixed order.
  std::unique_ptr<Preferences> settings;
  std::unique_ptr<CalibView> view;
  std::unique_ptr<ProgressMonitor> monitor;
  Preferences* previousSettings = preferences;
  try {
    InstallFPHandler();
    // From here the class library's reports are the program's error boxes.
    OnStartup();
    settings = std::make_unique<Preferences>(LoadText(kStringIniFile).c_str());
    preferences = settings.get();
    // These registrations come before the view is made and before the named file is opened, so
    // both already find them in place.
    InstallCalibDialogs();
    InstallShapeFileReaders();
    SetPhotoWindowsMaker(&MakeCalibPhotoWindows);
    view = std::make_unique<CalibView>();
    // Windows without an icon of their own (dialogs, message boxes) carry the program's.
    QApplication::setWindowIcon(view->windowIcon());
    PreloadLowMemoryMessages(view->GetAppName());
    monitor = std::make_unique<ProgressMonitor>();
    monitor->SetAppView(view.get());
    monitor->SetCallback(view.get(), &CalibView::progressStarted);
    StartInLastFolder();
    if (argc >= 2 && argv[1] && *argv[1]) {
      try {
        // StartInLastFolder may have moved the current folder, so a relative argument is resolved
        // against the folder recorded at the top.
        const std::string path = FromStartDirectory(argv[1]);
        if (IsFileOfType(path, kStringCameraType)) {
          view->openCameraFile(path.c_str());
        } else if (IsFileOfType(path, kStringProjectType)) {
          view->openCalibrationProjectFile(path.c_str());
        } else if (!view->WasClosed()) {
          // Missing, or neither a camera nor a project by its name: said, not ignored.
          const bool camera = UpperCase(VPathString(path).extension().str()) == UpperCase(LoadText(kStringCameraType));
          WarnUser(kStringCannotOpen, VPathString(path).fileName().str().c_str(),
                   LoadText(camera ? kStringCameraType : kStringProjectType).c_str());
        }
      } catch (const std::bad_alloc&) {
      } catch (const Exception&) {
      }
    }
    messageOwner = view.get();
    // A failed configuration check has closed the view already: the program ends.
    if (!view->WasClosed()) {
      view->ShowWithSplash(ProjectView::kShowMaximised);
      if (loop) {
        loop(view.get());
      } else {
        QApplication::exec();
      }
    }
    // An exception kept by an event handler did not leave the loop; rethrowing it here sends it
    // through the same report as one that did.
    if (std::exception_ptr kept = TakeUncaughtException()) std::rethrow_exception(kept);
  } catch (...) {
    std::string kind = UncaughtExceptionKind();
    ShowWarning(uncaughtText.c_str(), kind.c_str());
  }
  // Cleared before the view is destroyed, so that no message box can take a dead window as its
  // owner.
  messageOwner = nullptr;
  view.reset();
  monitor.reset();
  // The global goes back to its earlier value while the settings object still exists, so it is not
  // left pointing at freed memory.
  if (preferences == settings.get()) preferences = previousSettings;
  settings.reset();
  OnShutdown();
  return 1;
}
