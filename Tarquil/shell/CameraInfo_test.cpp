/*
 * Drives the real CameraInfo and CameraTypeDlg widgets with clicks, key strokes and combo changes.
 * CameraInfo gets the address of the caller's camera pointer and of a cancelled flag, and the
 * tests check that an accepted OK changes the camera and that nothing before it does. Messages end
 * up in RecordingUserInterface, which is created before the dialog. Dialogs opened from within
 * CameraInfo are answered by a run hook instead of a modal loop.
 */
#include "Tarquil/shell/CameraInfo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "Tarquil/shell/CameraPresets.h"
#include "Tarquil/shell/CameraTypeDlg.h"
#include "Tarquil/shell/FiducialsDlg.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedPreferences.h"

namespace {

using M = CameraInfoModel;

// Stands in for the modal loops of the dialogs run while the test's one runs.
class ScopedRunHook {
 public:
  // SetRunHook returns the hook it replaces. The destructor puts that one back, so a lambda
  // holding references to a test's locals does not stay installed after the test; declare the hook
  // after those locals.
  explicit ScopedRunHook(KarvinDialog::RunHook hook)
      : previous(KarvinDialog::SetRunHook(std::move(hook))) {}
  ~ScopedRunHook() { KarvinDialog::SetRunHook(previous); }

 private:
  KarvinDialog::RunHook previous;
};

// With everything selected, the first key replaces the old text. Key strokes also make the edit
// emit textEdited, which setText does not.
void Retype(QLineEdit* edit, const char* text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

void Click(KarvinDialog& dialog, int id) {
  QTest::mouseClick(dialog.Control<QPushButton>(id), Qt::LeftButton);
}

double Focal(const Camera& camera) {
  RandomVariable focal;
  camera.GetFocalLength(focal, 1);
  return focal.GetValue();
}

std::unique_ptr<Camera> UserFilmCamera() {
  auto camera = std::make_unique<Camera>();
  camera->SetCameraType(6);
  camera->SetName("Old");
  camera->SetHasFiducials(1);
  camera->SetFocalLength(RandomVariable(100.0), 1);
  camera->SetFormatSize(Point2DRandom(RandomVariable(60.0), RandomVariable(60.0)), 1);
  // Goes through the preset parser, so the text stands for a fiducial named Left at x = 1, y = 30.
  CameraPresets::AddFiducialLine(camera.get(), "Left 1 30");
  return camera;
}

TEST(CameraInfo, CreateNewCameraMakesTheCallersCameraOnOk) {
  RecordingUserInterface ui;
  Camera* camera = nullptr;
  // The odd start value shows that the constructor itself sets the flag to 1, so a dialog closed
  // without OK counts as cancelled.
  int cancelled = -5;
  CameraInfo dialog(nullptr, &camera, 1, &cancelled, 1);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(dialog.windowTitle(), "Camera Information");
  EXPECT_STREQ(dialog.className(), "CameraInfo");
  auto* combo = dialog.Control<QComboBox>(M::kType);
  ASSERT_EQ(combo->count(), 8);
  EXPECT_EQ(combo->itemText(4), "Digital");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kFocal)->text(), "50.0000");
  EXPECT_EQ(dialog.Control<QListWidget>(CameraInfo::kFiducialList)->count(), 2);
  EXPECT_EQ(dialog.Control<QLabel>(CameraInfo::kCalibrated)->text(), "no");

  Click(dialog, CameraInfo::kOk);  // no name yet
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The Camera must have a non-blank name."});
  // A refused OK only reports the message; no camera is made and the flag still says cancelled.
  EXPECT_EQ(camera, nullptr);
  EXPECT_EQ(cancelled, 1);

  QTest::keyClicks(dialog.Control<QLineEdit>(M::kName), "Karvin");
  Click(dialog, CameraInfo::kOk);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(dialog.Result(), 1);
  ASSERT_NE(camera, nullptr);
  std::unique_ptr<Camera> made(camera);
  EXPECT_STREQ(made->GetName().gets(), "Karvin");
  EXPECT_EQ(made->GetCameraType(), 0);
  EXPECT_EQ(made->GetFiducials()->count(), 2);
}

TEST(CameraInfo, TypeChoiceShowsThePresetAndRefusesFilmWithoutFiducials) {
  RecordingUserInterface ui;
  auto camera = UserFilmCamera();
  Camera* pointer = camera.get();
  int cancelled = 0;
  CameraInfo dialog(nullptr, &pointer, 1, &cancelled, 1);
  auto* combo = dialog.Control<QComboBox>(M::kType);
  EXPECT_EQ(combo->currentIndex(), 6);
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kName)->text(), "Old");
  EXPECT_EQ(dialog.Control<QListWidget>(CameraInfo::kFiducialList)->item(0)->text(),
            "Left   1.00  30.00");
  EXPECT_TRUE(dialog.Item(CameraInfo::kModify)->isEnabled());

  // 12 cm is read as 120 mm when the type changes, which is why the field says "120.0000" once
  // type 6 is back.
  Retype(dialog.Control<QLineEdit>(M::kFocal), "12 cm");
  combo->setCurrentIndex(4);
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kFocal)->text(), " 8.5000");
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kName)->text(), "Old");
  for (int id : {64, 65, CameraInfo::kModify, CameraInfo::kFiducialList})
    EXPECT_FALSE(dialog.Item(id)->isEnabled()) << id;
  EXPECT_EQ(dialog.Control<QListWidget>(CameraInfo::kFiducialList)->count(), 0);

  combo->setCurrentIndex(7);
  // A refusal puts the combo back to 4, and that step back must not bring up a second message.
  EXPECT_EQ(combo->currentIndex(), 4);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("cannot be calibrated"), std::string::npos);

  combo->setCurrentIndex(6);  // back: the value typed for this type
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kFocal)->text(), "120.0000");

  Click(dialog, CameraInfo::kCancel);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(pointer, camera.get());
  // Types were switched and a length was typed, yet after Cancel the caller's camera still has its
  // type, focal length and fiducial.
  EXPECT_DOUBLE_EQ(Focal(*camera), 100.0);
  EXPECT_EQ(camera->GetCameraType(), 6);
  EXPECT_STREQ(static_cast<Fiducial*>(camera->GetFiducials()->idAt(0))->GetName().gets(), "Left");
}

TEST(CameraInfo, NotEditableLocksTypeAndSamplesAndHelpHasItsKeyword) {
  RecordingUserInterface ui;
  RecordingHelpService help;
  Camera* camera = nullptr;
  int cancelled = 0;
  CameraInfo dialog(nullptr, &camera, 0, &cancelled, 1);
  // The third constructor argument, 0 here, disables the type combo and the sample button.
  EXPECT_FALSE(dialog.Item(M::kType)->isEnabled());
  EXPECT_FALSE(dialog.Item(CameraInfo::kSampleCameras)->isEnabled());
  Click(dialog, CameraInfo::kHelp);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "Camera Information Dialog");
}

TEST(CameraInfo, SampleCameraChosenInTheDefaultsDialog) {
  RecordingUserInterface ui;
  ScopedPreferences settings;
  settings->WriteInt("NumCameras", 2, "Cameras");
  settings->WriteString("Camera1", "Studio,36,24,18,12,85,0,0,0,0,2", "Cameras");
  settings->WriteString("Camera2", "Pocket,5.1,3.8,2.5,1.9,6,0,0,0,0,4", "Cameras");
  int shown = 0;
  // Runs in place of the list's modal loop: picks the second row, Camera2, and accepts. d.Result()
  // then carries the outcome back to CameraInfo.
  ScopedRunHook hook([&](KarvinDialog& d) {
    if (auto* types = dynamic_cast<CameraTypeDlg*>(&d)) {
      ++shown;
      auto* list = types->Control<QListWidget>(CameraTypeDlg::kList);
      EXPECT_EQ(list->count(), 2);
      EXPECT_EQ(list->item(1)->text(), "Pocket");
      list->setCurrentRow(1);
      types->OnOk();
    }
    return d.Result();
  });
  auto camera = UserFilmCamera();
  Camera* pointer = camera.get();
  int cancelled = 0;
  CameraInfo dialog(nullptr, &pointer, 1, &cancelled, 1);

  Retype(dialog.Control<QLineEdit>(M::kK1), "x");  // not a number: no list
  Click(dialog, CameraInfo::kSampleCameras);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
  // The field has to hold a number again before the button opens the list.
  Retype(dialog.Control<QLineEdit>(M::kK1), "0");

  Click(dialog, CameraInfo::kSampleCameras);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(dialog.Control<QComboBox>(M::kType)->currentIndex(), 4);
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kFocal)->text(), "6");
  EXPECT_EQ(dialog.Control<QLineEdit>(M::kName)->text(), "Old");
  Click(dialog, CameraInfo::kOk);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(camera->GetCameraType(), 4);
  EXPECT_DOUBLE_EQ(Focal(*camera), 6.0);
  // The caller's camera came with HasFiducials set, so this shows that the switch to digital
  // reached it.
  EXPECT_FALSE(camera->HasFiducials());
}

TEST(CameraInfo, FiducialsReachTheCallersCameraOnlyOnOk) {
  RecordingUserInterface ui;
  bool accept = true;
  ScopedRunHook hook([&](KarvinDialog& d) {
    if (auto* fiducials = dynamic_cast<FiducialsDlg*>(&d)) {
      // Add is pressed in both passes, so they differ only in how the fiducials dialog is closed.
      QTest::mouseClick(fiducials->Control<QPushButton>(FiducialsDlg::kAdd), Qt::LeftButton);
      if (accept)
        fiducials->OnOk();
      else
        fiducials->OnCancel();
    }
    return d.Result();
  });
  auto camera = UserFilmCamera();
  // The cancelled pass must come first: both use the same camera, and the accepted pass leaves it
  // with two fiducials.
  for (bool ok : {false, true}) {
    accept = ok;
    Camera* pointer = camera.get();
    int cancelled = 0;
    CameraInfo dialog(nullptr, &pointer, 1, &cancelled, 1);
    Click(dialog, CameraInfo::kModify);
    auto* list = dialog.Control<QListWidget>(CameraInfo::kFiducialList);
    EXPECT_EQ(list->count(), ok ? 2 : 1);
    EXPECT_EQ(dialog.Model().IsModified(), ok ? 1 : 0);
    EXPECT_EQ(camera->GetFiducials()->count(), 1);
    // OK is pressed in the cancelled pass too, so a fiducial that was added and then discarded
    // would show up here as a second one.
    Click(dialog, CameraInfo::kOk);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(camera->GetFiducials()->count(), ok ? 2 : 1);
  }
  EXPECT_STREQ(static_cast<Fiducial*>(camera->GetFiducials()->idAt(1))->GetName().gets(), "Unnamed");
}

TEST(CameraInfo, TypingTheFocalLengthOfACalibratedCameraKeepsItsLens) {
  RecordingUserInterface ui;
  auto camera = std::make_unique<Camera>();
  camera->SetCameraType(4);
  camera->SetName("Calibrated");
  camera->SetCalibrated(1);
  camera->SetFocalLength(RandomVariable(7.2512345678, 0.04), 1);
  camera->SetFormatSize(Point2DRandom(RandomVariable(6.412345678), RandomVariable(4.812345678)), 1);
  camera->SetPrincipalPoint(Point2DRandom(RandomVariable(3.123456789, 1e-4), RandomVariable(2.3456789, 2e-4)), 1);
  VectorRandom lens(4);
  const double terms[] = {1.23456789e-3, -2.3456789e-6, 3.456789e-5, -4.56789e-5};
  for (int k = 0; k < 4; ++k) lens.element(k + 1) = RandomVariable(terms[k], 1e-12 * (k + 1));
  camera->SetLensDistortion(lens, 1);
  // Read before the dialog opens, to compare with what OK leaves behind. The fields show just four
  // decimals, so 6.412345678 would come back as 6.4123 if an untouched text were parsed.
  Point2DRandom format, principal;
  camera->GetFormatSize(format, 1);
  camera->GetPrincipalPoint(principal, 1);

  Camera* edited = camera.get();
  int cancelled = 1;
  CameraInfo dialog(nullptr, &edited, 1, &cancelled, 1);
  Retype(dialog.Control<QLineEdit>(M::kFocal), "7.3");
  Click(dialog, CameraInfo::kOk);
  ASSERT_EQ(cancelled, 0);
  EXPECT_DOUBLE_EQ(Focal(*camera), 7.3);
  VectorRandom after(4);
  camera->GetLensDistortion(after, 1);
  for (int k = 0; k < 4; ++k) {
    // Element k + 1 got the variance 1e-12 * (k + 1), a different one for each term, so mixed-up
    // elements would show as well.
    EXPECT_EQ(after.element(k + 1).GetValue(), terms[k]) << k;
    EXPECT_EQ(after.element(k + 1).Variance(), 1e-12 * (k + 1)) << k;
  }
  Point2DRandom p;
  camera->GetFormatSize(p, 1);
  EXPECT_EQ(p.x().GetValue(), format.x().GetValue());
  EXPECT_EQ(p.y().GetValue(), format.y().GetValue());
  camera->GetPrincipalPoint(p, 1);
  EXPECT_EQ(p.x().GetValue(), principal.x().GetValue());
  EXPECT_EQ(p.y().Variance(), principal.y().Variance());
}

TEST(CameraTypeDlg, ListsUserCamerasByNameAndAnswersThePosition) {
  ScopedPreferences settings;
  settings->WriteInt("NumCameras", 3, "Cameras");
  settings->WriteString("Camera1", "One,1,2,3,4,5,0,0,0,0,4", "Cameras");
  // Camera2 has no entry and still takes up an empty row, so row 2 remains Camera3. A line without
  // a comma is a name as a whole.
  settings->WriteString("Camera3", "Three", "Cameras");
  int index = 2;
  CameraTypeDlg dialog(nullptr, &index);
  EXPECT_EQ(dialog.windowTitle(), "Camera Defaults");
  auto* list = dialog.Control<QListWidget>(CameraTypeDlg::kList);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "One");
  EXPECT_EQ(list->item(1)->text(), "");
  EXPECT_EQ(list->currentRow(), 2);
  // The incoming 2 selects the row, then index is reset to -1, so leaving without OK reads as no
  // choice.
  EXPECT_EQ(index, -1);
  dialog.OnCancel();
  EXPECT_EQ(index, -1);
  dialog.OnOk();
  EXPECT_EQ(index, 2);

  int none = -1;
  CameraTypeDlg empty(nullptr, &none);
  // OK with no row selected answers -1, the same as Cancel.
  empty.Control<QListWidget>(CameraTypeDlg::kList)->clearSelection();
  empty.OnOk();
  EXPECT_EQ(none, -1);
}

TEST(CameraTypeDlg, AnEmptyListSaysWhereTheCamerasComeFrom) {
  RecordingUserInterface ui;
  for (int cameras : {0, 1}) {
    SCOPED_TRACE(cameras);
    // Declared inside the loop, so the pass with 0 cameras and the pass with 1 each get their own
    // preferences.
    ScopedPreferences settings;
    if (cameras) {
      settings->WriteInt("NumCameras", 1, "Cameras");
      settings->WriteString("Camera1", "Studio,36,24,18,12,85,0,0,0,0,2", "Cameras");
    }
    int shown = 0;
    ScopedRunHook hook([&](KarvinDialog& d) {
      if (auto* types = dynamic_cast<CameraTypeDlg*>(&d)) {
        ++shown;
        EXPECT_EQ(types->Control<QListWidget>(CameraTypeDlg::kList)->count(), cameras);
        auto* note = types->Control<QLabel>(CameraTypeDlg::kEmptyNote);
        // isHidden reports the label's own state; isVisible would also depend on whether the
        // dialog itself is on screen.
        EXPECT_EQ(note->isHidden(), cameras > 0);
        if (!cameras) {
          EXPECT_NE(note->text().toStdString().find("[Cameras] of calib3.ini"), std::string::npos)
              << note->text().toStdString();
          EXPECT_EQ(note->toolTip().toStdString(), settings->GetPath());
        }
        types->OnCancel();
      }
      return d.Result();
    });
    auto camera = UserFilmCamera();
    Camera* pointer = camera.get();
    int cancelled = 0;
    CameraInfo dialog(nullptr, &pointer, 1, &cancelled, 1);
    Click(dialog, CameraInfo::kSampleCameras);
    // The list opens even with no cameras, since the note is what tells the user where they come
    // from.
    EXPECT_EQ(shown, 1);
  }
}

}  // namespace
