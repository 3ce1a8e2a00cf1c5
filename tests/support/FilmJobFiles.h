#pragma once

// A film calibration job as files, for the calibrate command: scans of 35 mm frames of the
// grid through the "35mm film w/ frame edge fiducials" camera (K1 -20 m^-2), each laid on
// the scanner with its own turn, offset and scale, crosses at the fiducials, blur 0.7 px
// and noise of 2 grey levels; the controls file with the four control points a pixel off,
// the fiducials file with every fiducial `click` px off (each its own way), and the camera
// file starting from a focal length a millimetre off.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/GridPhotoRenderer.h"

namespace calib3::test {

struct FilmJobFiles {
  RenderCamera truth;
  std::string controls, fiducials, camera;  // paths
  std::vector<std::vector<std::array<double, 2>>> trueFiducials;  // per scan, scan px
};

// The job's camera file, film.cam in dir; its path, or empty when it cannot be written.
std::string WriteFilmCamera(const std::filesystem::path& dir);

// Writes scan0.pgm .. and the job's files into dir; false when a file cannot be written or
// a control target falls outside a scan.
bool WriteFilmJob(const std::filesystem::path& dir, int photos, double pxPerMm, int supersample, double click,
                  FilmJobFiles& out);

}  // namespace calib3::test
