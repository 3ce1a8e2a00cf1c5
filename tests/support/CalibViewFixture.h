#pragma once

// The surroundings of a test of the program's main view: preferences of its own whose
// [General] "path" is a program directory holding the program file (the configuration
// check wants it), the photograph windows of the maker given to Prepare, and the
// calibrator's dialogs cleared for the test's own answers. The test makes the view;
// TearDown closes it and puts back the windows' maker, the dialogs and the current
// directory.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <fstream>
#include <memory>

#include "Calib/app/CalibDialogs.h"
#include "Calib/app/CalibView.h"
#include "Calib/app/PhotoWindows.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace calib3::testing {

class CalibViewFixture : public ::testing::Test {
 protected:
  void Prepare(PhotoWindowsMaker maker) {
    previousDir = QDir::currentPath();
    std::ofstream(data.file("calib3")).put('x');
    settings->WriteString("path", data.path().c_str());
    SetPhotoWindowsMaker(maker);
    GetCalibDialogs() = CalibDialogs{};
  }

  void TearDown() override {
    view.reset();
    SetPhotoWindowsMaker(nullptr);
    GetCalibDialogs() = CalibDialogs{};
    QDir::setCurrent(previousDir);
  }

  ScopedPreferences settings;
  TempDir data;
  TempDir work;
  RecordingUserInterface recording;
  QString previousDir;
  std::unique_ptr<CalibView> view;
};

}  // namespace calib3::testing
