/*
 * Checks that dialogs lay out without faults, by building each one and collecting what
 * DialogLayoutFaults reports. The parameterized suite takes its cases from the template table and
 * builds bare dialogs at two font sizes, with the fixture changing the application font around
 * each case. The plain tests build dialogs through their own classes, step through their combo
 * boxes, and check that the table holds certain names. An empty fault list is the passing result
 * throughout.
 */
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Calib/solve/CalibrateStages.h"
#include "Tarquil/framework/KarvinDialog.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/AboutDlg.h"
#include "Tarquil/shell/CameraInfo.h"
#include "Tarquil/shell/CameraInfoModel.h"
#include "Tarquil/shell/CameraTypeDlg.h"
#include "Tarquil/shell/ChooseResolution.h"
#include "Tarquil/shell/ExportVRML.h"
#include "Tarquil/shell/FiducialsDlg.h"
#include "Tarquil/shell/Splash.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/DialogLayout.h"
#include "tests/support/ScopedPreferences.h"

namespace {

// Every dialog built from a template, as its constructor leaves it: placeholders
// hidden (by its panels or the windows put over them).
struct LayoutCase {
  std::string dialog;
  double fontScale;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing case, for
// example "AboutDlg at font x2".
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.dialog << " at font x" << c.fontScale; }

std::vector<LayoutCase> AllDialogs() {
  std::vector<LayoutCase> cases;
  // Each template gives two neighbouring cases, at normal and doubled font size.
  for (const std::string& name : DialogTemplateNames())
    for (double scale : {1.0, 2.0}) cases.push_back({name, scale});
  return cases;
}

class DialogLayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // The fixture is constructed before the test body, so the dialog is built with the scaled font
  // already in place. A 9 point font becomes 18 at scale 2.
  DialogLayoutTest() : font(QApplication::font()) {
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * GetParam().fontScale);
    QApplication::setFont(scaled);
  }
  // The font is global to the application; without this, later tests would start from the scaled
  // one.
  ~DialogLayoutTest() override { QApplication::setFont(font); }

 private:
  QFont font;
};

TEST_P(DialogLayoutTest, EveryControlShowsWholeAndApart) {
  const DialogTemplate* found = FindDialogTemplate(GetParam().dialog);
  ASSERT_NE(found, nullptr);
  KarvinDialog dialog(GetParam().dialog.c_str(), nullptr);
  // A plain KarvinDialog has no derived constructor to cover or hide the placeholder frames, so
  // the test hides them before measuring.
  for (const DialogItem& item : found->items)
    if (item.kind == DialogItem::Kind::blackFrame) dialog.Item(item.id)->hide();
  // A second run under QT_SCALE_FACTOR=2 renders at 200 %.
  if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
    EXPECT_EQ(dialog.devicePixelRatioF(), std::atof(factor));
  }
  const std::vector<std::string> faults = DialogLayoutFaults(dialog);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

INSTANTIATE_TEST_SUITE_P(ProgramDialogs, DialogLayoutTest, ::testing::ValuesIn(AllDialogs()),
                         [](const auto& info) {
                           // Test names must be unique, so the scale is part of them: 2.0 becomes
                           // the suffix "_font200".
                           return info.param.dialog + "_font" +
                                  std::to_string(static_cast<int>(info.param.fontScale * 100));
                         });

// The dialogs as their own constructors build and fill them (each combo box with
// every entry chosen in turn).
TEST(DialogLayout, FilledDialogsShowEveryControlWhole) {
  RecordingUserInterface ui;
  int chosen = 0;
  {
    // The inner block ends these preferences before the next set is created, so the empty and
    // filled cases stay apart.
    ScopedPreferences none;  // no sample cameras
    CameraTypeDlg empty(nullptr, &chosen);
    EXPECT_EQ(DialogLayoutFaults(empty), std::vector<std::string>{});
  }
  ScopedPreferences settings;
  settings->WriteInt("NumCameras", 1, "Cameras");
  settings->WriteString("Camera1", "Hasselblad 500 C/M with Zeiss Planar,1,2,3,4,5,0,0,0,0,4", "Cameras");
  // The dialogs receive the addresses of these locals, so they are declared ahead of the factories
  // and outlive every dialog.
  int result = 0, index = 0, cancelled = 0;
  Camera* created = nullptr;
  Camera camera;
  Project project;
  // Factories rather than finished dialogs: each is built inside the loop, after the preferences
  // are written, and destroyed before the next.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<KarvinDialog>()>>> dialogs = {
      {"CalibrateStages", [&] { return std::make_unique<CalibrateStages>(nullptr, &result); }},
      {"AboutDlg", [&] { return std::make_unique<AboutDlg>(nullptr, "Camera Calibrator"); }},
      {"Splash", [&] { return std::make_unique<Splash>(nullptr); }},
      {"ChooseResolution", [&] { return std::make_unique<ChooseResolution>(nullptr); }},
      {"CameraTypeDlg", [&] { return std::make_unique<CameraTypeDlg>(nullptr, &index); }},
      {"NewCameraInfo", [&] { return std::make_unique<CameraInfo>(nullptr, &created, 1, &cancelled, 1); }},
      {"FiducialsDlg", [&] { return std::make_unique<FiducialsDlg>(nullptr, &camera); }},
      {"ExportVRML", [&] { return std::make_unique<ExportVRML>(nullptr, &project); }},
      {"ExportVRML unfolded", [&] {
         auto dialog = std::make_unique<ExportVRML>(nullptr, &project);
         // Unfolding is driven by a real click, so the button's handler is exercised along with
         // the larger layout.
         QTest::mouseClick(dialog->Control<QPushButton>(15), Qt::LeftButton);
         EXPECT_EQ(dialog->IsExpanded(), 1);
         return dialog;
       }}};
  for (const auto& [name, make] : dialogs) {
    SCOPED_TRACE(name);
    std::unique_ptr<KarvinDialog> dialog = make();
    EXPECT_EQ(DialogLayoutFaults(*dialog), std::vector<std::string>{});
    for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
      for (int i = 0; i < combo->count(); ++i) {
        // A failure then names the chosen entry as well as the dialog.
        SCOPED_TRACE(combo->itemText(i).toStdString());
        combo->setCurrentIndex(i);
        EXPECT_EQ(DialogLayoutFaults(*dialog), std::vector<std::string>{});
      }
    }
  }
  delete created;
}

// The parameterized suite tests only what the table lists, so a dialog missing from the table
// would go unnoticed there.
TEST(DialogLayout, TheTableHoldsTheProgramsDialogs) {
  const std::vector<std::string> names = DialogTemplateNames();
  for (const char* name : {"ScaleDlg", "CalibrateStages", "OpenPhotographs", "NewCameraInfo", "ExportVRML"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

}  // namespace
