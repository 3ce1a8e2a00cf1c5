#pragma once

// The calibration report of calib3-bench calibrate --report DIR: DIR/index.html with its
// pictures as PNG files beside it (residuals.png, vectors.png, coverage.png, lens.png,
// uncertainty.png), readable without network or scripts. The texts come from the string
// tables.

#include <string>

class Calibrate;
class Project;

namespace calib3 {

// Writes the report of `calibrate`'s last successful run, whose result is `project`, into
// `dir` (made when missing). Throws BenchJobInputError naming the file it cannot write;
// the page is written last, over a temporary file, so a failed write leaves no half page.
void WriteBenchReport(const std::string& dir, Project& project, const Calibrate& calibrate);

}  // namespace calib3
