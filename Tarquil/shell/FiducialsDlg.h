#pragma once

// The "Fiducials" dialog: a camera's fiducials listed, renamed, moved, added and
// deleted, and its pixel squareness with whether calibration solves it. It works on
// copies (FiducialsModel) and writes the camera only on OK; Cancel and the close box
// leave the camera untouched.
//
//   FiducialsDlg dialog(this, camera);
//   dialog.Run();
//   if (!dialog.WasCancelled()) ... the camera has the new fiducials ...

#include <memory>

#include "Tarquil/framework/KarvinDialog.h"
#include "Tarquil/shell/FiducialsModel.h"

class Camera;
class QCheckBox;
class QListWidget;

class FiducialsDlg : public KarvinDialog {
  VCLASS_DECLARE(FiducialsDlg);

 public:
  static constexpr int kList = 50;
  static constexpr int kCalibrate = 55;
  static constexpr int kOk = 101;
  static constexpr int kCancel = 102;
  static constexpr int kHelp = 103;
  static constexpr int kAdd = 104;
  static constexpr int kDelete = 105;
  static constexpr int kHelpKeyword = 626;

  // camera must be given (assertion "cam"); it is not owned.
  FiducialsDlg(QWidget* parent, Camera* camera);
  ~FiducialsDlg() override;

  int WasCancelled() const { return cancelled; }

  int OnOk();
  int OnCancel();
  int OnHelp();
  int OnAdd();
  int OnDelete();
  int FiducialSelected();

  FiducialsModel& Model() { return *model; }

  // The close box cancels.
  void reject() override;

 private:
  void ShowModel();

  int cancelled = 0;
  std::unique_ptr<FiducialsModel> model;
  QListWidget* list;
  QCheckBox* calibrate;
};
VCLASS_EXTERN(FiducialsDlg);
