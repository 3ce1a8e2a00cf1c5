#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Tarquil/exchange/ShapeFileReaders.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"

int main(int argc, char** argv) {
  // Tests never open real windows.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Qt's own settings (the file dialogs' columns, history) neither come from nor go to
  // the user's: every run starts from Qt's defaults.
  QTemporaryDir qtSettings;
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, qtSettings.path());
  // No test may block on a real message box: boxes are recorded unless a test installs its own.
  RecordingUserInterface quiet;
  // Nor open a help viewer.
  RecordingHelpService quietHelp;
  // The shape readers, as the programs install them at start-up.
  InstallShapeFileReaders();
  return RUN_ALL_TESTS();
}
