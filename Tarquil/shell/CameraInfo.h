#pragma once

// The "Camera Information" dialog, in which a camera is created or edited. It edits a
// working copy (CameraInfoModel) and writes the caller's camera only on a successful
// OK, making the camera when the caller passed none.
//
//   Camera* camera = nullptr;              // or a copy of the current camera
//   int cancelled = 1;
//   {
//     CameraInfo dialog(this, &camera, 1, &cancelled, 1);
//     dialog.Run();
//   }
//   if (!cancelled) ... camera holds the result (the caller owns it) ...
//
// After Run the caller's cancelled flag is 0 exactly when OK succeeded; a camera made
// by the dialog then belongs to the caller. The dialog never owns the caller's camera.

#include <memory>

#include "Tarquil/framework/KarvinDialog.h"
#include "Tarquil/shell/CameraInfoModel.h"

class Camera;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

class CameraInfo : public KarvinDialog {
  VCLASS_DECLARE(CameraInfo);

 public:
  static constexpr int kOk = 11;
  static constexpr int kCancel = 12;
  static constexpr int kHelp = 13;
  static constexpr int kSampleCameras = 14;
  static constexpr int kModify = 15;
  static constexpr int kFiducialList = 112;
  static constexpr int kCalibrated = 113;
  static constexpr int kHelpKeyword = 474;

  // camera: address of the caller's camera pointer (the pointer may be null);
  // editable 0 disables the type combo and the Sample Cameras button; cancelled: the
  // caller's result flag, set to 1 here; refuseNoFiducialFilm: types 3 and 7 refused.
  CameraInfo(QWidget* parent, Camera** camera, int editable, int* cancelled,
             int refuseNoFiducialFilm);
  ~CameraInfo() override;

  int OnOk();
  int OnCancel();
  int OnHelp();
  int OnSampleCameras();
  int OnModifyFiducials();
  int OnCameraTypeChanged(int index);

  CameraInfoModel& Model() { return *model; }

 private:
  // The model's texts, type, fiducial list and calibrated text into the controls.
  void ShowModel();

  std::unique_ptr<CameraInfoModel> model;
  Camera** camera;
  int* cancelled;
  QComboBox* typeCombo;
  QListWidget* fiducialList;
};
VCLASS_EXTERN(CameraInfo);
