/*
 * Runs the bench command inside the test process, through RunBenchCommand or directly through
 * RunBenchJob, and judges it by exit status, error text and the files it writes. The tests write
 * their own inputs into a temporary place: small grey images where only the refusal matters,
 * rendered grids or film scans where the solved camera is compared with the known one. The refusal
 * tests are tables of cases, each expecting status 2, a phrase of the message and, where a result
 * path is checked, no result file. The solving tests read the JSON back and check it against the
 * truth, against its own precisions and against itself.
 */
#include "Calib/app/BenchCommand.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "Calib/app/BenchJob.h"
#include "Calib/detect/GridModel.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Calib/app/CameraFile.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/FilmJobFiles.h"
#include "tests/support/FilmScanRenderer.h"
#include "tests/support/GridPhotoFiles.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/SyntheticCalibration.h"

namespace {

namespace fs = std::filesystem;
using calib3::RunBenchCommand;

// A directory that lives as long as the object. A failed ASSERT returns from the test function, so
// the destructor still runs and the files go then too.
struct TempDir {
  fs::path path;
  TempDir() {
    // The process id keeps apart test processes running side by side, and the object's address
    // keeps apart two directories alive in one process.
    path = fs::temp_directory_path() / ("calib3-bench-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Gives back the exit status and drops what the command writes to its output stream. With err
// given, its old content is replaced, not added to, so one string can serve several runs.
int RunBench(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::ostringstream out, errors;
  const int status = RunBenchCommand(args, out, errors);
  if (err) *err = errors.str();
  return status;
}

// Faults in the arguments must bring the usage text as well as the message, so that the user sees
// the right form at once. The tests of bad files further down ask only for the message.
TEST(BenchCommand, BadArgumentsExitWithTwoAndAMessage) {
  TempDir dir;
  const std::string d = dir.path.string();
  // Apart from the first two and the last, each row is a command line with one thing wrong: an
  // option left out, a scale that is no number or is negative, a stage beyond 3, a thread count
  // that is zero or a fraction, a directory that does not exist.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"calibrate", "--photos", d, "--controls", "c.txt", "--scale", "0.5", "--format", "36", "24", "--focal",
       "35"},  // no --out
      {"calibrate", "--photos", d, "--controls", "c.txt", "--scale", "abc", "--format", "36", "24", "--focal", "35",
       "--out", "r.json"},
      {"calibrate", "--photos", d, "--controls", "c.txt", "--scale", "0.5", "--format", "36", "24", "--focal", "35",
       "--out", "r.json", "--stages", "4"},
      {"calibrate", "--photos", d, "--controls", "c.txt", "--scale", "0.5", "--format", "36", "24", "--focal", "35",
       "--out", "r.json", "--stages", "1", "--report", d + "/report"},  // no stage 2 to report
      {"calibrate", "--photos", d, "--controls", "c.txt", "--scale", "0.5", "--format", "36", "24", "--focal", "35",
       "--out", "r.json", "--threads", "0"},
      {"calibrate", "--photos", d, "--controls", "c.txt", "--scale", "0.5", "--format", "36", "24", "--focal", "35",
       "--out", "r.json", "--threads", "2.5"},
      {"calibrate", "--photos", d + "/missing", "--controls", "c.txt", "--scale", "0.5", "--format", "36", "24",
       "--focal", "35", "--out", "r.json"},
      {"solve", "--photos", d, "--marks", "m.json", "--scale", "-1", "--format", "36", "24", "--focal", "35", "--out",
       "r.json"},
      {"load"},
  };
  // The first case has no arguments at all, so the failure note must not index into it without the
  // check.
  for (const auto& args : cases) {
    std::string err;
    EXPECT_EQ(RunBench(args, &err), 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(err.find("calib3-bench:"), std::string::npos);
    // The newline and two spaces are part of what is sought: the synopsis must begin right under
    // its heading with the calibrate command.
    EXPECT_NE(err.find("usage:\n  calib3-bench calibrate --photos"), std::string::npos) << err;
  }
}

// Returns the help text after checking that it came with status 0 and nothing on the error stream.
// The checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
std::string Help(const std::vector<std::string>& args = {"--help"}) {
  std::ostringstream out, errors;
  EXPECT_EQ(RunBenchCommand(args, out, errors), 0);
  EXPECT_EQ(errors.str(), "");
  return out.str();
}

// Every option in a command's synopsis is one that command's parser takes, and each is
// explained in the options list.
TEST(BenchCommand, HelpShowsEveryCommandWithTheOptionsItsParserTakes) {
  // The help is cut by its layout: the synopsis runs to the first blank line and the option
  // descriptions start at their heading. Without that heading find gives npos and substr throws,
  // which fails the test.
  const std::string help = Help();
  const std::string synopsis = help.substr(0, help.find("\n\n"));
  const std::string options = help.substr(help.find("\noptions:\n"));
  std::map<std::string, std::vector<std::string>> commands;
  std::string command;
  // Greedy, so a longer option is taken whole: "[--fiducials FILE [--fiducials-as-given]]" yields
  // --fiducials and --fiducials-as-given, not --fiducials twice. The short form -h does not match.
  const std::regex optionPattern("--[a-z][a-z-]*");
  std::istringstream lines(synopsis);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // A line with the program's name at its start opens a new command; the indented lines after it
    // belong to the same command. The "--help" line names no command, so it clears the name and is
    // skipped.
    if (std::regex_search(line, m, std::regex("^  calib3-bench (\\S+)")))
      command = m[1].str()[0] == '-' ? std::string() : m[1].str();
    if (command.empty()) continue;
    // Indexing alone makes the entry, so that load, which has no options, still counts among the
    // three commands.
    commands[command];
    for (std::sregex_iterator it(line.begin(), line.end(), optionPattern), end; it != end; ++it)
      commands[command].push_back(it->str());
  }
  ASSERT_EQ(commands.size(), 3u) << synopsis;
  EXPECT_EQ(commands.count("load"), 1u);
  // Lower bounds only, so new options can be added without touching the test, while a synopsis
  // that was parsed wrongly and gave few options still fails.
  EXPECT_GE(commands["calibrate"].size(), 10u);
  EXPECT_GE(commands["solve"].size(), 9u);
  for (const auto& [name, shown] : commands) {
    EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name << " is not described";
    for (const std::string& option : shown) {
      // Alone, an option the parser knows asks for its values or for another option.
      std::string err;
      EXPECT_EQ(RunBench({name, option}, &err), 2);
      EXPECT_EQ(err.find("unknown argument"), std::string::npos) << name << " " << option << ": " << err;
      EXPECT_NE(options.find("\n  " + option + " "), std::string::npos) << option << " is not described";
    }
  }
  // --help wins over a command line that is otherwise incomplete, and gives the whole help, not a
  // part for that command.
  EXPECT_EQ(Help({"calibrate", "--photos", "p", "--help"}), help);
  EXPECT_EQ(Help({"-h"}), help);
  std::string err;
  // The counterpart of the loop above: an option that belongs to another command does bring
  // "unknown argument", so the absence of those words there means something.
  EXPECT_EQ(RunBench({"calibrate", "--marks", "m.json"}, &err), 2);
  EXPECT_NE(err.find("unknown argument: --marks"), std::string::npos) << "solve's option taken by calibrate";
}

// Reads a file of the source tree whole. The environment variable comes first, then the directory
// compiled in, if there is one; with neither, the expectation fails and the current directory
// stands in, so that no null pointer reaches the path.
std::string SourceFile(const std::string& name) {
  const char* sources = std::getenv("CALIB3_SOURCE_DIR");
#ifdef QT_TESTCASE_SOURCEDIR
  if (!sources) sources = QT_TESTCASE_SOURCEDIR;  // the discovered tests do not get the variable
#endif
  EXPECT_NE(sources, nullptr);
  std::ifstream file(fs::path(sources ? sources : ".") / name);
  EXPECT_TRUE(file.good()) << name;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The README and the help document show the commands as --help does.
TEST(BenchCommand, ReadmeAndHelpDocumentShowTheSynopsisOfHelp) {
  const std::string help = Help();
  // Drops the heading line and keeps the last line's newline. For "usage:\nA\n\n" the first
  // newline is at 6 and the blank line at 8, so two characters from position 7 are taken: "A\n".
  const std::string synopsis = help.substr(help.find('\n') + 1, help.find("\n\n") - help.find('\n'));
  // In the README a Markdown code block (four spaces), in the help document a <pre> block.
  std::istringstream lines(synopsis);
  // The synopsis lines are indented by two spaces already; two more give the four that Markdown
  // needs. Getline strips each newline, so it is put back.
  std::string block;
  for (std::string line; std::getline(lines, line);) block += "  " + line + "\n";
  EXPECT_NE(SourceFile("README.md").find(block), std::string::npos) << "README.md lacks:\n" << block;
  // The opening and closing tags are part of the comparison, so the block must hold the synopsis
  // and nothing else.
  EXPECT_NE(SourceFile("resources/help/calib3.html").find("<pre>\n" + synopsis + "</pre>"), std::string::npos)
      << "the help document lacks:\n" << synopsis;
}

TEST(BenchCommand, DamagedCameraFileIsRefused) {
  TempDir dir;
  const fs::path cam = dir.path / "broken.cam";
  // Begins like a camera archive, but after the "o" come four bytes where the next test writes an
  // eight-byte version number. The temporary stream closes at the end of the statement, so the
  // file is complete before the command reads it.
  std::ofstream(cam) << "BcCamera\r\nojunk";
  // The controls file must exist, or its absence could be the reason for status 2 instead of the
  // camera file.
  std::ofstream(dir.path / "c.txt") << "# nothing\n";
  std::string err;
  EXPECT_EQ(RunBench({"calibrate", "--photos", dir.path.string(), "--controls", (dir.path / "c.txt").string(), "--scale",
                 "0.5", "--camera", cam.string(), "--out", (dir.path / "r.json").string()},
                &err),
            2);
  EXPECT_NE(err.find("camera file"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "r.json"));
}

TEST(BenchCommand, ACameraFileOfAnotherVersionIsNamedAsSuch) {
  TempDir dir;
  const fs::path cam = dir.path / "future.cam";
  const double version = 9.0;
  // The version goes in as the raw bytes of a double in the machine's own order. Binary mode keeps
  // the line ending and those bytes as they are.
  std::ofstream(cam, std::ios::binary) << "Bc" "Camera\r\n" "o" << std::string(reinterpret_cast<const char*>(&version), 8);
  std::ofstream(dir.path / "c.txt") << "# nothing\n";
  std::string err;
  EXPECT_EQ(RunBench({"calibrate", "--photos", dir.path.string(), "--controls", (dir.path / "c.txt").string(), "--scale",
                      "0.5", "--camera", cam.string(), "--out", (dir.path / "r.json").string()},
                     &err),
            2);
  // The message gives both versions with two decimals, 9.0 becoming "9.00". A file from another
  // version is intact, so the word "damaged" must not appear in it.
  EXPECT_NE(err.find("Version 9.00 for Camera does not match current version 1.80."), std::string::npos) << err;
  EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path / "r.json"));
}

// Values no measurement has are refused as the file is read, naming the file and the
// line or mark: exit status 2 and no result file.
TEST(BenchCommand, AbsurdNumbersInControlsAndMarksAreRefused) {
  TempDir dir;
  {
    // A binary greymap of 64 x 48 pixels, one byte each: 3072 bytes of the same grey. The block
    // closes the stream before any command opens the photograph. The size matters, because the
    // cases below place marks just outside it.
    std::ofstream photo(dir.path / "p.pgm", std::ios::binary);
    photo << "P5\n64 48\n255\n" << std::string(64 * 48, '\x80');
  }
  const std::string d = dir.path.string(), out = (dir.path / "r.json").string();
  // Each row sets either controls or mark, and the null one decides the command. The values are of
  // three kinds: finite but absurd (1e300, or a precision of 1e-300), negative, and just outside
  // the image, such as x 65 against a width of 64 or y 50 against a height of 48.
  const struct {
    const char* controls;  // a controls line, or null for a marks file
    const char* mark;
    const char* where;
  } cases[] = {
      {"p.pgm 1e300 5 60 5 5 40 60 40", nullptr, "c.txt:2"},
      {"p.pgm 4 5 60 5 5 40 60 -40", nullptr, "c.txt:2"},
      {"p.pgm 4 5 60 5 5 40 65 40", nullptr, "c.txt:2"},
      {nullptr, R"({"row": 0, "col": 0, "x": 4, "y": 5, "sd": 1e200})", "m.json: p.pgm: mark 2"},
      {nullptr, R"({"row": 0, "col": 0, "x": 4, "y": 5, "sd": 1e-300})", "m.json: p.pgm: mark 2"},
      {nullptr, R"({"row": 0, "col": 0, "x": 1e300, "y": 5})", "m.json: p.pgm: mark 2"},
      {nullptr, R"({"row": 0, "col": 0, "x": 4, "y": 50})", "m.json: p.pgm: mark 2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    if (c.controls) {
      std::ofstream(dir.path / "c.txt") << "# name x1 y1 x2 y2 x3 y3 x4 y4\n" << c.controls << "\n";
      args = {"calibrate", "--controls", (dir.path / "c.txt").string()};
    } else {
      // A good mark goes first, so the bad one must be reported as mark 2: marks are counted from
      // 1, and a good mark before it does not hide the bad one.
      std::ofstream(dir.path / "m.json") << R"({"photos": [{"file": "p.pgm", "marks": [)"
                                         << R"({"row": 0, "col": 12, "x": 60, "y": 5, "sd": 0.2}, )" << c.mark
                                         << "]}]}";
      args = {"solve", "--marks", (dir.path / "m.json").string()};
    }
    for (const char* a : {"--photos", d.c_str(), "--scale", "0.5", "--format", "36", "24", "--focal", "35", "--out",
                          out.c_str()})
      args.push_back(a);
    std::string err;
    EXPECT_EQ(RunBench(args, &err), 2) << (c.controls ? c.controls : c.mark);
    EXPECT_NE(err.find(c.where), std::string::npos) << err;
    // Checked in each pass: the refusal has to come before anything is written under the result's
    // name.
    EXPECT_FALSE(fs::exists(out));
  }
}

// A photograph is a plain file name inside --photos, listed once, in both files: any
// other name is refused naming the file and the line (or the photo entry), exit 2.
TEST(BenchCommand, PhotographNamesArePlainFileNamesListedOnce) {
  TempDir dir;
  fs::create_directories(dir.path / "photos");
  for (const char* name : {"p.pgm", "q.pgm"}) {
    std::ofstream photo(dir.path / "photos" / name, std::ios::binary);
    photo << "P5\n64 48\n255\n" << std::string(64 * 48, '\x80');
  }
  {
    // A readable image just outside the photograph directory. "../outside.pgm" would therefore
    // open if it were tried, so its refusal can only come from the rule about names.
    std::ofstream photo(dir.path / "outside.pgm", std::ios::binary);
    photo << "P5\n64 48\n255\n" << std::string(64 * 48, '\x80');
  }
  const std::string photos = (dir.path / "photos").string(), out = (dir.path / "r.json").string();
  // The marks and coordinates are good in every row that has them, which leaves the name as the
  // only thing to refuse.
  const std::string marks = R"("marks": [{"row": 0, "col": 0, "x": 4, "y": 5}])";
  const std::string xy = " 4 5 60 5 5 40 60 40\n";
  const struct {
    std::string controls;  // the lines after a comment line, or empty for a marks file
    std::string photosList;
    std::string where;
  } cases[] = {
      {"/etc/passwd" + xy, "", "c.txt:2: \"/etc/passwd\" is not a file name"},
      {"../outside.pgm" + xy, "", "c.txt:2: \"../outside.pgm\""},
      {"..", "", "c.txt:2: \"..\""},
      {std::string("p.pgm\0.jpg", 10) + xy, "", "c.txt:2: a photograph name with a NUL byte"},
      {"p.pgm" + xy + "q.pgm" + xy + "p.pgm" + xy, "", "c.txt:4: \"p.pgm\" is listed already on line 2"},
      {"", R"({"file": "q.pgm", )" + marks + R"(}, {"file": "../outside.pgm", )" + marks + "}",
       "m.json: photo 2: \"../outside.pgm\" is not a file name"},
      {"", R"({"file": "photos/p.pgm", )" + marks + "}", "m.json: photo 1: \"photos/p.pgm\""},
      {"", R"({"file": "p.pgm\u0000x", )" + marks + "}", "m.json: photo 1: a photograph name with a NUL byte"},
      {"", R"({"file": "p.pgm", )" + marks + R"(}, {"file": "p.pgm", )" + marks + "}",
       "m.json: photo 2: \"p.pgm\" is listed already as photo 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<std::string> args;
    if (!c.controls.empty()) {
      // Written by the string's length and in binary, so the NUL in the name reaches the file.
      std::ofstream(dir.path / "c.txt", std::ios::binary) << "# name x1 y1 x2 y2 x3 y3 x4 y4\n" << c.controls;
      args = {"calibrate", "--controls", (dir.path / "c.txt").string()};
    } else {
      std::ofstream(dir.path / "m.json") << R"({"photos": [)" << c.photosList << "]}";
      args = {"solve", "--marks", (dir.path / "m.json").string()};
    }
    // A loop over a braced list needs elements of one type, hence the spelled-out std::string
    // around each literal.
    for (const std::string& a : {std::string("--photos"), photos, std::string("--scale"), std::string("0.5"),
                                 std::string("--format"), std::string("36"), std::string("24"), std::string("--focal"),
                                 std::string("35"), std::string("--out"), out})
      args.push_back(a);
    std::string err;
    EXPECT_EQ(RunBench(args, &err), 2);
    EXPECT_NE(err.find(c.where), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Rendered photographs of the grid through both stages, as "Calibrate..." runs them.
TEST(BenchCommand, CalibratesRenderedPhotographsEndToEnd) {
  using namespace calib3::test;
  TempDir dir;
  // The camera to be found again. Its principal point lies 0.1 mm and 0.05 mm from the middle of
  // the 36 x 24 mm frame, where the run starts, so the solution has to move to reach it.
  RenderCamera camera;
  camera.widthPx = 1500;
  camera.heightPx = 1000;
  camera.principalXMm = 18.1;
  camera.principalYMm = 11.95;
  camera.k1 = -30;
  RenderGrid grid;
  grid.scale = 0.5;
  RenderOptions options;
  options.supersample = 3;
  options.blurSigma = 0.7;
  std::ofstream controls(dir.path / "controls.txt");
  controls << "# name x1 y1 x2 y2 x3 y3 x4 y4\n";
  // Turning some of the photographs by a quarter helps to tell the principal point from the
  // direction of the camera; with all of them upright the two are hard to separate.
  const double rolls[3] = {0, 90, 270};
  const int photos = 8;
  for (int i = 0; i < photos; ++i) {
    // Eight stations on a ring, 45 degrees apart, each 30 degrees off the grid's normal, at
    // distances of 0.9, 0.954 and 1.008 in turn. The first stands at about (0.45, -0.78, 0) and
    // looks at the origin.
    const double az = i * 2 * M_PI / photos, tilt = 30 * M_PI / 180, dist = 0.9 * (1 + 0.06 * (i % 3));
    const RenderStation station = RenderStation::LookAt(
        {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)},
        {0, 0, 0}, rolls[i % 3]);
    const RenderedPhoto photo = RenderGridPhoto(camera, station, grid, options);
    const std::string name = "photo" + std::to_string(i) + ".pgm";
    ASSERT_TRUE(photo.SavePnm((dir.path / name).string()));
    controls << name;
    // The four corner targets of the grid, in the order in which the controls line lists its x y
    // pairs.
    for (auto [row, col] : {std::pair{0, 0}, {0, 12}, {8, 0}, {8, 12}}) {
      const TargetTruth* t = photo.Target(row, col);
      // Also guards the next line, which goes through the pointer: a corner outside the frame
      // would make the rendered scene unusable as input.
      ASSERT_TRUE(t && t->inFrame);
      controls << " " << t->x + 1.0 << " " << t->y - 1.0;  // the user is a pixel off
    }
    controls << "\n";
  }
  // The stream is still alive while the command runs, so it has to be closed here for the last
  // buffered lines to reach the file.
  controls.close();
  const fs::path out = dir.path / "result.json", cam = dir.path / "solved.cam", report = dir.path / "report";
  std::string err;
  // The focal length starts at 36 mm against a true 35, so a run that merely handed back its
  // starting value would fail the check below.
  ASSERT_EQ(RunBench({"calibrate", "--photos", dir.path.string(), "--controls", (dir.path / "controls.txt").string(),
                 "--scale", "0.5", "--format", "36", "24", "--focal", "36", "--out", out.string(), "--camera-out",
                 cam.string(), "--report", report.string()},
                &err),
            0)
      << err;
  // The report: a page naming every picture beside it, and pictures that show something.
  std::ifstream pageFile(report / "index.html");
  const std::string page((std::istreambuf_iterator<char>(pageFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("<h1>Calibration report</h1>"), std::string::npos);
  // The page must stand on its own: no address to fetch from and no script, only the pictures
  // saved beside it.
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("photo0.pgm"), std::string::npos);
  // The page's temporary name must not remain once the report is done.
  EXPECT_FALSE(fs::exists(report / "index.html.tmp"));
  for (const char* picture : {"residuals.png", "vectors.png", "coverage.png", "lens.png", "uncertainty.png"}) {
    EXPECT_NE(page.find(std::string("src=\"") + picture + "\""), std::string::npos) << picture;
    const QImage image(QString::fromStdString((report / picture).string()));
    ASSERT_FALSE(image.isNull()) << picture;
    EXPECT_GE(image.width(), 400) << picture;
    // More than a few colours: drawn, not blank.
    std::set<QRgb> colours;
    // Every third pixel each way is enough to tell a drawing from a blank picture and reads only
    // about a ninth of the pixels.
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 5u) << picture;
  }
  QFile file(QString::fromStdString(out.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  const QJsonObject c = root.value("camera").toObject();
  const QJsonObject sd = c.value("sd").toObject();
  EXPECT_NEAR(c.value("focal_mm").toDouble(), 35.0, 35.0 * 1e-3);
  const QJsonArray pp = c.value("principal_mm").toArray(), ppSd = sd.value("principal_mm").toArray();
  // The tolerance is four of the solution's own deviations, but not less than 0.012 mm. At 36 mm
  // over 1500 pixels a pixel is 0.024 mm, so the floor is half a pixel and a very small deviation
  // does not make the test brittle.
  EXPECT_NEAR(pp[0].toDouble(), 18.1, std::max(4 * ppSd[0].toDouble(), 0.012));
  EXPECT_NEAR(pp[1].toDouble(), 11.95, std::max(4 * ppSd[1].toDouble(), 0.012));
  // K1 in the camera file's millimetre form: -30 m^-2 is -3e-5 mm^-2.
  EXPECT_NEAR(c.value("k1").toDouble(), -3e-5, std::max(4 * sd.value("k1").toDouble(), 3e-6));
  // Nearly all the targets expected in the frames have to be found; a good camera solved from a
  // few of them would not pass.
  EXPECT_GE(root.value("targets_found").toInt(), 0.95 * root.value("targets_predicted").toInt());
  EXPECT_LT(root.value("rms_px").toDouble(), 0.2);
  EXPECT_EQ(root.value("photos").toArray().size(), photos);
  EXPECT_GE(root.value("remeasure_rounds").toInt(), 1);
  // The grid fills most of the frame: its coverage, and no warning.
  const QJsonObject coverage = root.value("coverage").toObject();
  EXPECT_GT(coverage.value("area").toDouble(), 0.4);
  EXPECT_LE(coverage.value("area").toDouble(), 1.0);
  EXPECT_GT(coverage.value("radius").toDouble(), 0.5);
  ASSERT_TRUE(root.value("warnings").isArray());
  EXPECT_EQ(root.value("warnings").toArray().size(), 0) << root.value("warnings").toArray()[0].toString().toStdString();
  // Each photograph's figures: the overall RMS is theirs together.
  double sum2 = 0;
  int marks = 0;
  for (const QJsonValue& pv : root.value("photos").toArray()) {
    const QJsonObject po = pv.toObject();
    ASSERT_TRUE(po.value("rms_px").isDouble());
    const int n = po.value("marks").toArray().size();
    EXPECT_GT(po.value("rms_px").toDouble(), 0);
    // The largest residual can never be below the RMS of the same set, so this catches figures
    // taken from different sets of marks.
    EXPECT_GE(po.value("worst_px").toDouble(), po.value("rms_px").toDouble());
    sum2 += std::pow(po.value("rms_px").toDouble(), 2) * n;
    marks += n;
  }
  EXPECT_NEAR(std::sqrt(sum2 / marks), root.value("rms_px").toDouble(), 0.02 * root.value("rms_px").toDouble());
  // The projection uncertainty's grid covers the 1500 x 1000 frame.
  const QJsonObject map = root.value("projection_uncertainty").toObject();
  const double step = map.value("step_px").toDouble();
  const int columns = map.value("columns").toInt(), rows = map.value("rows").toInt();
  ASSERT_GT(step, 0);
  // The last column must reach the right edge and the one before it must not. With a step of 100,
  // 16 columns give 1500 and 1400 and pass; 15 stop short at 1400, and 17 have one too many.
  EXPECT_GE((columns - 1) * step, 1500);
  EXPECT_LT((columns - 2) * step, 1500);
  EXPECT_GE((rows - 1) * step, 1000);
  const QJsonArray sdRows = map.value("sd_px").toArray();
  // The rows and each row's length must agree with the counts stated beside them, because a reader
  // places a value by its row, its column and the step.
  ASSERT_EQ(sdRows.size(), rows);
  for (const QJsonValue& row : sdRows) {
    ASSERT_EQ(row.toArray().size(), columns);
    for (const QJsonValue& v : row.toArray()) {
      EXPECT_GT(v.toDouble(), 0);
      EXPECT_LT(v.toDouble(), 2.0);
    }
  }

  // The saved camera reads back as the camera file does.
  VArchiver a(VString(cam.string().c_str()), 1);
  a.setTextMode(1);
  ASSERT_TRUE(a.open(VArchiver::kRead));
  std::unique_ptr<Camera> solved(a.getObjectAs<Camera>());
  ASSERT_TRUE(solved);
  RandomVariable f;
  solved->GetFocalLength(f, 1);
  // The camera file and the JSON come from the same solution, so the focal lengths agree to
  // rounding, not merely within the measuring precision.
  EXPECT_NEAR(f.Value(), c.value("focal_mm").toDouble(), 1e-12);
  EXPECT_TRUE(solved->IsCalibrated());
  // The camera is saved without photographs; having no list at all counts the same as an empty
  // one.
  EXPECT_EQ(solved->GetPhotographs() ? solved->GetPhotographs()->count() : 0, 0);
}

// calibrate measures the targets again through the solved lens unless --no-remeasure or
// the setting says otherwise; the JSON names the rounds.
TEST(BenchCommand, RemeasurementFollowsTheFlagAndTheSetting) {
  using namespace calib3::test;
  // One rendered scene serves all three runs, so a difference between their marks can come only
  // from the flag or the setting.
  const DistortedGridProject scene(4);
  const std::string controls = scene.files.file("controls.txt");
  {
    std::ofstream out(controls);
    for (size_t i = 0; i < scene.truth.size(); ++i) {
      out << "photo" << i << ".pgm";
      for (auto [row, col] : {std::pair{0, 0}, {0, 12}, {8, 0}, {8, 12}}) {
        const TargetTruth* t = scene.truth[i].Target(row, col);
        out << " " << t->x + 1.0 << " " << t->y - 1.0;
      }
      out << "\n";
    }
  }
  // The default, the flag and the setting are tried one at a time, so each way of turning the
  // second measurement off is shown to work alone.
  const struct {
    const char* flag;
    const char* setting;
    bool remeasured;
  } cases[] = {{"", "", true}, {"--no-remeasure", "", false}, {"", "0", false}};
  // The first photograph's marks from each run, kept for the comparison after the loop.
  QJsonArray marks[3];
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // The settings are written before the command runs and belong to one pass of the loop, as the
    // object is made anew for each case.
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "1");
    if (*cases[k].setting) settings->WriteString("RemeasureTargets", cases[k].setting);
    const std::string out = scene.files.file("result.json");
    std::vector<std::string> args = {"calibrate", "--photos", scene.files.path(), "--controls", controls,
                                     "--scale",   "0.5",      "--format", "36", "24", "--focal", "31",
                                     "--out",     out};
    if (*cases[k].flag) args.push_back(cases[k].flag);
    std::string err;
    ASSERT_EQ(RunBench(args, &err), 0) << err;
    QFile file(QString::fromStdString(out));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // The default of -1 fails both branches below, so a result without the entry is not mistaken
    // for one that states zero rounds.
    const int rounds = root.value("remeasure_rounds").toInt(-1);
    if (cases[k].remeasured) {
      EXPECT_GE(rounds, 1);
      EXPECT_LE(rounds, 3);
    } else {
      EXPECT_EQ(rounds, 0);
    }
    marks[k] = root.value("photos").toArray()[0].toObject().value("marks").toArray();
  }
  // Measuring again has to change the marks, not just the count of rounds. The two ways of turning
  // it off must give exactly the same marks, without a tolerance.
  EXPECT_NE(marks[0], marks[1]);
  EXPECT_EQ(marks[1], marks[2]);
}

// A film camera of the "35mm film w/ frame edge fiducials" kind, as Camera Information
// saves it, starting from a focal length a millimetre off.
std::string WriteFilmCamera(const fs::path& dir) {
  // The qualified name is needed: without it the call would find this function and recurse. An
  // empty path means the camera could not be written.
  const std::string path = calib3::test::WriteFilmCamera(dir);
  EXPECT_FALSE(path.empty());
  return path;
}

// A fiducials file names each photograph of the controls (or marks) file once, with x y
// of every fiducial of the camera on its photograph; anything else is refused naming the
// file and the line, exit 2, as is a fiducials file without a film camera or a film camera
// without one.
TEST(BenchCommand, BadFiducialsFilesAreRefusedWithTheFileAndLine) {
  TempDir dir;
  for (const char* name : {"p.pgm", "q.pgm"}) {
    std::ofstream photo(dir.path / name, std::ios::binary);
    photo << "P5\n64 48\n255\n" << std::string(64 * 48, '\x80');
  }
  // No comment line here, and two photographs, while the marks file names p.pgm only. The same
  // fiducials file can therefore be complete for one command and hold a stranger for the other.
  std::ofstream(dir.path / "c.txt") << "p.pgm 4 5 60 5 5 40 60 40\nq.pgm 4 5 60 5 5 40 60 40\n";
  std::ofstream(dir.path / "m.json") << R"({"photos": [{"file": "p.pgm", "marks": [{"row": 0, "col": 0, "x": 4, "y": 5}]}]})";
  const std::string film = WriteFilmCamera(dir.path), out = (dir.path / "r.json").string();
  const std::string fourXY = " 2 2 2 46 62 2 62 46\n";
  // Four fiducials with x and y make the eight numbers a line needs: the first row has seven and
  // the second nine. The "2 62 49" row ends at y 49, one pixel below the 48-row image. In the row
  // for solve the q.pgm line is well formed, but the marks file does not list that photograph.
  const struct {
    std::string fiducials;  // the file's lines; empty: no --fiducials
    bool filmCamera;
    bool solve;             // the marks file (p.pgm only) names the photographs
    std::string why;
  } cases[] = {
      {"p.pgm 2 2 2 46 62 2 62\nq.pgm" + fourXY, true, false, "f.txt:1: expected a name and 8 numbers"},
      {"# x y\np.pgm" + fourXY + "q.pgm 2 2 2 46 62 2 62 46 7\n", true, false, "f.txt:3: too many values"},
      {"p.pgm 2 2 2 46 62 2 62 nan\n", true, false, "f.txt:1: expected"},
      {"p.pgm" + fourXY + "q.pgm 2 2 2 46 62 2 62 49\n", true, false, "f.txt:2: a mark outside the 64 x 48 image"},
      {"p.pgm" + fourXY + "p.pgm" + fourXY, true, false, "f.txt:2: \"p.pgm\" is listed already on line 1"},
      {"../p.pgm" + fourXY, true, false, "f.txt:1: \"../p.pgm\" is not a file name"},
      {"p.pgm" + fourXY + "r.pgm" + fourXY, true, false, "f.txt:2: \"r.pgm\" is not a photograph of"},
      {"p.pgm" + fourXY + "q.pgm" + fourXY, true, true, "f.txt:2: \"q.pgm\" is not a photograph of"},
      {"p.pgm" + fourXY, true, false, "f.txt: no line for the photograph \"q.pgm\""},
      {"", true, false, "the camera has fiducials: their marks are needed (--fiducials FILE)"},
      {"p.pgm" + fourXY + "q.pgm" + fourXY, false, false, "--fiducials needs a film camera from --camera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args;
    if (c.solve) {
      args = {"solve", "--marks", (dir.path / "m.json").string()};
    } else {
      args = {"calibrate", "--controls", (dir.path / "c.txt").string()};
    }
    for (const std::string& a : {std::string("--photos"), dir.path.string(), std::string("--scale"), std::string("0.5"),
                                 std::string("--out"), out})
      args.push_back(a);
    // The two ways to give a camera. The frame format and focal length describe one without
    // fiducials, which is what the last row needs.
    if (c.filmCamera) {
      args.insert(args.end(), {"--camera", film});
    } else {
      args.insert(args.end(), {"--format", "36", "24", "--focal", "35"});
    }
    if (!c.fiducials.empty()) {
      std::ofstream(dir.path / "f.txt", std::ios::binary) << c.fiducials;
      args.insert(args.end(), {"--fiducials", (dir.path / "f.txt").string()});
    }
    std::string err;
    EXPECT_EQ(RunBench(args, &err), 2);
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A solve of a result file without a fiducials file takes the result's fiducial marks:
// a photograph without them, a fiducial missing or unknown, or a bad place or precision
// is refused with the file, photograph and mark.
TEST(BenchCommand, AResultsFiducialMarksThatCannotServeASolveAreRefused) {
  TempDir dir;
  {
    std::ofstream photo(dir.path / "p.pgm", std::ios::binary);
    photo << "P5\n64 48\n255\n" << std::string(64 * 48, '\x80');
  }
  const std::string film = WriteFilmCamera(dir.path), out = (dir.path / "r.json").string();
  // Builds one fiducial mark as JSON, with y fixed at 5. The text in more goes in before the
  // closing brace and has to bring its own comma, as in the row with a negative precision.
  auto mark = [](const char* name, double x, const char* more = "") {
    return std::string(R"({"name": ")") + name + R"(", "x": )" + std::to_string(x) + R"(, "y": 5)" + more + "}";
  };
  // Three good marks come first in every row that has marks, so the one added is reported as mark
  // 4, and adding none leaves LowerRight without a mark.
  const std::string three = mark("UpperLeft", 2) + ", " + mark("LowerLeft", 3) + ", " + mark("UpperRight", 60);
  const struct {
    std::string fiducials;  // the photo's "fiducials" entry; empty: none
    std::string why;
  } cases[] = {
      {"", "the camera has fiducials: their marks are needed (--fiducials FILE)"},
      {R"({"marks": [)" + three + "]}", "m.json: p.pgm: no mark of the fiducial \"LowerRight\""},
      {R"({"marks": [)" + three + ", " + mark("Middle", 30) + "]}",
       "m.json: p.pgm: fiducial mark 4: \"Middle\" is not a fiducial of"},
      {R"({"marks": [)" + three + ", " + mark("LowerRight", 70) + "]}",
       "m.json: p.pgm: fiducial LowerRight: a mark outside the 64 x 48 image"},
      {R"({"marks": [)" + three + ", " + mark("", 30) + "]}", "m.json: p.pgm: fiducial mark 4: no fiducial name"},
      {R"({"marks": [)" + three + ", " + mark("LowerRight", 30, R"(, "sd": -1)") + "]}",
       "m.json: p.pgm: fiducial mark 4: a precision (sd) that is not a measurement's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Without a "fiducials" entry the key is left out altogether, which must read as a camera
    // whose marks are still needed, the same message as for calibrate.
    std::ofstream(dir.path / "m.json")
        << R"({"photos": [{"file": "p.pgm", "marks": [{"row": 0, "col": 0, "x": 4, "y": 5}])"
        << (c.fiducials.empty() ? "" : R"(, "fiducials": )" + c.fiducials) << "}]}";
    std::string err;
    EXPECT_EQ(RunBench({"solve", "--marks", (dir.path / "m.json").string(), "--photos", dir.path.string(), "--scale",
                        "0.5", "--camera", film, "--out", out},
                       &err),
              2);
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A fiducial mark that cannot be measured near the position given keeps it, and the job
// says so with the fiducial's name (here on a plain grey photograph, where stage 2 then
// finds too few photographs).
TEST(BenchCommand, AFiducialThatCannotBeMeasuredKeepsThePositionGivenAndSaysSo) {
  TempDir dir;
  {
    std::ofstream photo(dir.path / "p.pgm", std::ios::binary);
    photo << "P5\n64 48\n255\n" << std::string(64 * 48, '\x80');
  }
  std::ofstream(dir.path / "m.json") << R"({"photos": [{"file": "p.pgm", "marks": [{"row": 0, "col": 0, "x": 4, "y": 5}]}]})";
  // Four positions 12 pixels in from the edges of the 64 x 48 image. They are valid places, so the
  // file is accepted, but the even grey around them has nothing to measure.
  std::ofstream(dir.path / "f.txt") << "p.pgm 12 12 12 36 52 12 52 36\n";
  std::string err;
  // Status 1, not 2: the arguments and files are good, and it is the calibration that fails, after
  // the fiducials have been dealt with.
  EXPECT_EQ(RunBench({"solve", "--marks", (dir.path / "m.json").string(), "--photos", dir.path.string(), "--scale",
                      "0.5", "--camera", WriteFilmCamera(dir.path), "--fiducials", (dir.path / "f.txt").string(),
                      "--out", (dir.path / "r.json").string()},
                     &err),
            1);
  // The expected words come from the program's own text table, so the test follows a change of
  // wording. Each of the four fiducials has to be named, not only the first that fails.
  for (const char* name : {"UpperLeft", "LowerLeft", "UpperRight", "LowerRight"})
    EXPECT_NE(err.find(FormatTextId(4391, name)), std::string::npos) << err;
}

// Scans of film frames, each with its own turn, offset and scale, their fiducials given
// 1.5 px off: calibrate measures the marks near there (or keeps them as given), fits each
// scan's transform, and solves a camera whose error its precisions cover.
TEST(BenchCommand, CalibratesFilmScansWithTheirFiducials) {
  using namespace calib3::test;
  TempDir dir;
  const int photos = 6;
  FilmJobFiles job;
  ASSERT_TRUE(WriteFilmJob(dir.path, photos, 40, 2, 1.5, job));
  const RenderCamera& truth = job.truth;
  const std::string& camera = job.camera;
  const std::vector<std::vector<std::array<double, 2>>>& trueFiducials = job.trueFiducials;
  // The same scans and files go through both ways, and the second run overwrites the result of the
  // first. Everything read from the first result is therefore used within its own pass.
  for (bool measured : {true, false}) {
    SCOPED_TRACE(measured ? "measured" : "as given");
    const fs::path out = dir.path / "result.json", cam = dir.path / "solved.cam";
    std::vector<std::string> args = {"calibrate", "--photos", dir.path.string(), "--controls", job.controls,
                                     "--fiducials", job.fiducials, "--scale", "0.5", "--camera", camera,
                                     "--out", out.string(), "--camera-out", cam.string()};
    if (!measured) args.push_back("--fiducials-as-given");
    std::string err;
    ASSERT_EQ(RunBench(args, &err), 0) << err;
    QFile file(QString::fromStdString(out.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray list = root.value("photos").toArray();
    ASSERT_EQ(list.size(), photos);
    double worstMark = 0;
    for (int i = 0; i < photos; ++i) {
      const QJsonObject f = list[i].toObject().value("fiducials").toObject();
      // An affine transform has six coefficients. Four fiducials give eight coordinates, which
      // leaves 8 - 6 = 2 redundant ones, and six numbers under image_to_film.
      EXPECT_EQ(f.value("transform").toString(), "affine");
      EXPECT_EQ(f.value("redundancy").toInt(), 2);
      EXPECT_EQ(f.value("image_to_film").toArray().size(), 6);
      const QJsonArray marks = f.value("marks").toArray();
      ASSERT_EQ(marks.size(), 4);
      for (int k = 0; k < 4; ++k) {
        const QJsonObject m = marks[k].toObject();
        EXPECT_EQ(m.value("residual_mm").toArray().size(), 2);
        EXPECT_EQ(m.value("residual_px").toArray().size(), 2);
        // The largest distance from the true position over all photographs and fiducials, so a
        // single bad mark shows. Mark k of the result is compared with true fiducial k, which
        // relies on both being in the same order.
        worstMark = std::max(worstMark, std::hypot(m.value("x").toDouble() - trueFiducials[i][k][0],
                                                   m.value("y").toDouble() - trueFiducials[i][k][1]));
      }
      EXPECT_EQ(marks[0].toObject().value("name").toString(), "UpperLeft");
    }
    // Measured marks must come well inside the 1.5 pixels they started off by. Marks used as given
    // must keep that error almost exactly, which shows that they were not touched.
    if (measured) {
      EXPECT_LT(worstMark, 0.2);
    } else {
      EXPECT_NEAR(worstMark, 1.5, 1e-6);
    }
    if (measured) {
      // The result holds the fiducial marks as measured: its solve needs no fiducials file
      // and keeps them where they are.
      const fs::path again = dir.path / "again.json";
      // The result of calibrate serves as the marks file of solve. Its output goes to another
      // name, because the input must not be overwritten while it is still being compared.
      ASSERT_EQ(RunBench({"solve", "--photos", dir.path.string(), "--marks", out.string(), "--scale", "0.5",
                          "--camera", camera, "--out", again.string()},
                         &err),
                0)
          << err;
      QFile solvedFile(QString::fromStdString(again.string()));
      ASSERT_TRUE(solvedFile.open(QIODevice::ReadOnly));
      const QJsonObject solvedRoot = QJsonDocument::fromJson(solvedFile.readAll()).object();
      const QJsonArray solvedList = solvedRoot.value("photos").toArray();
      ASSERT_EQ(solvedList.size(), photos);
      for (int i = 0; i < photos; ++i) {
        const QJsonArray before = list[i].toObject().value("fiducials").toObject().value("marks").toArray();
        const QJsonArray after = solvedList[i].toObject().value("fiducials").toObject().value("marks").toArray();
        // Checked before the loop below, which indexes both lists by the length of the first.
        ASSERT_EQ(after.size(), before.size());
        for (int k = 0; k < before.size(); ++k)
          for (const char* key : {"x", "y", "sd"})
            EXPECT_NEAR(after[k].toObject().value(key).toDouble(), before[k].toObject().value(key).toDouble(), 1e-9);
      }
      EXPECT_LT(std::fabs(solvedRoot.value("camera").toObject().value("focal_mm").toDouble() - truth.focalMm), 0.02);
    }
    const QJsonObject c = root.value("camera").toObject();
    const QJsonObject sd = c.value("sd").toObject();
    // The focal length's error within three of its deviations, both ways.
    const double focalError = c.value("focal_mm").toDouble() - truth.focalMm;
    EXPECT_LT(std::fabs(focalError), 3 * sd.value("focal_mm").toDouble()) << focalError;
    // An absolute limit beside the one in deviations: a solution with a very large deviation would
    // pass the first check however wrong it was. Marks left 1.5 pixels off are allowed ten times
    // the error.
    EXPECT_LT(std::fabs(focalError), measured ? 0.02 : 0.2);
    // The film camera is written with its fiducials.
    calib3::CameraFileError error;
    // The caller owns the camera that is read, hence the unique_ptr. The assertions come before
    // each use because the camera or its list of fiducials can be null.
    std::unique_ptr<Camera> solved(calib3::ReadCameraFile(cam.string(), error));
    ASSERT_TRUE(solved);
    EXPECT_TRUE(solved->HasFiducials());
    ASSERT_TRUE(solved->GetFiducials());
    EXPECT_EQ(solved->GetFiducials()->count(), 4);
  }
}

// A photograph that cannot be read is named with the cause and left out; with enough
// others the calibration goes on, with too few the job ends as for any bad file.
TEST(BenchCommand, APhotographThatCannotBeReadIsNamedAndLeftOut) {
  using namespace calib3::test;
  const DistortedGridProject scene(4);
  const std::string controls = scene.files.file("controls.txt");
  {
    std::ofstream out(controls);
    for (size_t i = 0; i < scene.truth.size(); ++i) {
      out << "photo" << i << ".pgm";
      for (const auto& xy : scene.controls[i]) out << " " << xy[0] << " " << xy[1];
      out << "\n";
    }
  }
  // The second photograph is cut to six tenths of its bytes, so it starts as a proper image and
  // then ends early. All of it is read and the input closed before the same path is opened again,
  // since opening with trunc empties the file.
  const std::string cut = scene.files.file("photo1.pgm");
  {
    std::ifstream in(cut, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() * 6 / 10);
  }
  // The full message, with path and cause, is built from the program's own texts and used for both
  // commands below.
  const std::string why = FormatTextId(4370, cut.c_str(), ImageFaultText(ImageFault::truncated).c_str());
  const std::string out = scene.files.file("result.json");
  const std::vector<std::string> args = {"calibrate", "--photos", scene.files.path(), "--controls", controls,
                                         "--scale", "0.5", "--format", "36", "24", "--focal", "31", "--out", out};
  {
    // With four photographs and one left out, three remain, which just meets the minimum set here.
    // The block ends the life of this recorder and these settings before the second pair is made.
    RecordingUserInterface ui;
    ScopedPreferences settings;
    settings->WriteString("MinimumImages", "3");
    std::string err;
    ASSERT_EQ(RunBench(args, &err), 0) << err;
    // Compared as a whole list: the user is told once about the photograph, and nothing else.
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{FormatTextId(4360, 2, cut.c_str(), ImageFaultText(ImageFault::truncated).c_str())});
    QFile file(QString::fromStdString(out));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("left_out").toArray(), QJsonArray({"photo1.pgm"}));
    EXPECT_GT(root.value("camera").toObject().value("focal_mm").toDouble(), 0);
    // The photograph left out keeps its place in the list with only the four marks from the
    // controls file, so the entries still line up with the input.
    EXPECT_EQ(root.value("photos").toArray()[1].toObject().value("marks").toArray().size(), 4);
  }
  // The first run's result has to go, or the check that the second run writes none would find the
  // old one.
  fs::remove(out);
  RecordingUserInterface ui;
  ScopedPreferences settings;
  // One more than the three photographs that can be read, so the same job now ends with status 2.
  settings->WriteString("MinimumImages", "4");
  std::string err;
  EXPECT_EQ(RunBench(args, &err), 2);
  EXPECT_NE(err.find(why), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(out));
  // Timing its reading says the same.
  EXPECT_EQ(RunBench({"load", cut}, &err), 2);
  // The whole text is compared, so loading gives the bare message with no usage after it.
  EXPECT_EQ(err, "calib3-bench: " + why + "\n");
}

TEST(BenchCommand, FarPhotographsWriteTheirCoverageAndWarnings) {
  // Marks of the grid from photographs so far away that it spans about 15 % of the frame.
  namespace t = calib3::testing;
  TempDir dir;
  // One picture is enough for all stations, because the marks are calculated below and not
  // measured in it.
  ASSERT_TRUE(calib3::test::WriteGridPhoto((dir.path / "far.png").string(), t::kSceneWidth, t::kSceneHeight));
  // One file per station: a photograph is listed once.
  for (int i = 1; i < 12; ++i) fs::copy_file(dir.path / "far.png", dir.path / ("far" + std::to_string(i) + ".png"));
  const double scale = 0.5;
  const GridGeometry g = ComputeGridGeometry(scale);
  const calib3::SolverCamera truth = t::SceneCamera();
  QJsonArray photos;
  const double rolls[3] = {0, M_PI / 2, 3 * M_PI / 2};
  for (int i = 0; i < 12; ++i) {
    // Twelve stations 30 degrees apart, at distances of 3.7, 3.996 and 4.292 in turn, about four
    // times as far as in the end-to-end test above.
    const double az = i * 2 * M_PI / 12, tilt = 30 * M_PI / 180, dist = 3.7 * (1 + 0.08 * (i % 3));
    const calib3::SolverStation st = t::LookAt(
        {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)},
        {0, 0, 0}, rolls[i % 3]);
    QJsonArray marks;
    // The rows and columns go two beyond the corner targets on each side. That gives 13 x 17 = 221
    // places, of which the 111 with an even sum of row and column are kept. An odd negative sum
    // leaves -1, which is also skipped.
    for (int row = -2; row <= 10; ++row)
      for (int col = -2; col <= 14; ++col) {
        if ((row + col) % 2) continue;
        std::array<double, 3> p;
        GridObjectPosition(g, row, col, p[0], p[1], p[2]);
        double u, v;
        ASSERT_TRUE(t::ProjectToImage(truth, st, p, u, v));
        QJsonObject m;
        m["row"] = row;
        m["col"] = col;
        m["x"] = u;
        m["y"] = v;
        // The coordinates are exact projections and the precision is only stated, so what is
        // poorly determined comes from the geometry, not from errors in the marks.
        m["sd"] = 0.2;
        marks.append(m);
      }
    QJsonObject photo;
    // Must agree with the names of the copies made above: the first has no number, the others run
    // from 1 to 11.
    photo["file"] = QString::fromStdString(i ? "far" + std::to_string(i) + ".png" : "far.png");
    photo["marks"] = marks;
    photos.append(photo);
  }
  QJsonObject root;
  root["photos"] = photos;
  {
    // The block closes the file, so its content is on disk before the job reads it.
    QFile file(QString::fromStdString((dir.path / "marks.json").string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
  }
  // Filled in by hand and run without the argument parser. It has a marks file and no controls,
  // and starts from a focal length of 36 mm and the middle of the frame.
  calib3::BenchJob job;
  job.photoDir = dir.path.string();
  job.marksFile = (dir.path / "marks.json").string();
  job.stages = 2;
  job.scale = scale;
  job.formatMm[0] = 36;
  job.formatMm[1] = 24;
  job.focalMm = 36;
  job.principalMm[0] = 18;
  job.principalMm[1] = 12;
  job.outFile = (dir.path / "result.json").string();
  std::string message;
  ASSERT_EQ(calib3::RunBenchJob(job, message), 0) << message;
  QFile file(QString::fromStdString(job.outFile));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
  // The solver's camera holds metres, hence the factor of 1000. Half a millimetre is allowed, far
  // more than in the end-to-end test, since so small a grid holds the focal length loosely.
  EXPECT_NEAR(result.value("camera").toObject().value("focal_mm").toDouble(), truth.focal * 1000, 0.5);
  const QJsonObject coverage = result.value("coverage").toObject();
  // About 15 % of the frame each way is roughly 0.15 x 0.15 = 0.02 of its area, which lies between
  // the two limits.
  EXPECT_GT(coverage.value("area").toDouble(), 0.005);
  EXPECT_LT(coverage.value("area").toDouble(), 0.1);
  EXPECT_LT(coverage.value("radius").toDouble(), 0.3);
  const QJsonArray warnings = result.value("warnings").toArray();
  // Exactly one warning, and the one about the size of the grid in the frame.
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_NE(warnings[0].toString().indexOf("photograph the grid larger in the frame and near the corners"), -1);
  // Stays false when K2 is not in the list at all, so the test needs both that it is named as
  // poorly determined and that its effect at the corner is above 5 pixels.
  bool k2 = false;
  for (const QJsonValue& p : result.value("poorly_determined").toArray())
    if (p.toObject().value("name").toString() == "K2") k2 = p.toObject().value("corner_px").toDouble() > 5;
  EXPECT_TRUE(k2);
}

}  // namespace
