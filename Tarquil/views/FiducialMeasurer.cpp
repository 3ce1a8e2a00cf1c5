/*
 * Keeps the installed measurer in one file-local pointer; installing another replaces it without
 * deleting the former.
 */
#include "Tarquil/views/FiducialMeasurer.h"

namespace {
FiducialMeasurer* installed = nullptr;
}

FiducialMeasurer* FiducialMeasurer::Installed() { return installed; }

void FiducialMeasurer::Install(FiducialMeasurer* measurer) { installed = measurer; }
