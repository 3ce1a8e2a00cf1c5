// libFuzzer target: the marks file reader of calib3-bench (a result file's photos list)
// on arbitrary bytes. It either gives distinct plain photograph names with marks (and
// named fiducial marks) of finite positions within image reach and sane precisions, or
// refuses the file with a message naming it.
#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "Calib/app/BenchJob.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    std::set<std::string> names;
    for (const calib3::BenchMarkedPhoto& p : calib3::ReadBenchMarks(json, "marks.json")) {
      if (p.file.empty()) __builtin_trap();
      // A plain file name inside the photographs' folder, each photograph once.
      if (p.file.find_first_of(std::string("/\0", 2)) != std::string::npos || p.file == "." || p.file == "..")
        __builtin_trap();
      if (!names.insert(p.file).second) __builtin_trap();
      for (const calib3::BenchMark& m : p.marks) {
        if (!std::isfinite(m.x) || !std::isfinite(m.y) || std::fabs(m.x) > calib3::kBenchMaxCoordinate ||
            std::fabs(m.y) > calib3::kBenchMaxCoordinate)
          __builtin_trap();
        if (!(m.sd >= calib3::kBenchMinSd && m.sd <= calib3::kBenchMaxSd)) __builtin_trap();
      }
      for (const calib3::BenchFiducialMark& f : p.fiducials) {
        if (f.name.empty() || !std::isfinite(f.x) || !std::isfinite(f.y) ||
            std::fabs(f.x) > calib3::kBenchMaxCoordinate || std::fabs(f.y) > calib3::kBenchMaxCoordinate)
          __builtin_trap();
        if (!(f.sd == 0 || (f.sd >= calib3::kBenchMinSd && f.sd <= calib3::kBenchMaxSd))) __builtin_trap();
      }
    }
  } catch (const calib3::BenchJobInputError& e) {
    if (std::string(e.what()).find("marks.json") == std::string::npos) __builtin_trap();
  }
  return 0;
}
