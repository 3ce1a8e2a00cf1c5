/*
 * Defines a scale dialog whose handlers just return 1, and a RunSetScale that returns 0 whatever
 * it is given.
 */
#include "Calib/ScaleDlg.h"

VCLASS_DEFINE(ScaleDlg, KarvinDialog)

ScaleDlg::ScaleDlg() = default;
// The parent is dropped, not passed on to KarvinDialog.
ScaleDlg::ScaleDlg(QWidget* parent, double* d, Units* u) : KarvinDialog(), units(u), distance(d) { (void)parent; }
ScaleDlg::~ScaleDlg() = default;
int ScaleDlg::OnOk() { return 1; }
int ScaleDlg::OnCancel() { return 1; }
int ScaleDlg::OnHelp() { return 1; }
int ScaleDlg::OnUnitChanged() { return 1; }

namespace calib3 {
int RunSetScale(Project&, QWidget*, const std::function<void(int)>&) { return 0; }
}  // namespace calib3
