#pragma once

// The "Calibration Stages" dialog: which of the two calibration stages to run.

#include "Tarquil/framework/KarvinDialog.h"

class QCheckBox;

class CalibrateStages : public KarvinDialog {
  VCLASS_DECLARE(CalibrateStages);

 public:
  static constexpr int kOk = 122;
  static constexpr int kCancel = 123;
  static constexpr int kHelp = 124;
  static constexpr int kStage1 = 125;
  static constexpr int kStage2 = 126;

  CalibrateStages();
  // Builds the dialog with both boxes checked and sets *result to 0; Run() runs it.
  // After OK *result is 1 (stage 1), 2 (stage 2), 3 (both) or 0 (none checked).
  CalibrateStages(QWidget* parent, int* result);
  ~CalibrateStages() override;

  int OnOk();

  // Builds and runs the dialog: 0 (cancelled or nothing checked), 1, 2 or 3.
  static int Choose(QWidget* parent);

 private:
  QCheckBox* stage1 = nullptr;
  QCheckBox* stage2 = nullptr;
  int* result = nullptr;
};
VCLASS_EXTERN(CalibrateStages);
