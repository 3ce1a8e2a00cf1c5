/*
 * Constructing the dialog with a result pointer writes 0 through it, so the pointer must be valid.
 */
#include "Calib/CalibrateStages.h"

VCLASS_DEFINE(CalibrateStages, KarvinDialog)

CalibrateStages::CalibrateStages() = default;
CalibrateStages::CalibrateStages(QWidget*, int* r) : result(r) { *result = 0; }
CalibrateStages::~CalibrateStages() = default;
int CalibrateStages::OnOk() { return 1; }
int CalibrateStages::Choose(QWidget*) { return 0; }
