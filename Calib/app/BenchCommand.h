#pragma once

// The calib3-bench command: runs calibration jobs from the command line on the same code
// paths as the program's "Calibrate..." command, for benchmarks and end-to-end tests.
//
//   calib3-bench calibrate --photos DIR --controls FILE --scale METRES
//                (--format W_MM H_MM --focal MM [--principal X_MM Y_MM] | --camera START.cam)
//                [--fiducials FILE [--fiducials-as-given]] [--stages 1|2|3] --out RESULT.json [--camera-out FILE.cam]
//   calib3-bench solve --photos DIR --marks MARKS.json --scale METRES
//                (--format W_MM H_MM --focal MM [--principal X_MM Y_MM] | --camera START.cam)
//                [--fiducials FILE [--fiducials-as-given]] --out RESULT.json [--camera-out FILE.cam]
//   calib3-bench load FILE...
//   calib3-bench --help
//
// The commands and their options are one table in BenchCommand.cpp: the parser knows what
// it lists, and --help shows it; a new option is a new row there.
//
// Exit status: 0 success, 1 the calibration failed, 2 bad arguments or files.

#include <iosfwd>
#include <string>
#include <vector>

namespace calib3 {

int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace calib3
