/*
 * Turns a finished calibration into a folder holding one HTML page and five PNG pictures.
 * WriteBenchReport makes the folder, ensures that a Qt application exists for painting, saves the
 * pictures, then builds the whole page in one string and writes it last. The figures come from the
 * Calibrate object, while the camera table's values and the photograph names of the worst marks
 * are looked up in the project, so both must belong to the same run. Failures to write leave as
 * BenchJobInputError.
 */
#include "Calib/app/BenchReport.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Calib/app/BenchJob.h"
#include "Calib/app/ReportPictures.h"
#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"

namespace calib3 {
namespace {

namespace fs = std::filesystem;

// Width in pixels handed to each of the five pictures.
constexpr int kPictureWidth = 800;
constexpr size_t kWorstMarks = 20;

// The string table's texts for the page.
enum {
  // The numbers run on from the first, so the order here must match the string table:
  // kCameraHeading is 4641 and kRmsLine 4646. A name inserted in the middle shifts all those after
  // it.
  kTitle = 4640, kCameraHeading, kParameterColumn, kValueColumn, kSdColumn, kCornerColumn, kRmsLine,
  kPerPhotoHeading, kPhotoColumn, kRmsColumn, kLargestColumn, kMarksColumn, kVectorsHeading, kCoverageHeading,
  kLensHeading, kUncertaintyHeading, kWarningsHeading, kNone, kWorstHeading, kPointColumn, kPositionColumn,
  kResidualColumn, kLeftOutAsWrong, kFocalName, kPrincipalXName, kPrincipalYName, kUncertaintyLine, kRejectedLine
};

// Works character by character on the input, so the ampersand of an entity just written is not
// escaped a second time. Text that is already escaped must not be passed in again.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Text(int id) { return Escaped(LoadText(id)); }

// The format must take exactly one double: "%.3f" with 0.12345 gives 0.123. Output longer than 63
// characters is cut off, not overrun.
std::string Number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The file name without its folders; a null photograph gives an empty string, which leaves the
// table cell blank.
std::string FileName(Photograph* photo) {
  return photo ? fs::path(photo->GetFileName().c_str()).filename().string() : std::string();
}

// Painting text needs a GUI application; the command line has none, so one is made on the
// offscreen platform for as long as the report takes.
struct GuiForPictures {
  std::unique_ptr<QGuiApplication> app;
  // QGuiApplication takes argc by reference and goes on using argv, so these are members and not
  // locals of the constructor.
  int argc = 1;
  char name[16] = "calib3-bench";
  char* argv[2] = {name, nullptr};
  GuiForPictures() {
    // Qt allows one application object per process. Where one exists already it is used, and app
    // stays null, so nothing of the caller's is destroyed at the end.
    if (QCoreApplication::instance()) return;
    // A platform chosen in the environment wins. The variable has to be set before the application
    // is constructed, because the platform plugin is picked there.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
};

// Over a temporary file, so a picture that cannot be written leaves the one before.
void Save(const QImage& image, const fs::path& path) {
  const fs::path tmp = path.string() + ".tmp";
  std::error_code error;
  // The format is named because the temporary file ends in .tmp, from which Qt could not tell it.
  if (image.save(QString::fromStdString(tmp.string()), "PNG")) fs::rename(tmp, path, error);
  else error = std::make_error_code(std::errc::io_error);
  if (error) {
    // This call overwrites error, so the decision to throw has to be taken before it; whether the
    // removal succeeded is not looked at.
    fs::remove(tmp, error);
    throw BenchJobInputError("cannot write " + path.string());
  }
}

}  // namespace

void WriteBenchReport(const std::string& dirName, Project& project, const Calibrate& calibrate) {
  const fs::path dir(dirName);
  std::error_code error;
  // The error code only keeps this call from throwing. The test below decides, so a folder that
  // was there before is as good as a new one.
  fs::create_directories(dir, error);
  if (!fs::is_directory(dir)) throw BenchJobInputError("cannot make the report's folder " + dirName);
  // Has to be constructed before the first picture is painted, and lives until the function
  // returns.
  GuiForPictures gui;

  const SolverResult& r = calibrate.GetSolution();
  const Calibrate::Frame& frame = calibrate.GetFrame();
  const auto& marks = calibrate.GetMarkResiduals();
  const auto& photos = calibrate.GetPhotoResiduals();
  const ProjectionUncertainty& u = calibrate.GetProjectionUncertainty();

  std::vector<ResidualBar> bars;
  // The bars keep the order of the calibration's photograph list; only the table further down is
  // sorted by residual.
  for (const auto& f : photos) bars.push_back({FileName(f.photograph), f.rmsPx});
  Save(ResidualBarChart(bars, kPictureWidth), dir / "residuals.png");
  Save(ResidualVectorPicture(marks, frame.width, frame.height, kPictureWidth), dir / "vectors.png");
  Save(CoveragePicture(marks, frame.width, frame.height, kPictureWidth), dir / "coverage.png");
  Save(LensCorrectionPicture(r.camera, frame.photo, frame.width, frame.height, kPictureWidth), dir / "lens.png");
  Save(UncertaintyMapPicture(u, frame.width, frame.height, kPictureWidth), dir / "uncertainty.png");

  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Text(kTitle) +
                     "</title>\n<style>body{font-family:sans-serif;max-width:60em;margin:1em auto}"
                     "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:2px 8px;text-align:right}"
                     "th{background:#eee}td.name{text-align:left}</style></head><body>\n";
  page += "<h1>" + Text(kTitle) + "</h1>\n";

  // The camera as stored, each parameter's deviation and what one deviation moves at the corner.
  Camera* camera = project.GetCamera();
  RandomVariable f;
  Point2DRandom pp;
  // Four elements, counted from 1: K1, K2, P1 and P2.
  VectorRandom k(4);
  camera->GetFocalLength(f, 1);
  camera->GetPrincipalPoint(pp, 1);
  camera->GetLensDistortion(k, 1);
  // Matched to the table's rows by index alone, so the rows below must stay in the order of this
  // array.
  const std::array<double, 7> corner = CornerEffectsPx(r.camera, r.cameraSd, frame);
  const struct {
    std::string name;
    RandomVariable value;
  } rows[7] = {{Text(kFocalName), f}, {Text(kPrincipalXName), pp.x()}, {Text(kPrincipalYName), pp.y()},
               {"K1", k.element(1)},  {"K2", k.element(2)},            {"P1", k.element(3)},
               {"P2", k.element(4)}};
  page += "<h2>" + Text(kCameraHeading) + "</h2>\n<table><tr><th>" + Text(kParameterColumn) + "</th><th>" +
          Text(kValueColumn) + "</th><th>" + Text(kSdColumn) + "</th><th>" + Text(kCornerColumn) + "</th></tr>\n";
  for (int i = 0; i < 7; ++i)
    page += "<tr><td class=\"name\">" + rows[i].name + "</td><td>" + Number("%.6g", rows[i].value.Value()) + "</td><td>" +
            Number("%.3g", rows[i].value.standardDeviation()) + "</td><td>" + Number("%.3f", corner[i]) + "</td></tr>\n";
  page += "</table>\n";

  // Marks rejected by the solve are not counted: of 100 marks with 3 rejected, the line gives 97.
  int kept = 0;
  for (const auto& m : marks) kept += m.rejected ? 0 : 1;
  page += "<p>" + Escaped(FormatTextId(kRmsLine, r.rmsPx, kept, static_cast<int>(photos.size()))) + "</p>\n";

  page += "<h2>" + Text(kPerPhotoHeading) + "</h2>\n<p><img src=\"residuals.png\" alt=\"\"></p>\n<table><tr><th>" +
          Text(kPhotoColumn) + "</th><th>" + Text(kRmsColumn) + "</th><th>" + Text(kLargestColumn) + "</th><th>" +
          Text(kMarksColumn) + "</th></tr>\n";
  // Sorted as a copy, worst photograph first, since the calibration's own list is const. The
  // stable sort keeps photographs of equal residual in their listed order.
  std::vector<Calibrate::PhotoResiduals> sorted = photos;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.rmsPx > b.rmsPx; });
  for (const auto& p : sorted)
    page += "<tr><td class=\"name\">" + Escaped(FileName(p.photograph)) + "</td><td>" + Number("%.3f", p.rmsPx) +
            "</td><td>" + Number("%.3f", p.worstPx) + "</td><td>" + std::to_string(p.marks) + "</td></tr>\n";
  page += "</table>\n";

  page += "<h2>" + Text(kVectorsHeading) + "</h2>\n<p><img src=\"vectors.png\" alt=\"\"></p>\n";
  page += "<h2>" + Text(kCoverageHeading) + "</h2>\n<p><img src=\"coverage.png\" alt=\"\"></p>\n";
  page += "<h2>" + Text(kLensHeading) + "</h2>\n<p><img src=\"lens.png\" alt=\"\"></p>\n";
  page += "<h2>" + Text(kUncertaintyHeading) + "</h2>\n<p><img src=\"uncertainty.png\" alt=\"\"></p>\n";
  // The line gives the map's largest value and the one at the middle of the image. Grid nodes lie
  // stepPx apart, so half the image size divided by the step, rounded, is the node's index: 4000 x
  // 3000 pixels with a step of 100 gives column 20, row 15. An empty map has no nodes to read,
  // hence the test.
  if (!u.Empty())
    page += "<p>" +
            Escaped(FormatTextId(kUncertaintyLine, u.Max(),
                                 u.At(std::lround(0.5 * frame.width / u.grid.stepPx), std::lround(0.5 * frame.height / u.grid.stepPx)))) +
            "</p>\n";

  page += "<h2>" + Text(kWarningsHeading) + "</h2>\n";
  const std::string warning = calibrate.GetWarning();
  // The text for no warnings appears only when there is neither a warning nor an outlier;
  // otherwise one or both of the paragraphs below are written.
  if (warning.empty() && r.outliers.empty()) page += "<p>" + Text(kNone) + "</p>\n";
  if (!warning.empty()) page += "<pre>" + Escaped(warning) + "</pre>\n";
  if (!r.outliers.empty())
    page += "<p>" + Escaped(FormatTextId(kRejectedLine, static_cast<int>(r.outliers.size()))) + "</p>\n";

  // Pointers into the calibration's own list, which must not change until the table is written.
  // Rejected marks take part too and are labelled in the last column.
  std::vector<const Calibrate::MarkResidual*> worst;
  for (const auto& m : marks) worst.push_back(&m);
  std::stable_sort(worst.begin(), worst.end(), [](auto* a, auto* b) { return a->residualPx > b->residualPx; });
  // Only ever shortens: resizing a list of 7 up to 20 would add null pointers, which the loop
  // below would follow.
  if (worst.size() > kWorstMarks) worst.resize(kWorstMarks);
  ChangableCollection* list = project.GetPhotoCollection()->GetPhotographs();
  page += "<h2>" + Text(kWorstHeading) + "</h2>\n<table><tr><th>" + Text(kPhotoColumn) + "</th><th>" +
          Text(kPointColumn) + "</th><th>" + Text(kPositionColumn) + "</th><th>" + Text(kResidualColumn) + "</th><th></th></tr>\n";
  for (const auto* m : worst) {
    // The mark holds its photograph's index in the project's collection; an index past the end
    // gives a row without a name.
    Photograph* photo = m->photo < list->count() ? static_cast<Photograph*>(list->idAt(m->photo)) : nullptr;
    page += "<tr><td class=\"name\">" + Escaped(FileName(photo)) + "</td><td>" + std::to_string(m->pointId) + "</td><td>" +
            Number("%.1f", m->u) + ", " + Number("%.1f", m->v) + "</td><td>" + Number("%.3f", m->residualPx) +
            "</td><td class=\"name\">" + (m->rejected ? Text(kLeftOutAsWrong) : std::string()) + "</td></tr>\n";
  }
  page += "</table>\n</body></html>\n";

  const fs::path target = dir / "index.html", tmp = dir / "index.html.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << page;
    // Closed before the test because buffered text may reach the disk only now; a full disk could
    // otherwise go unnoticed.
    out.close();
    if (!out) {
      fs::remove(tmp, error);
      throw BenchJobInputError("cannot write " + target.string());
    }
  }
  // The temporary file lies in the same folder, so this is a rename within one file system, and a
  // page from an earlier run is replaced in one step.
  fs::rename(tmp, target, error);
  if (error) throw BenchJobInputError("cannot write " + target.string());
}

}  // namespace calib3
