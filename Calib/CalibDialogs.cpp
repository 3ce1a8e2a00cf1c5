/*
 * Hands out one shared dialogs object, built on the first call.
 */
#include "Calib/CalibDialogs.h"

CalibDialogs& GetCalibDialogs() {
  static CalibDialogs dialogs;
  return dialogs;
}
