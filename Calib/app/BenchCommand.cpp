#include "Calib/app/BenchCommand.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "Calib/app/BenchJob.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/images/ChipCache.h"
#include "Tarquil/images/Image.h"

namespace calib3 {
namespace {

// A bad argument or file: exit status 2 with the message.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char* const kUsage =
    "usage:\n"
    "  calib3-bench calibrate --photos DIR --controls FILE --scale METRES\n"
    "               (--format W_MM H_MM --focal MM [--principal X_MM Y_MM] | --camera START.cam)\n"
    "               [--stages 1|2|3] --out RESULT.json [--camera-out FILE.cam]\n"
    "  calib3-bench solve --photos DIR --marks MARKS.json --scale METRES\n"
    "               (--format W_MM H_MM --focal MM [--principal X_MM Y_MM] | --camera START.cam)\n"
    "               --out RESULT.json [--camera-out FILE.cam]\n"
    "  calib3-bench load FILE...\n";

double ParseNumber(const std::string& text, const std::string& option) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value))
    throw UsageError(option + ": not a number: \"" + text + "\"");
  return value;
}

// Options with their values; each option takes a fixed number of values.
class Options {
 public:
  Options(const std::vector<std::string>& args, size_t first,
          const std::map<std::string, int>& known) {
    for (size_t i = first; i < args.size(); ++i) {
      auto it = known.find(args[i]);
      if (it == known.end()) throw UsageError("unknown argument: " + args[i]);
      if (values_.count(args[i])) throw UsageError(args[i] + " given twice");
      std::vector<std::string> v;
      for (int k = 0; k < it->second; ++k) {
        if (++i >= args.size() || args[i].rfind("--", 0) == 0)
          throw UsageError(it->first + " needs " + std::to_string(it->second) + " value(s)");
        v.push_back(args[i]);
      }
      values_[it->first] = v;
    }
  }

  bool has(const std::string& option) const { return values_.count(option) != 0; }
  const std::string& text(const std::string& option) const {
    auto it = values_.find(option);
    if (it == values_.end()) throw UsageError(option + " is required");
    return it->second[0];
  }
  double number(const std::string& option, size_t index = 0) const {
    if (!has(option)) throw UsageError(option + " is required");
    return ParseNumber(values_.at(option)[index], option);
  }
  double positive(const std::string& option, size_t index = 0) const {
    const double v = number(option, index);
    if (!(v > 0)) throw UsageError(option + " must be greater than 0");
    return v;
  }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

void ReadCameraOptions(const Options& o, BenchJob& job) {
  if (o.has("--camera")) {
    if (o.has("--format") || o.has("--focal") || o.has("--principal"))
      throw UsageError("--camera replaces --format, --focal and --principal");
    job.cameraFile = o.text("--camera");
    return;
  }
  job.formatMm[0] = o.positive("--format", 0);
  job.formatMm[1] = o.positive("--format", 1);
  job.focalMm = o.positive("--focal");
  if (o.has("--principal")) {
    job.principalMm[0] = o.number("--principal", 0);
    job.principalMm[1] = o.number("--principal", 1);
  } else {
    job.principalMm[0] = job.formatMm[0] / 2;
    job.principalMm[1] = job.formatMm[1] / 2;
  }
}

int Load(const std::vector<std::string>& files, std::ostream& out) {
  if (files.empty()) throw UsageError("load needs at least one photograph");
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  for (const auto& file : files) {
    if (!std::filesystem::is_regular_file(file)) throw UsageError("no such photograph: " + file);
    Image image(VPathString(file.c_str()), 0);
    auto t0 = Clock::now();
    if (image.GetImageHandle() < 0) throw UsageError("cannot read the photograph: " + file);
    auto t1 = Clock::now();
    int w, h;
    image.GetSize(w, h);
    out << file << ": " << w << "x" << h << " full " << seconds(t0, t1) << " s";
    ChipCache cache;
    cache.setFileName(VPathString(file.c_str()));
    for (int level = 1; level <= cache.levelCount(); ++level) {
      auto c0 = Clock::now();
      std::unique_ptr<Image> chip(cache.getChip(level));
      auto c1 = Clock::now();
      if (!chip) break;
      int cw, ch;
      chip->GetSize(cw, ch);
      out << ", " << cw << "x" << ch << " " << seconds(c0, c1) << " s";
    }
    out << "\n";
  }
  return 0;
}

}  // namespace

int RunBenchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) throw UsageError("no command");
    const std::string& command = args[0];
    if (command == "load") return Load({args.begin() + 1, args.end()}, out);

    const std::map<std::string, int> common = {
        {"--photos", 1}, {"--scale", 1},  {"--format", 2},     {"--focal", 1},
        {"--principal", 2}, {"--camera", 1}, {"--out", 1}, {"--camera-out", 1}};
    BenchJob job;
    if (command == "calibrate") {
      auto known = common;
      known["--controls"] = 1;
      known["--stages"] = 1;
      Options o(args, 1, known);
      job.controlsFile = o.text("--controls");
      if (o.has("--stages")) {
        const std::string& s = o.text("--stages");
        if (s != "1" && s != "2" && s != "3") throw UsageError("--stages must be 1, 2 or 3");
        job.stages = s[0] - '0';
      }
      job.photoDir = o.text("--photos");
      job.scale = o.positive("--scale");
      job.outFile = o.text("--out");
      if (o.has("--camera-out")) job.cameraOutFile = o.text("--camera-out");
      ReadCameraOptions(o, job);
    } else if (command == "solve") {
      auto known = common;
      known["--marks"] = 1;
      Options o(args, 1, known);
      job.marksFile = o.text("--marks");
      job.stages = 2;
      job.photoDir = o.text("--photos");
      job.scale = o.positive("--scale");
      job.outFile = o.text("--out");
      if (o.has("--camera-out")) job.cameraOutFile = o.text("--camera-out");
      ReadCameraOptions(o, job);
    } else {
      throw UsageError("unknown command: " + command);
    }
    if (!std::filesystem::is_directory(job.photoDir))
      throw UsageError("no such directory: " + job.photoDir);
    std::string message;
    const int status = RunBenchJob(job, message);
    if (!message.empty()) (status == 0 ? out : err) << message << "\n";
    return status;
  } catch (const UsageError& e) {
    err << "calib3-bench: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const BenchJobInputError& e) {
    err << "calib3-bench: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "calib3-bench: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace calib3
