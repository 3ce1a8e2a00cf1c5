/*
 * Turns a command line into a BenchJob and runs it, or times the loading of photographs. One table
 * of commands and options drives the parser, the synopsis and the help text, so a new option must
 * be added there before it can be read. RunBenchCommand finds the command's row, Options checks
 * the arguments against it, and the values are copied into the job before RunBenchJob is called.
 * Errors travel as exceptions and become exit statuses in RunBenchCommand alone.
 */
#include "Calib/app/BenchCommand.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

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

// The commands and their options: the parser's table and the text of --help alike.
struct OptionRow {
  const char* name;
  int values;          // how many values follow it
  const char* shape;   // its values as the synopsis shows them
  const char* text;    // what it gives, for --help
  const char* before;  // in the synopsis: "[" for an optional one, "(" opening alternatives ...
  const char* after;   // ... and "]", ")" closing them
};

const OptionRow kPhotos = {"--photos", 1, "DIR", "the folder of the photographs", "", ""};
const OptionRow kScale = {"--scale", 1, "METRES", "the measured distance between control points 1 and 4", "", ""};
// The parenthesis opened here stays open across --focal and --principal and is closed by --camera.
// Usage relies on this order to keep the four together as alternatives, so rows moved or inserted
// between them change the synopsis.
const OptionRow kFormat = {"--format", 2, "W_MM H_MM", "the imaging format's width and height", "(", ""};
const OptionRow kFocal = {"--focal", 1, "MM", "the focal length to start from", "", ""};
const OptionRow kPrincipal = {"--principal", 2, "X_MM Y_MM",
                              "the principal point to start from (default: the format's centre)", "[", "]"};
const OptionRow kCamera = {"--camera", 1, "START.cam",
                           "a camera file to start from, in place of --format, --focal and --principal", "| ", ")"};
const OptionRow kFiducials = {"--fiducials", 1, "FILE",
                              "a film camera's fiducial marks: one line per photograph, \"name x1 y1 ... xn yn\" in "
                              "pixels, in the order of the --camera file's fiducials",
                              "[", "]"};
const OptionRow kAsGiven = {"--fiducials-as-given", 0, "",
                             "the fiducial marks stand where --fiducials gives them, not measured near there", "[",
                             "]"};
const OptionRow kOut = {"--out", 1, "RESULT.json",
                        "the result as JSON: the camera, and each photograph's station and marks", "", ""};
const OptionRow kCameraOut = {"--camera-out", 1, "FILE.cam", "also writes the solved camera file", "[", "]"};

struct CommandRow {
  const char* name;
  const char* operands;  // its synopsis after the options
  const char* text;
  // Empty for load, whose operands are plain file names that do not pass through Options.
  std::vector<OptionRow> options;
};

const std::vector<CommandRow>& Commands() {
  // Built on the first call and kept until the program ends, so the row pointers that FindCommand
  // returns stay valid.
  static const std::vector<CommandRow> commands = {
      {"calibrate",
       "",
       "both calibration stages on photographs with their four control points given",
       {kPhotos,
        {"--controls", 1, "FILE", "one line per photograph, \"name x1 y1 ... x4 y4\": control points 1 to 4 in pixels",
         "", ""},
        kScale,
        kFormat,
        kFocal,
        kPrincipal,
        kCamera,
        kFiducials,
        kAsGiven,
        {"--stages", 1, "1|2|3", "stage 1, stage 2 or both (3, the default)", "[", "]"},
        kOut,
        kCameraOut,
        {"--report", 1, "DIR",
         "also writes the calibration report: DIR/index.html with its pictures as PNG files beside it", "[", "]"},
        {"--no-remeasure", 0, "",
         "no re-measurement of the targets through the solved lens, and no solve after it", "[", "]"},
        {"--threads", 1, "N", "photographs decoded and measured on N threads (default: all cores)", "[", "]"}}},
      {"solve",
       "",
       "stage 2 alone, on the marks of a result file",
       {kPhotos,
        {"--marks", 1, "MARKS.json",
         "the marks: the photos list of a result file (on film with the fiducial marks, taken without --fiducials)",
         "", ""},
        kScale,
        kFormat,
        kFocal,
        kPrincipal,
        kCamera,
        kFiducials,
        kAsGiven,
        kOut,
        kCameraOut}},
      {"load", "FILE...", "reads photographs and their reduced copies, with the time each took", {}},
  };
  return commands;
}

// Returns null for an unknown name, and the caller turns that into a usage error.
const CommandRow* FindCommand(const std::string& name) {
  for (const CommandRow& row : Commands()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::string Spelled(const OptionRow& option) {
  std::string text = option.name;
  if (option.values > 0) text += std::string(" ") + option.shape;
  return text;
}

// The synopsis lines, wrapped below the command's name; alternatives in parentheses stay
// on one line.
std::string Usage() {
  const std::string program = "  calib3-bench ";
  const std::string indent(program.size(), ' ');
  std::string usage = "usage:\n";
  for (const CommandRow& command : Commands()) {
    std::vector<std::string> pieces;
    // True between an option that opens a parenthesis and the one that closes it. Meanwhile each
    // option is joined to the last piece instead of starting its own, which is what keeps the
    // alternatives unbroken.
    bool open = false;
    for (const OptionRow& option : command.options) {
      const std::string piece = option.before + Spelled(option) + option.after;
      if (open) {
        pieces.back() += " " + piece;
      } else {
        pieces.push_back(piece);
      }
      // Tested after the piece has been added: the option with the opening parenthesis starts a
      // new piece, and the one with the closing parenthesis still joins the group.
      if (std::strchr(option.before, '(')) open = true;
      if (std::strchr(option.after, ')')) open = false;
    }
    if (*command.operands) pieces.push_back(command.operands);
    std::string line = program + command.name;
    for (const std::string& piece : pieces) {
      // The 1 counts the joining space. For calibrate the line is 68 characters long after
      // --scale, and the group of alternatives has 76, so 68 + 1 + 76 = 145 exceeds 96 and the
      // group moves to a new line. There it takes 15 + 76 = 91 characters. A piece too long for
      // any line would still be written whole.
      if (line.size() + 1 + piece.size() > 96) {
        usage += line + "\n";
        line = indent + piece;
      } else {
        line += " " + piece;
      }
    }
    usage += line + "\n";
  }
  usage += program + "--help\n";
  return usage;
}

// The synopsis, then every command and every option with what it does.
std::string Help() {
  std::string help = Usage() + "\ncommands:\n";
  auto row = [&](const std::string& name, const std::string& text) {
    // Pads the name to 24 columns: "--format W_MM H_MM" has 18 characters and gets 6 spaces. A
    // name of 24 or more still gets one space, so it does not run into its text.
    help += "  " + name + std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') + text + "\n";
  };
  for (const CommandRow& command : Commands()) row(command.name, command.text);
  help += "\noptions:\n";
  std::vector<std::string> listed;
  for (const CommandRow& command : Commands()) {
    for (const OptionRow& option : command.options) {
      // calibrate and solve share many rows, so an option already listed is skipped; the text of
      // its first appearance is the one shown.
      if (std::find(listed.begin(), listed.end(), option.name) != listed.end()) continue;
      listed.push_back(option.name);
      row(Spelled(option), option.text);
    }
  }
  help += "\nexit status: 0 success, 1 the calibration failed, 2 bad arguments or files\n";
  return help;
}

double ParseNumber(const std::string& text, const std::string& option) {
  double value = 0;
  const char* end = text.data() + text.size();
  // The whole text must be used up: "28mm" stops at the first m and is refused. Unlike stream
  // input, from_chars ignores the locale, so the decimal sign is a point, and it skips no leading
  // blanks. Words such as "inf" do parse, which is why finiteness is tested as well.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value))
    throw UsageError(option + ": not a number: \"" + text + "\"");
  return value;
}

// Options with their values; each option takes a fixed number of values.
class Options {
 public:
  // Reading begins at first, past the command's own name. An argument is compared with the options
  // of this command alone, so --marks is unknown to calibrate although solve takes it.
  Options(const std::vector<std::string>& args, size_t first, const std::vector<OptionRow>& known) {
    for (size_t i = first; i < args.size(); ++i) {
      auto it = std::find_if(known.begin(), known.end(), [&](const OptionRow& o) { return args[i] == o.name; });
      if (it == known.end()) throw UsageError("unknown argument: " + args[i]);
      if (values_.count(args[i])) throw UsageError(args[i] + " given twice");
      std::vector<std::string> v;
      // For an option without values this loop does not run, and an empty list is stored; has then
      // still reports the option as given.
      for (int k = 0; k < it->values; ++k) {
        // Anything that begins with two dashes counts as the next option, so a forgotten value is
        // noticed here. A single dash is let through, so "--principal -0.5 0.2" keeps its negative
        // number.
        if (++i >= args.size() || args[i].rfind("--", 0) == 0)
          throw UsageError(std::string(it->name) + " needs " + std::to_string(it->values) + " value(s)");
        v.push_back(args[i]);
      }
      values_[it->name] = v;
    }
  }

  bool has(const std::string& option) const { return values_.count(option) != 0; }
  // Gives the first value, so it must be called only for options that take at least one; a switch
  // such as --no-remeasure has an empty list.
  const std::string& text(const std::string& option) const {
    auto it = values_.find(option);
    if (it == values_.end()) throw UsageError(option + " is required");
    return it->second[0];
  }
  // The index must be below the number of values in the option's row. The parser has already made
  // sure that a given option has its full number of values.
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

// Fills in the camera to start from in one of two ways that exclude each other: a camera file,
// which may come with fiducial marks, or a format and focal length given as numbers.
void ReadCameraOptions(const Options& o, BenchJob& job) {
  if (o.has("--camera")) {
    // Mixing the two ways is refused, so that neither source silently overrides the other.
    if (o.has("--format") || o.has("--focal") || o.has("--principal"))
      throw UsageError("--camera replaces --format, --focal and --principal");
    job.cameraFile = o.text("--camera");
    if (o.has("--fiducials")) job.fiducialsFile = o.text("--fiducials");
    if (o.has("--fiducials-as-given") && !o.has("--fiducials")) throw UsageError("--fiducials-as-given needs --fiducials");
    // Also true when no fiducial marks are given; then the job simply has no fiducials file.
    job.measureFiducials = !o.has("--fiducials-as-given");
    return;
  }
  // Fiducial options are accepted only with a camera file, so this path stops before it reads any
  // numbers.
  if (o.has("--fiducials") || o.has("--fiducials-as-given"))
    throw UsageError("--fiducials needs a film camera from --camera");
  job.formatMm[0] = o.positive("--format", 0);
  job.formatMm[1] = o.positive("--format", 1);
  job.focalMm = o.positive("--focal");
  if (o.has("--principal")) {
    job.principalMm[0] = o.number("--principal", 0);
    job.principalMm[1] = o.number("--principal", 1);
  } else {
    // Half the format in each direction: a 36 by 24 mm format puts the starting point at 18, 12.
    job.principalMm[0] = job.formatMm[0] / 2;
    job.principalMm[1] = job.formatMm[1] / 2;
  }
}

// Stops at the first file that is missing or unreadable; the lines of the files before it have
// already been written.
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
    // Asking for the handle is the step being timed, so it must stay between the two clock
    // readings. A negative handle means that the photograph could not be read.
    if (image.GetImageHandle() < 0) throw UsageError("cannot read the photograph: " + file);
    auto t1 = Clock::now();
    int w, h;
    image.GetSize(w, h);
    out << file << ": " << w << "x" << h << " full " << seconds(t0, t1) << " s";
    ChipCache cache;
    cache.setFileName(VPathString(file.c_str()));
    for (int level = 1; level <= cache.levelCount(); ++level) {
      auto c0 = Clock::now();
      // The image returned belongs to this loop, and each copy is released before the next level
      // is read.
      std::unique_ptr<Image> chip(cache.getChip(level));
      auto c1 = Clock::now();
      // A missing level ends the list for this photograph without an error, and its line is still
      // completed.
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
    // Must come first, because the next line reads args[0].
    if (args.empty()) throw UsageError("no command");
    const std::string& command = args[0];
    // --help anywhere (calib3-bench calibrate --help) shows the help.
    if (command == "-h" || std::find(args.begin(), args.end(), "--help") != args.end()) {
      out << Help();
      return 0;
    }
    const CommandRow* row = FindCommand(command);
    if (!row) throw UsageError("unknown command: " + command);
    // Handled before the job is made, since load uses neither Options nor a BenchJob.
    if (command == "load") return Load({args.begin() + 1, args.end()}, out);

    BenchJob job;
    if (command == "calibrate") {
      Options o(args, 1, row->options);
      job.controlsFile = o.text("--controls");
      job.remeasure = !o.has("--no-remeasure");
      if (o.has("--report")) job.reportDir = o.text("--report");
      if (o.has("--threads")) {
        const double n = o.positive("--threads");
        // 2.5 differs from its floor and is refused, as is 0.5. The upper limit also keeps the
        // conversion to int within range.
        if (n != std::floor(n) || n > 1024) throw UsageError("--threads must be a whole number from 1 to 1024");
        job.threads = static_cast<int>(n);
      }
      if (o.has("--stages")) {
        const std::string& s = o.text("--stages");
        if (s != "1" && s != "2" && s != "3") throw UsageError("--stages must be 1, 2 or 3");
        // The check above leaves one of the digits 1 to 3, so subtracting '0' gives its number.
        job.stages = s[0] - '0';
      }
      // Stages are bits: 1 is the first, 2 the second, and 3 is both. With --stages 1 the test 1 &
      // 2 gives 0 and the report is refused; 2 and 3 pass.
      if (!job.reportDir.empty() && !(job.stages & 2)) throw UsageError("--report needs stage 2: --stages 2 or 3");
      job.photoDir = o.text("--photos");
      job.scale = o.positive("--scale");
      job.outFile = o.text("--out");
      if (o.has("--camera-out")) job.cameraOutFile = o.text("--camera-out");
      ReadCameraOptions(o, job);
    } else {  // solve
      Options o(args, 1, row->options);
      job.marksFile = o.text("--marks");
      // There is no --stages option for this command, so the stage is fixed here.
      job.stages = 2;
      job.remeasure = false;  // the marks given are solved as they are
      job.photoDir = o.text("--photos");
      job.scale = o.positive("--scale");
      job.outFile = o.text("--out");
      if (o.has("--camera-out")) job.cameraOutFile = o.text("--camera-out");
      ReadCameraOptions(o, job);
    }
    // Checked after the options, so mistakes in the command line are reported before anything
    // about the folder.
    if (!std::filesystem::is_directory(job.photoDir))
      throw UsageError("no such directory: " + job.photoDir);
    std::string message;
    const int status = RunBenchJob(job, message);
    // A message about success goes to the normal output and one about failure to the error stream,
    // so redirected results stay free of errors.
    if (!message.empty()) (status == 0 ? out : err) << message << "\n";
    return status;
  } catch (const UsageError& e) {
    // UsageError and other specific types are caught before std::exception, which would otherwise
    // take them and return 1. The synopsis is added only here, where the arguments themselves are
    // at fault.
    err << "calib3-bench: " << e.what() << "\n" << Usage();
    return 2;
  } catch (const BenchJobInputError& e) {
    err << "calib3-bench: " << e.what() << "\n";
    return 2;
  } catch (const FileException& e) {
    // A photograph (or another file) that cannot be read is a bad file.
    err << "calib3-bench: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    // Whatever remains counts as a failed calibration and not as bad input, hence status 1.
    err << "calib3-bench: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace calib3
