/*
 * Drives the dialog through its real widgets, with typed keys, mouse clicks and row changes, and
 * checks both what the widgets show and what ends up in the camera. A RecordingUserInterface,
 * created before the dialog, collects the warnings, so a test can count them and read their
 * wording. The tests cover an edit carried through to OK, both ways of cancelling, refused
 * squareness values and a fiducial that is still marked.
 */
#include "Tarquil/shell/FiducialsDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/shell/CameraPresets.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/ui/RecordingUserInterface.h"

namespace {

// Type 6 is one of the two types whose fiducials the user defines, so with no photograph added
// Delete can be enabled by selecting an entry.
std::unique_ptr<Camera> UserCamera() {
  auto camera = std::make_unique<Camera>();
  camera->SetCameraType(6);
  camera->SetHasFiducials(1);
  CameraPresets::AddFiducialLine(camera.get(), "A 1 2");
  CameraPresets::AddFiducialLine(camera.get(), "B 3 4");
  return camera;
}

Fiducial* FiducialAt(const Camera& camera, int i) {
  return static_cast<Fiducial*>(camera.GetFiducials()->idAt(i));
}

// Selecting all first makes the keys replace the old text. They arrive as key events and so count
// as typing, which text set by code does not.
void Retype(QLineEdit* edit, const char* text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

void Click(FiducialsDlg& dialog, int id) {
  QTest::mouseClick(dialog.Control<QPushButton>(id), Qt::LeftButton);
}

TEST(FiducialsDlg, TypedValuesFollowTheListAndReachTheCameraOnOk) {
  RecordingUserInterface ui;
  auto camera = UserCamera();
  FiducialsDlg dialog(nullptr, camera.get());
  auto* list = dialog.Control<QListWidget>(FiducialsDlg::kList);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(dialog.Control<QLineEdit>(51)->text(), "A");
  // Row 0 is selected at the start, but Delete waits for a selection made afterwards; moving to
  // row 1 below enables it.
  EXPECT_FALSE(dialog.Item(FiducialsDlg::kDelete)->isEnabled());
  EXPECT_TRUE(dialog.Control<QCheckBox>(FiducialsDlg::kCalibrate)->isChecked() ==
              (camera->GetPixelSquareness().Fixed() == 0));

  Retype(dialog.Control<QLineEdit>(51), "Top");
  Retype(dialog.Control<QLineEdit>(52), "1.2 cm");
  // Leaving row 0 commits its fields: 1.2 cm becomes 12 mm, and the line is rebuilt with two
  // decimals.
  list->setCurrentRow(1);
  EXPECT_EQ(list->item(0)->text(), "Top  12.00   2.00");
  EXPECT_EQ(dialog.Control<QLineEdit>(51)->text(), "B");
  EXPECT_TRUE(dialog.Item(FiducialsDlg::kDelete)->isEnabled());

  // A bad number keeps the entry selected with its text.
  Retype(dialog.Control<QLineEdit>(53), "four");
  list->setCurrentRow(0);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(dialog.Control<QLineEdit>(53)->text(), "four");
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("incorrectly formated"), std::string::npos);
  // The field must parse again before Add, which commits the entry shown first and would refuse
  // otherwise.
  Retype(dialog.Control<QLineEdit>(53), "4.5");

  Click(dialog, FiducialsDlg::kAdd);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(list->item(2)->text(), "Unnamed   0.00   0.00");

  Click(dialog, FiducialsDlg::kOk);
  EXPECT_EQ(dialog.Result(), 1);
  EXPECT_FALSE(dialog.WasCancelled());
  EXPECT_EQ(ui.waitBegins, 1);
  ASSERT_EQ(camera->GetFiducials()->count(), 3);
  EXPECT_STREQ(FiducialAt(*camera, 0)->GetName().gets(), "Top");
  EXPECT_DOUBLE_EQ(FiducialAt(*camera, 1)->GetPosition().y(), 4.5);
  EXPECT_STREQ(FiducialAt(*camera, 2)->GetName().gets(), "Unnamed");
}

TEST(FiducialsDlg, CancelAndTheCloseBoxLeaveTheCamera) {
  RecordingUserInterface ui;
  auto camera = UserCamera();
  // The same camera serves both rounds, so the second one also shows that the first left nothing
  // behind.
  for (bool closeBox : {false, true}) {
    FiducialsDlg dialog(nullptr, camera.get());
    Retype(dialog.Control<QLineEdit>(51), "Gone");
    Click(dialog, FiducialsDlg::kAdd);
    if (closeBox)
      dialog.reject();
    else
      Click(dialog, FiducialsDlg::kCancel);
    EXPECT_TRUE(dialog.WasCancelled());
    EXPECT_EQ(camera->GetFiducials()->count(), 2);
    EXPECT_STREQ(FiducialAt(*camera, 0)->GetName().gets(), "A");
  }
}

TEST(FiducialsDlg, APixelSquarenessOfZeroOrBelowIsRefused) {
  RecordingUserInterface ui;
  auto camera = UserCamera();
  const double before = camera->GetPixelSquareness().GetValue();
  // The first three parse as numbers but are not above zero; x does not parse at all. Both cases
  // give the same message.
  for (const char* typed : {"0", "-1", "0.0", "x"}) {
    FiducialsDlg dialog(nullptr, camera.get());
    ui.Clear();
    Retype(dialog.Control<QLineEdit>(54), typed);
    // The rename is valid by itself, yet it must not reach the camera, because Ok checks the
    // squareness before it writes anything.
    Retype(dialog.Control<QLineEdit>(51), "Renamed");
    Click(dialog, FiducialsDlg::kOk);
    EXPECT_EQ(dialog.Result(), 0) << typed;  // still open
    ASSERT_EQ(ui.MessageTexts().size(), 1u) << typed;
    EXPECT_NE(ui.MessageTexts()[0].find("incorrectly formated"), std::string::npos) << typed;
    EXPECT_DOUBLE_EQ(camera->GetPixelSquareness().GetValue(), before) << typed;
    EXPECT_STREQ(FiducialAt(*camera, 0)->GetName().gets(), "A") << typed;
  }
  FiducialsDlg dialog(nullptr, camera.get());
  Retype(dialog.Control<QLineEdit>(54), "0.9");
  Click(dialog, FiducialsDlg::kOk);
  EXPECT_EQ(dialog.Result(), 1);
  EXPECT_DOUBLE_EQ(camera->GetPixelSquareness().GetValue(), 0.9);
}

TEST(FiducialsDlg, MarkedFiducialShowsItsMarkCount) {
  RecordingUserInterface ui;
  auto camera = UserCamera();
  // Each FiducialPoint adds one mark to the first fiducial, which gives the count of 2 in the
  // message below.
  FiducialPoint first(Point2DRandom(), FiducialAt(*camera, 0), nullptr);
  FiducialPoint second(Point2DRandom(), FiducialAt(*camera, 0), nullptr);
  FiducialsDlg dialog(nullptr, camera.get());
  auto* list = dialog.Control<QListWidget>(FiducialsDlg::kList);
  dialog.show();
  // Clicks in the list, as the user selects.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(dialog.Control<QLineEdit>(51)->text(), "B");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(dialog.Control<QLineEdit>(51)->text(), "A");
  Click(dialog, FiducialsDlg::kDelete);
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"This fiducial can not be deleted. It is still marked on 2 photographs."});
  Click(dialog, FiducialsDlg::kOk);
  EXPECT_EQ(camera->GetFiducials()->count(), 2);
}

}  // namespace
