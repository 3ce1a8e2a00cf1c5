// libFuzzer target: the controls and fiducials file readers of calib3-bench on arbitrary
// bytes. Each either gives lines of distinct plain photograph names whose numbers (eight;
// two per fiducial) are finite and within image reach, or refuses the file with a message
// naming it and the line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "Calib/app/BenchJob.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    std::set<std::string> names;
    for (const calib3::BenchControls& c : calib3::ReadBenchControls(in, "controls.txt")) {
      if (c.photo.empty() || c.line < 1) __builtin_trap();
      // A plain file name inside the photographs' folder, each photograph once.
      if (c.photo.find_first_of(std::string("/\0", 2)) != std::string::npos || c.photo == "." || c.photo == "..")
        __builtin_trap();
      if (!names.insert(c.photo).second) __builtin_trap();
      for (double v : c.xy)
        if (!std::isfinite(v) || std::fabs(v) > calib3::kBenchMaxCoordinate) __builtin_trap();
      try {
        calib3::CheckBenchMarkInImage(c.xy[0], c.xy[1], 1500, 1000, "controls.txt");
      } catch (const calib3::BenchJobInputError&) {
      }
    }
  } catch (const calib3::BenchJobInputError& e) {
    if (std::string(e.what()).rfind("controls.txt:", 0) != 0) __builtin_trap();
  }
  // Two to four fiducials a line, as the input's length falls.
  const int count = 2 + static_cast<int>(size % 3);
  std::istringstream again(std::string(reinterpret_cast<const char*>(data), size));
  try {
    std::set<std::string> names;
    for (const calib3::BenchFiducials& f : calib3::ReadBenchFiducials(again, "fiducials.txt", count)) {
      if (f.photo.empty() || f.line < 1 || static_cast<int>(f.xy.size()) != count) __builtin_trap();
      if (f.photo.find_first_of(std::string("/\0", 2)) != std::string::npos || f.photo == "." || f.photo == "..")
        __builtin_trap();
      if (!names.insert(f.photo).second) __builtin_trap();
      for (const auto& p : f.xy)
        for (double v : p)
          if (!std::isfinite(v) || std::fabs(v) > calib3::kBenchMaxCoordinate) __builtin_trap();
    }
  } catch (const calib3::BenchJobInputError& e) {
    if (std::string(e.what()).rfind("fiducials.txt:", 0) != 0) __builtin_trap();
  }
  return 0;
}
