/*
 * The three entry points return 0 without reading their arguments.
 */
#include "Calib/CalibrationDriver.h"

namespace calib3 {
int RunCalibrate(CalibrationHost&) { return 0; }
int RunCalibrationStages(CalibrationHost&, int) { return 0; }
int AutoMarkPoints(Project&, CalibView*) { return 0; }
}  // namespace calib3
