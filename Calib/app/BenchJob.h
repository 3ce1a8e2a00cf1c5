#pragma once

// One calibration job of the calib3-bench command: a project made from photographs and
// control marks (or given marks), run through the calibration stages, its result written
// as JSON and, on request, as a camera file.

#include <array>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

class QByteArray;

namespace calib3 {

// A bad input file (controls, marks, camera, photograph): exit status 2.
struct BenchJobInputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BenchJob {
  std::string photoDir;
  std::string controlsFile;  // calibrate: one line per photograph, "name x1 y1 ... x4 y4"
  std::string marksFile;     // solve: the photos list of a result file
  std::string fiducialsFile;  // a film camera's: one line per photograph, "name x1 y1 ... xn yn"
  std::string cameraFile;    // start camera; empty: a digital camera of the values below
  double formatMm[2] = {0, 0};
  double focalMm = 0;
  double principalMm[2] = {0, 0};
  double scale = 0;  // metres between control points 1 and 4
  int stages = 3;
  bool measureFiducials = true;  // fiducial marks measured near the positions given
  int threads = 0;  // for the photographs; 0: the setting (all cores)
  bool remeasure = true;  // after stage 2: targets re-measured through the solved lens, solved again
  std::string outFile;
  std::string cameraOutFile;
  std::string reportDir;  // calibrate: the report's folder (index.html and its pictures); empty: none
  // The solve's model (Calibrate::SetModel); negative: its own.
  double markAccuracyPx = -1;
  double lensPrior = -1;
  double markPull = -1;
  double gridPrecision = -1;
  double radialPull = -1;
  bool photoClustered = true;  // Calibrate::SetPhotoClustered
};

// One photograph of a controls file: its four control marks in pixels, x1 y1 .. x4 y4.
struct BenchControls {
  int line = 0;
  std::string photo;
  double xy[8] = {};
};

// One photograph of a fiducials file: its fiducial marks in pixels, in the order of the
// camera's fiducial list.
struct BenchFiducials {
  int line = 0;
  std::string photo;
  std::vector<std::array<double, 2>> xy;
};

// One mark of a marks file, at a grid position, in pixels.
struct BenchMark {
  int row = 0, col = 0;
  double x = 0, y = 0, sd = 0;
};

// A film photograph's fiducial mark in a result file: its fiducial's name, its place in
// pixels and its deviation (0: placed as given).
struct BenchFiducialMark {
  std::string name;
  double x = 0, y = 0, sd = 0;
};

struct BenchMarkedPhoto {
  std::string file;
  std::vector<BenchMark> marks;
  std::vector<BenchFiducialMark> fiducials;  // empty where the file holds none
};

// Marks farther out than this from the image's corner, and precisions outside this
// range (pixels), are not measurements.
constexpr double kBenchMaxCoordinate = 1e6;
constexpr double kBenchMinSd = 1e-6;
constexpr double kBenchMaxSd = 100;

// The readers of the job's files; they throw BenchJobInputError naming the file and
// the line (or the photograph and mark) at the first bad value. Each photograph is a
// plain file name inside the photographs' folder, listed once.
std::vector<BenchControls> ReadBenchControls(std::istream& in, const std::string& fileName);
// `count` fiducials a line.
std::vector<BenchFiducials> ReadBenchFiducials(std::istream& in, const std::string& fileName, int count);
std::vector<BenchMarkedPhoto> ReadBenchMarks(const QByteArray& json, const std::string& fileName);
// Throws unless (x, y) lies on a width x height image; where names the mark.
void CheckBenchMarkInImage(double x, double y, int width, int height, const std::string& where);

// Runs the job; 0 success, 1 calibration failed (message says why). Throws
// BenchJobInputError for bad input files, also when photographs that cannot be read leave
// too few for the calibration; photographs that cannot be read are otherwise named in a
// message each, left out, and listed in the result's "left_out".
int RunBenchJob(const BenchJob& job, std::string& message);

}  // namespace calib3
