#pragma once

// One calibration job of the calib3-bench command: a project made from photographs and
// control marks (or given marks), run through the calibration stages, its result written
// as JSON and, on request, as a camera file.

#include <stdexcept>
#include <string>

namespace calib3 {

// A bad input file (controls, marks, camera, photograph): exit status 2.
struct BenchJobInputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BenchJob {
  std::string photoDir;
  std::string controlsFile;  // calibrate: one line per photograph, "name x1 y1 ... x4 y4"
  std::string marksFile;     // solve: the photos list of a result file
  std::string cameraFile;    // start camera; empty: a digital camera of the values below
  double formatMm[2] = {0, 0};
  double focalMm = 0;
  double principalMm[2] = {0, 0};
  double scale = 0;  // metres between control points 1 and 4
  int stages = 3;
  std::string outFile;
  std::string cameraOutFile;
};

// Runs the job; 0 success, 1 calibration failed (message says why). Throws
// BenchJobInputError for bad input files.
int RunBenchJob(const BenchJob& job, std::string& message);

}  // namespace calib3
