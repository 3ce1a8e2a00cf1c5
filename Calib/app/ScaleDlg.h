#pragma once

// The Set Scale command: the "Set the Calibration Scale" dialog on the distance between
// control points 1 and 4 and the project's unit, and the command that runs it and stores
// the scale in the project.

#include <functional>

#include "Tarquil/framework/KarvinDialog.h"

class Project;
class QComboBox;
class QLineEdit;
class QWidget;
class Units;

class ScaleDlg : public KarvinDialog {
  VCLASS_DECLARE(ScaleDlg);

 public:
  static constexpr int kDistanceEdit = 111;
  static constexpr int kUnitsCombo = 104;
  static constexpr int kOk = 122;
  static constexpr int kCancel = 123;
  static constexpr int kHelp = 124;

  ScaleDlg();
  // Builds the dialog on the caller's distance (metres) and units: the distance in the
  // current unit, the eight units by full name, the panel and the background. Run()
  // runs it; OK stores the distance read (units may have changed), Cancel stores -1.
  ScaleDlg(QWidget* parent, double* distance, Units* units);
  ~ScaleDlg() override;

  int OnOk();
  int OnCancel();
  int OnHelp();
  int OnUnitChanged();

 private:
  QLineEdit* distanceEdit = nullptr;
  QComboBox* unitsCombo = nullptr;
  Units* units = nullptr;
  double* distance = nullptr;
};
VCLASS_EXTERN(ScaleDlg);

namespace calib3 {

// The Set Scale command on the open project: highlight(1) marks control points 1 and 4
// in the photograph windows and highlight(0) clears them again (may be empty); between
// them the dialog runs on the project's scale distance (1 m without a scale) and a copy
// of its units. A finite distance above 0 is stored (StoreProjectScale) after the pending
// changes are committed, and the project's change agent marked modified. 1 when a scale
// was stored, else 0. Without control point 1 or 4 it shows message 4351 and asks
// nothing. Lets no exception out: a memory exception shows the low-memory box.
int RunSetScale(Project& project, QWidget* parent, const std::function<void(int on)>& highlight = {});

}  // namespace calib3
