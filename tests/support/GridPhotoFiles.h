#pragma once

// Small photograph files of the calibration grid for the tests of dialogs and
// thumbnails: rendered with GridPhotoRenderer and written in the format of the name's
// extension (".bmp", ".jpg", ".tif", ".png", ...).

#include <string>

namespace calib3::test {

// Writes a width x height grey grid photograph to path; false when it cannot.
bool WriteGridPhoto(const std::string& path, int width = 120, int height = 80);

// Writes a file that no image reader accepts.
bool WriteBrokenPhoto(const std::string& path);

}  // namespace calib3::test
