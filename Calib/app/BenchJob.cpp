/*
 * Runs one camera calibration from a job description and writes its outcome as a JSON result file.
 * RunBenchJob builds a project around a camera, fills it with photographs and marks from a
 * controls file or from an earlier result, adds the fiducial marks of a film camera, then runs the
 * stages the job asks for. Photographs have to be in the project before fiducial marks are placed,
 * and the grid points have to be made in TargetOrder, because WriteResult turns a point's id back
 * into its row and column. Input that cannot be used ends the job with a BenchJobInputError, while
 * a calibration that does not succeed gives return value 1 and a message.
 */
#include "Calib/app/BenchJob.h"
#include "Calib/app/BenchReport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "Calib/detect/CalibMark.h"
#include "Calib/detect/FiducialTarget.h"
#include "Calib/detect/KeptPixels.h"
#include "Calib/detect/PhotoPrefetch.h"
#include "Calib/solve/Calibrate.h"
#include "Calib/solve/Remeasure.h"
#include "Calib/app/CameraFile.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Calib/solve/FiducialFit.h"
#include "Calib/detect/GridModel.h"
#include "Tarquil/exchange/ShapeFileReaders.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/views/FiducialMeasurer.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"

namespace calib3 {
namespace {

using Clock = std::chrono::steady_clock;

// The text takes two arguments, the photograph's path and the cause in words. It serves both while
// photographs are added and for those that stage 1 could not read.
constexpr int kCannotReadMessage = 4370;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Grid positions of the targets in the order their points are made: the four control
// points (ids 1 to 4), then the other targets row by row (ids 5 on).
std::vector<std::pair<int, int>> TargetOrder() {
  // The index in this list is the point id less one: id 1 is order[0] and id 5 is order[4].
  // MakeGridPoints and WriteResult both rely on that, so a change of order here changes which
  // target an id means.
  std::vector<std::pair<int, int>> order;
  for (int n = 1; n <= 4; ++n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    order.emplace_back(row, col);
  }
  // Only positions with an even sum of row and column carry a target. Rows and columns start below
  // zero, where % gives -1 for an odd sum, so the test compares with 0: row -1, column -2 sums to
  // -3 and is skipped, row -1, column -1 sums to -2 and is kept.
  for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row)
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col)
      if ((row + col) % 2 == 0 && !IsControlPosition(row, col)) order.emplace_back(row, col);
  return order;
}

Camera* ReadCamera(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) throw BenchJobInputError("no such camera file: " + path);
  CameraFileError error;
  std::string detail;
  Camera* camera = ReadCameraFile(path, error, &detail);
  // The causes that have a message of their own are tested before the null camera, which leaves
  // "damaged" for a file that gave no camera for another reason.
  if (error == CameraFileError::cannotOpen) throw BenchJobInputError("cannot open the camera file: " + path);
  if (error == CameraFileError::wrongVersion) {
    // Message 444 on one line.
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    throw BenchJobInputError("camera file of another version: " + path + ": " + detail);
  }
  if (!camera) throw BenchJobInputError("damaged camera file: " + path);
  return camera;
}

// A camera file takes precedence: the job's format, focal length and principal point are read only
// when no file is named. RunBenchJob hands the pointer straight to NewCalibrationProject.
Camera* MakeCamera(const BenchJob& job) {
  if (!job.cameraFile.empty()) return ReadCamera(job.cameraFile);
  auto* camera = new Camera;
  camera->SetName(VString("calib3-bench"));
  camera->SetFormatSize(Point2DRandom(RandomVariable(job.formatMm[0]), RandomVariable(job.formatMm[1])), 1);
  camera->SetFocalLength(RandomVariable(job.focalMm), 1);
  camera->SetPrincipalPoint(Point2DRandom(RandomVariable(job.principalMm[0]), RandomVariable(job.principalMm[1])), 1);
  return camera;
}

// Why the photograph's pixels cannot be read, in words.
std::string UnreadableCause(const std::string& path) {
  // Called once the image size has come out as zero or less. A probe that still opens puts the
  // blame on the header, a FileException carries its own cause, and a probe that gives neither a
  // handle nor an exception counts as a missing image.
  Image probe(VPathString(path.c_str()), 0);
  try {
    if (probe.GetImageHandle() >= 0) return ImageFaultText(ImageFault::badHeader);
  } catch (const FileException& e) {
    return ImageReadFailureText(e);
  }
  return ImageFaultText(ImageFault::missing);
}

Photograph* AddPhoto(Project& project, const BenchJob& job, const std::string& name) {
  // The name is joined to the photographs' folder. Both readers have already refused names with a
  // slash and the names "." and "..", so the path stays directly inside that folder.
  const std::filesystem::path path = std::filesystem::path(job.photoDir) / name;
  if (!std::filesystem::is_regular_file(path)) throw BenchJobInputError("no such photograph: " + path.string());
  Photograph* photo = nullptr;
  try {
    photo = AddCalibrationPhoto(project, VString(path.string().c_str()));
  } catch (const FileException& e) {
    // A FileException can name the cause, so it gets the fuller message; any other Exception is
    // reported with the path alone.
    throw BenchJobInputError(FormatTextId(kCannotReadMessage, path.string().c_str(), ImageReadFailureText(e).c_str()));
  } catch (const Exception&) {
    throw BenchJobInputError("cannot read the photograph: " + path.string());
  }
  int w = 0, h = 0;
  photo->GetImageSize(w, h);
  // A photograph can be added without an exception and still have no usable size. Stopping here
  // means that the callers' checks of marks against width and height work with positive numbers.
  if (w <= 0 || h <= 0)
    throw BenchJobInputError(
        FormatTextId(kCannotReadMessage, path.string().c_str(), UnreadableCause(path.string()).c_str()));
  return photo;
}

void ReadControls(Project& project, const BenchJob& job) {
  std::ifstream in(job.controlsFile);
  if (!in) throw BenchJobInputError("cannot read the controls file: " + job.controlsFile);
  for (const BenchControls& c : ReadBenchControls(in, job.controlsFile)) {
    Photograph* photo = AddPhoto(project, job, c.photo);
    int w = 0, h = 0;
    photo->GetImageSize(w, h);
    const std::string where = job.controlsFile + ":" + std::to_string(c.line);
    // c.xy holds x and y in turn for control points 1 to 4, so n = 2 reads xy[4] and xy[5] for
    // control point 3. All four are checked before the first is marked.
    for (int n = 0; n < 4; ++n) CheckBenchMarkInImage(c.xy[2 * n], c.xy[2 * n + 1], w, h, where);
    for (int n = 0; n < 4; ++n) MarkControlPoint(project, photo, n + 1, c.xy[2 * n], c.xy[2 * n + 1]);
  }
  // A file of blank lines and comments parses without error and gives an empty list, which is
  // caught here.
  if (project.GetPhotoCollection()->GetPhotographs()->count() == 0)
    throw BenchJobInputError("the controls file names no photograph: " + job.controlsFile);
}

// The fiducial's mark on the photograph: measured near the position given, with the
// measurement's deviation, unless job.measureFiducials is off; where the measurement fails,
// at the position given (message 4391 in notes).
void PlaceFiducialMark(Photograph* photo, Fiducial* fiducial, const std::array<double, 2>& given, const BenchJob& job,
                       std::string& notes) {
  FiducialMeasurement m;
  m.x = given[0];
  m.y = given[1];
  if (job.measureFiducials) m = MeasureFiducialInFile(photo->GetFileName().str(), given[0], given[1]);
  // The mark is added whether or not the measurement succeeded, so each fiducial gets a mark; only
  // its deviation depends on the outcome.
  FiducialPoint* mark = photo->AddFiducialMark(Point2DDouble(m.x, m.y), fiducial);
  if (!job.measureFiducials) return;
  if (!m.ok) {
    notes += photo->GetFileName().str() + ": " + FormatTextId(FiducialMeasurer::kKeptClickMessage, fiducial->GetName().c_str()) + "\n";
    return;
  }
  // RandomVariable takes a variance as its second argument, hence the square: a sigma of 0.2 px is
  // passed as 0.04.
  mark->SetPosition(Point2DRandom(RandomVariable(m.x, m.sigma * m.sigma), RandomVariable(m.y, m.sigma * m.sigma)));
}

// A film camera's fiducial marks as a result file holds them, on each of its photographs:
// placed where they were measured, by their fiducials' names.
void PlaceStoredFiducials(Project& project, const BenchJob& job,
                          const std::map<std::string, std::vector<BenchFiducialMark>>& stored) {
  VOrdCollect* fiducials = project.GetCamera()->GetFiducials();
  ChangableCollection* list = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < list->count(); ++i) {
    auto* photo = static_cast<Photograph*>(list->idAt(i));
    const std::string name = std::filesystem::path(photo->GetFileName().str()).filename().string();
    const std::string where = job.marksFile + ": " + name;
    auto it = stored.find(name);
    // ReadMarks enters a photograph in `stored` only when its list of fiducial marks is not empty.
    // A file that holds them for some photographs and not for others therefore stops here, at the
    // first one without.
    if (it == stored.end()) throw BenchJobInputError(where + ": no fiducial marks (give them with --fiducials FILE)");
    for (size_t m = 0; m < it->second.size(); ++m) {
      // Names are matched in both directions. This loop refuses a stored mark whose name the
      // camera does not have, and the loop over the fiducials below refuses a fiducial without a
      // mark. Unknown names come first, so a misspelt name is reported as such and not as a
      // missing mark.
      bool known = false;
      for (int k = 0; k < fiducials->count(); ++k)
        known = known || static_cast<Fiducial*>(fiducials->idAt(k))->GetName().str() == it->second[m].name;
      if (!known)
        throw BenchJobInputError(where + ": fiducial mark " + std::to_string(m + 1) + ": \"" + it->second[m].name +
                                 "\" is not a fiducial of " + job.cameraFile);
    }
    int w = 0, h = 0;
    photo->GetImageSize(w, h);
    for (int k = 0; k < fiducials->count(); ++k) {
      auto* fiducial = static_cast<Fiducial*>(fiducials->idAt(k));
      // The first mark of that name is taken; a later one with the same name is not used.
      const auto mark = std::find_if(it->second.begin(), it->second.end(),
                                     [&](const BenchFiducialMark& f) { return f.name == fiducial->GetName().str(); });
      if (mark == it->second.end())
        throw BenchJobInputError(where + ": no mark of the fiducial \"" + fiducial->GetName().str() + "\"");
      CheckBenchMarkInImage(mark->x, mark->y, w, h, where + ": fiducial " + mark->name);
      FiducialPoint* placed = photo->AddFiducialMark(Point2DDouble(mark->x, mark->y), fiducial);
      // An sd of 0 stands for a result that gave none. The mark then keeps the deviation that
      // AddFiducialMark left it with.
      if (mark->sd > 0)
        placed->SetPosition(Point2DRandom(RandomVariable(mark->x, mark->sd * mark->sd),
                                          RandomVariable(mark->y, mark->sd * mark->sd)));
    }
  }
}

// A film camera's fiducial marks on the photographs that the controls or marks file named:
// every one of them, and only those, on a line of the fiducials file; without one, as the
// marks file holds them.
void ReadFiducials(Project& project, const BenchJob& job, std::string& notes,
                   const std::map<std::string, std::vector<BenchFiducialMark>>& stored) {
  Camera* camera = project.GetCamera();
  VOrdCollect* fiducials = camera->GetFiducials();
  // Zero covers a camera without fiducials as well as one without a fiducial list, so the list is
  // not touched below unless count is above 0.
  const int count = camera->HasFiducials() && fiducials ? fiducials->count() : 0;
  if (job.fiducialsFile.empty()) {
    // Without a fiducials file, stored marks are used if at least one photograph has them. A
    // camera without fiducials needs none, and marks stored in the file are then ignored. When a
    // fiducials file is given, it is used instead of the stored marks.
    if (count > 0 && !stored.empty()) return PlaceStoredFiducials(project, job, stored);
    if (count > 0)
      throw BenchJobInputError("the camera has fiducials: their marks are needed (--fiducials FILE): " +
                               job.cameraFile);
    return;
  }
  if (count == 0) throw BenchJobInputError("--fiducials needs a camera with fiducials: " + job.cameraFile);
  std::ifstream in(job.fiducialsFile);
  if (!in) throw BenchJobInputError("cannot read the fiducials file: " + job.fiducialsFile);
  // Passing count makes the reader insist on 2 * count numbers a line, which keeps f.xy[k] in
  // range in the loop below.
  const std::vector<BenchFiducials> lines = ReadBenchFiducials(in, job.fiducialsFile, count);
  // Keyed by bare file name, the form in which the lines name photographs. The names are unique,
  // since all photographs come from one folder and the readers refuse a name listed twice.
  std::map<std::string, Photograph*> photos;
  ChangableCollection* list = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < list->count(); ++i) {
    auto* photo = static_cast<Photograph*>(list->idAt(i));
    photos[std::filesystem::path(photo->GetFileName().str()).filename().string()] = photo;
  }
  // Used for the message only: the file that decided which photographs are in the project.
  const std::string namedBy = !job.controlsFile.empty() ? job.controlsFile : job.marksFile;
  std::set<std::string> marked;
  for (const BenchFiducials& f : lines) {
    const std::string where = job.fiducialsFile + ":" + std::to_string(f.line);
    auto it = photos.find(f.photo);
    if (it == photos.end()) throw BenchJobInputError(where + ": \"" + f.photo + "\" is not a photograph of " + namedBy);
    int w = 0, h = 0;
    it->second->GetImageSize(w, h);
    for (const auto& xy : f.xy) CheckBenchMarkInImage(xy[0], xy[1], w, h, where);
    for (int k = 0; k < count; ++k) {
      auto* fiducial = static_cast<Fiducial*>(fiducials->idAt(k));
      PlaceFiducialMark(it->second, fiducial, f.xy[k], job, notes);
    }
    // Repeated names were refused while reading, so this set is needed only to find photographs
    // that have no line.
    marked.insert(f.photo);
  }
  for (const auto& [name, photo] : photos)
    if (!marked.count(name)) throw BenchJobInputError(job.fiducialsFile + ": no line for the photograph \"" + name + "\"");
}

// The grid's points in target order, with their grid coordinates in the job's scale.
std::map<std::pair<int, int>, ObjectPoint*> MakeGridPoints(Project& project, double scale) {
  std::map<std::pair<int, int>, ObjectPoint*> points;
  const GridGeometry g = ComputeGridGeometry(scale);
  const auto order = TargetOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    const auto [row, col] = order[i];
    // The first four entries of the order are the control points, which may exist in the project
    // already; such a point is reused with the coordinates it has. A control point that is not
    // there yet is made like any other target.
    ObjectPoint* p = i < 4 ? ControlPoint(project, static_cast<int>(i) + 1) : nullptr;
    if (!p) {
      // Ids are handed out as points are made, so this loop has to follow the target order.
      // WriteResult has nothing but the id to find a point's row and column.
      p = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
      project.GetObjectPointCollection()->add(p);
      double x, y, z;
      GridObjectPosition(g, row, col, x, y, z);
      // The deviation depends on the scale and on the position in the grid, and is the same for x,
      // y and z.
      const double sd = GridPointDeviation(scale, row, col);
      p->SetApproximation(Point3DRandom(RandomVariable(x, sd * sd), RandomVariable(y, sd * sd), RandomVariable(z, sd * sd)));
    }
    points[{row, col}] = p;
  }
  return points;
}

// The photographs of the marks file, with their fiducial marks where it holds them.
std::map<std::string, std::vector<BenchFiducialMark>> ReadMarks(Project& project, const BenchJob& job) {
  std::map<std::string, std::vector<BenchFiducialMark>> fiducialsOf;
  QFile file(QString::fromStdString(job.marksFile));
  if (!file.open(QIODevice::ReadOnly)) throw BenchJobInputError("cannot read the marks file: " + job.marksFile);
  // The whole marks file is read and checked before the project is changed, so a fault in its last
  // photograph is reported before any image is opened.
  const std::vector<BenchMarkedPhoto> photos = ReadBenchMarks(file.readAll(), job.marksFile);
  SetCalibrationScale(project, job.scale);
  auto points = MakeGridPoints(project, job.scale);
  for (const BenchMarkedPhoto& p : photos) {
    Photograph* photo = AddPhoto(project, job, p.file);
    if (!p.fiducials.empty()) fiducialsOf[p.file] = p.fiducials;
    int w = 0, h = 0;
    photo->GetImageSize(w, h);
    struct Entry {
      ObjectPoint* point;
      double x, y, sd;
      int control;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < p.marks.size(); ++i) {
      const BenchMark& m = p.marks[i];
      const std::string where = job.marksFile + ": " + p.file + ": mark " + std::to_string(i + 1);
      auto it = points.find({m.row, m.col});
      // Rows and columns are checked here and not by the parser, because only the map knows which
      // positions carry a target. An odd sum of row and column, for example, has none.
      if (it == points.end()) throw BenchJobInputError(where + ": no target at that row and column");
      CheckBenchMarkInImage(m.x, m.y, w, h, where);
      // 1 to 4 for a control point, 0 for any other target. The comparison is by pointer, since
      // MakeGridPoints put the project's own control points into the map.
      int control = 0;
      for (int n = 1; n <= 4; ++n)
        if (it->second == ControlPoint(project, n)) control = n;
      entries.push_back({it->second, m.x, m.y, m.sd, control});
    }
    // The four control marks come first, in their order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // Marks that are no control sort as 5, behind the controls. Control values 0, 3, 0, 1 become
      // 1, 3, 0, 0, and the stable sort leaves the two others in the order of the file.
      return (a.control ? a.control : 5) < (b.control ? b.control : 5);
    });
    for (const Entry& e : entries) {
      // Two entries for one row and column lead to the same point. They also sort alike, so the
      // one that stands first in the file is kept and the later one is dropped without a message.
      if (e.point->FindMarkedPoint(photo)) continue;  // one mark per point and photograph
      auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(e.x, e.sd * e.sd), RandomVariable(e.y, e.sd * e.sd)),
                                   nullptr, MarkedPoint::OrdinaryMark);
      photo->AddMarkedPoint(mark);
      mark->SetObjectPoint(e.point);
    }
  }
  return fiducialsOf;
}

QJsonArray Array(std::initializer_list<double> values) {
  QJsonArray a;
  for (double v : values) a.append(v);
  return a;
}

QJsonObject CameraJson(Camera* camera, bool withSd) {
  RandomVariable f;
  Point2DRandom format, pp;
  // The elements count from 1: two radial coefficients, then two decentring ones.
  VectorRandom k(4);
  camera->GetFocalLength(f, 1);
  camera->GetFormatSize(format, 1);
  camera->GetPrincipalPoint(pp, 1);
  camera->GetLensDistortion(k, 1);
  // One switch gives either the values or their standard deviations under the same keys.
  // WriteResult calls this twice and nests the second object as "sd" in the first.
  auto value = [withSd](const RandomVariable& r) { return withSd ? r.standardDeviation() : r.Value(); };
  QJsonObject o;
  o["focal_mm"] = value(f);
  o["format_mm"] = Array({value(format.x()), value(format.y())});
  o["principal_mm"] = Array({value(pp.x()), value(pp.y())});
  o["k1"] = value(k.element(1));
  o["k2"] = value(k.element(2));
  o["p1"] = value(k.element(3));
  o["p2"] = value(k.element(4));
  return o;
}

// A film photograph's fiducial marks as placed, its image-to-film transform, and each
// mark's residual after it in film mm and image pixels.
QJsonObject FiducialsJson(const FiducialFit& fit) {
  QJsonArray marks;
  for (const FiducialResidual& r : fit.residuals) {
    QJsonObject m;
    m["name"] = QString::fromUtf8(r.mark->GetFiducial()->GetName().c_str());
    const Point2DRandom at = r.mark->GetPosition();
    m["x"] = at.x().GetValue();
    m["y"] = at.y().GetValue();
    // One deviation stands for both axes, as PlaceFiducialMark and PlaceStoredFiducials set x and
    // y to the same variance.
    m["sd"] = at.x().standardDeviation();
    m["residual_mm"] = Array({r.film.x(), r.film.y()});
    m["residual_px"] = Array({r.image.x(), r.image.y()});
    marks.append(m);
  }
  QJsonObject o;
  o["marks"] = marks;
  o["transform"] = fit.affine ? "affine" : "similarity";
  const auto& a = fit.imageToFilm;
  o["image_to_film"] = Array({a[0], a[1], a[2], a[3], a[4], a[5]});
  o["redundancy"] = fit.redundancy;
  // The mean is over the number of marks, not over the redundancy: four marks with a sum of
  // squares of 1.0 give 0.5 px. Without residuals the value is 0, which avoids a division by zero.
  o["rms_px"] = fit.residuals.empty() ? 0.0 : std::sqrt(fit.sumSquaresPx / fit.residuals.size());
  return o;
}

// Times and rounds of stage 2. They stay 0 for a step that did not run and are written as 0.
// `seconds` covers the first solve only; the re-measurement, with the solves it makes, is timed
// apart.
struct Stage2Figures {
  double seconds = 0;
  double remeasureSeconds = 0;
  int remeasureRounds = 0;
};

// `calibrate` is null when stage 2 did not run. The total error and rms are then written as 0, and
// the coverage, uncertainty and warning keys are absent.
void WriteResult(Project& project, const BenchJob& job, double stage1, const Stage2Figures& stage2,
                 const Calibrate* calibrate, const std::set<std::string>& leftOut) {
  std::map<const ObjectPoint*, std::pair<int, int>> gridOf;
  const auto order = TargetOrder();
  ChangableCollection* points = project.GetObjectPointCollection();
  for (int i = 0; i < points->count(); ++i) {
    auto* p = static_cast<ObjectPoint*>(points->idAt(i));
    const long id = p->GetId();
    // Id 1 maps to order[0], and so on. Points with an id outside the range are no grid targets
    // and stay out of the map.
    if (id >= 1 && id <= static_cast<long>(order.size())) gridOf[p] = order[id - 1];
  }
  // The figures of the photographs the solve used, by place.
  std::map<int, const Calibrate::PhotoResiduals*> figuresOf;
  if (calibrate)
    for (const Calibrate::PhotoResiduals& f : calibrate->GetPhotoResiduals()) figuresOf[f.photo] = &f;
  QJsonArray photos;
  int found = 0, predicted = 0;
  ChangableCollection* list = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < list->count(); ++i) {
    auto* photo = static_cast<Photograph*>(list->idAt(i));
    QJsonArray marks;
    ChangableCollection* mps = photo->GetMarkedPoints();
    for (int k = 0; k < mps->count(); ++k) {
      auto* m = static_cast<MarkedPoint*>(mps->idAt(k));
      auto it = gridOf.find(m->GetObjectPoint());
      // A mark without a point, or with a point that is no target, is neither written nor counted
      // as found.
      if (it == gridOf.end()) continue;
      const Point2DRandom pos = m->GetPosition();
      QJsonObject mo;
      mo["row"] = it->second.first;
      mo["col"] = it->second.second;
      mo["x"] = pos.x().Value();
      mo["y"] = pos.y().Value();
      mo["sd"] = pos.x().standardDeviation();
      marks.append(mo);
      ++found;
    }
    int w = 0, h = 0;
    photo->GetImageSize(w, h);
    if (calibrate) {
      // Targets that the solved camera puts inside the frame.
      for (auto& [point, grid] : gridOf) {
        // The frame's edges count as inside, as they do in CheckBenchMarkInImage.
        Point2DDouble pixel;
        if (const_cast<ObjectPoint*>(point)->ProjectToPhotograph(photo, pixel) && pixel.x() >= 0 && pixel.y() >= 0 &&
            pixel.x() <= w && pixel.y() <= h)
          ++predicted;
      }
    } else {
      // Without a solved camera nothing can be projected, so the full number of targets is counted
      // for each photograph.
      predicted += static_cast<int>(order.size());
    }
    QJsonObject po;
    po["file"] = QString::fromStdString(std::filesystem::path(photo->GetFileName().c_str()).filename().string());
    po["marks"] = marks;
    // A photograph that the solve did not use has no entry here, and its object then lacks both
    // keys.
    if (auto it = figuresOf.find(i); it != figuresOf.end()) {
      po["rms_px"] = it->second->rmsPx;
      po["worst_px"] = it->second->worstPx;
    }
    // The key is left out where no fit can be made. ReadBenchMarks looks for the marks under this
    // same key, so a change of its layout has to be made in both places.
    if (FiducialFit fit; FitFiducials(photo, fit)) po["fiducials"] = FiducialsJson(fit);
    if (CameraStation* s = photo->GetCameraStation()) {
      const Point3DRandom p = s->GetPosition();
      const Point3DRandom a = s->GetAngles();
      QJsonObject so;
      so["position"] = Array({p.x().Value(), p.y().Value(), p.z().Value()});
      so["angles"] = Array({a.x().Value(), a.y().Value(), a.z().Value()});
      po["station"] = so;
    }
    photos.append(po);
  }
  QJsonObject root;
  QJsonObject camera = CameraJson(project.GetCamera(), false);
  camera["sd"] = CameraJson(project.GetCamera(), true);
  root["camera"] = camera;
  root["photos"] = photos;
  root["stage1_seconds"] = stage1;
  root["stage2_seconds"] = stage2.seconds;
  root["remeasure_seconds"] = stage2.remeasureSeconds;
  root["remeasure_rounds"] = stage2.remeasureRounds;
  root["total_error"] = calibrate ? calibrate->GetSolution().totalError : 0.0;
  root["rms_px"] = calibrate ? calibrate->GetSolution().rmsPx : 0.0;
  QJsonArray left;
  // The set holds full paths; they are cut to file names to match the "file" values of the photos.
  for (const std::string& file : leftOut)
    left.append(QString::fromStdString(std::filesystem::path(file).filename().string()));
  root["left_out"] = left;
  root["targets_found"] = found;
  root["targets_predicted"] = predicted;
  if (calibrate) {
    QJsonObject coverage;
    coverage["area"] = calibrate->GetCoverage().area;
    coverage["radius"] = calibrate->GetCoverage().radius;
    root["coverage"] = coverage;
    QJsonArray poor;
    for (const Calibrate::PoorParameter& p : calibrate->GetPoorParameters()) {
      QJsonObject po;
      po["name"] = QString::fromStdString(p.name);
      po["sd"] = p.sd;
      po["corner_px"] = p.cornerPx;
      poor.append(po);
    }
    root["poorly_determined"] = poor;
    if (const ProjectionUncertainty& u = calibrate->GetProjectionUncertainty(); !u.Empty()) {
      QJsonObject map;
      map["step_px"] = u.grid.stepPx;
      map["columns"] = u.grid.columns;
      map["rows"] = u.grid.rows;
      // Stored row by row, so sd_px[j][i] is the value at column i of row j: 3 columns and 2 rows
      // give two arrays of three.
      QJsonArray rows;
      for (int j = 0; j < u.grid.rows; ++j) {
        QJsonArray row;
        for (int i = 0; i < u.grid.columns; ++i) row.append(u.At(i, j));
        rows.append(row);
      }
      map["sd_px"] = rows;
      root["projection_uncertainty"] = map;
    }
    QJsonArray warnings;
    if (const std::string w = calibrate->GetWarning(); !w.empty()) warnings.append(QString::fromStdString(w));
    root["warnings"] = warnings;
  }

  // The result is written beside its destination and renamed when complete. If writing fails, an
  // earlier result file keeps its contents.
  const std::string tmp = job.outFile + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    out.write(bytes.constData(), bytes.size());
    // Closing flushes what is still buffered, so the test comes after it: a disk that fills up may
    // show only here.
    out.close();
    if (!out) throw BenchJobInputError("cannot write " + job.outFile);
  }
  std::filesystem::rename(tmp, job.outFile);
}

// As "Save Camera" writes it: a copy without photographs and without fiducial marks.
void SaveCamera(Camera* camera, const std::string& path) {
  if (!WriteCameraFile(*camera, path)) throw BenchJobInputError("cannot write the camera file: " + path);
}

// A coarse limit that can be applied before the image is open, and it lets negative values
// through. CheckBenchMarkInImage applies the exact limits once the size is known.
bool SaneCoordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kBenchMaxCoordinate; }

// Why a photograph's name is not a plain file name inside the photographs' folder, or
// nothing when it is one.
std::string NotAPlainName(const std::string& name) {
  // Tested first because AddPhoto passes the path on as a C string, which would end at the NUL and
  // could name another file. The message leaves the name out for the same reason.
  if (name.find('\0') != std::string::npos) return "a photograph name with a NUL byte";
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return "\"" + name + "\" is not a file name inside the photographs' folder";
  return {};
}

}  // namespace

namespace {

// The photograph lines of a controls or fiducials file: `#` starts a comment, blank lines
// are skipped, each line starts with a plain photograph name not listed before; `read` gets
// the line's number, its place for messages, the name and the rest of its words.
template <typename Read>
void ReadPhotoLines(std::istream& in, const std::string& fileName, Read read) {
  // The map keeps the line on which a name first stood, since emplace does not replace an entry;
  // the message about a repeated name quotes it.
  std::map<std::string, int> listed;  // photograph, its line
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // The comment sign works anywhere in the line, so a photograph name in these files cannot
    // contain `#`. As words are split at white space, it cannot contain a blank either.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    // Fixes the decimal point as '.', whatever global locale the program has set.
    words.imbue(std::locale::classic());
    std::string photo;
    // Blank and comment lines have been counted by now, so the numbers in messages agree with the
    // file.
    if (!(words >> photo)) continue;
    const std::string where = fileName + ":" + std::to_string(lineNumber);
    if (const std::string why = NotAPlainName(photo); !why.empty()) throw BenchJobInputError(where + ": " + why);
    if (const auto [at, fresh] = listed.emplace(photo, lineNumber); !fresh)
      throw BenchJobInputError(where + ": \"" + photo + "\" is listed already on line " + std::to_string(at->second));
    read(lineNumber, where, photo, words);
  }
}

// Reads n finite numbers of words, then nothing more; `expected` says what a line holds.
void ReadNumbers(std::istringstream& words, double* values, int n, const std::string& where,
                 const std::string& expected) {
  // A line that is too short, a word that is no number and a value that is not finite all give the
  // same message.
  for (int i = 0; i < n; ++i)
    if (!(words >> values[i]) || !std::isfinite(values[i])) throw BenchJobInputError(where + ": expected " + expected);
  // A ninth number on a controls line is refused and not dropped, since it suggests that the
  // values are shifted.
  std::string extra;
  if (words >> extra) throw BenchJobInputError(where + ": too many values");
}

}  // namespace

std::vector<BenchControls> ReadBenchControls(std::istream& in, const std::string& fileName) {
  std::vector<BenchControls> result;
  ReadPhotoLines(in, fileName, [&](int line, const std::string& where, const std::string& photo, std::istringstream& words) {
    BenchControls c;
    // The line number is kept because the check against the image size comes later, in
    // ReadControls, and its message has to name the line too.
    c.line = line;
    c.photo = photo;
    ReadNumbers(words, c.xy, 8, where, "a name and eight numbers");
    for (double v : c.xy)
      if (!SaneCoordinate(v)) throw BenchJobInputError(where + ": a control mark outside any image");
    result.push_back(std::move(c));
  });
  return result;
}

std::vector<BenchFiducials> ReadBenchFiducials(std::istream& in, const std::string& fileName, int count) {
  std::vector<BenchFiducials> result;
  const std::string expected = "a name and " + std::to_string(2 * count) + " numbers (x y of each of the camera's " +
                               std::to_string(count) + " fiducials)";
  ReadPhotoLines(in, fileName, [&](int line, const std::string& where, const std::string& photo, std::istringstream& words) {
    BenchFiducials f;
    f.line = line;
    f.photo = photo;
    // A negative count is raised to 0, as its conversion to size_t would ask for a huge vector.
    std::vector<double> values(2 * static_cast<size_t>(std::max(count, 0)));
    ReadNumbers(words, values.data(), static_cast<int>(values.size()), where, expected);
    // Takes the numbers in pairs: a count of 4 gives 8 values and the pairs at 0, 2, 4 and 6. With
    // no values the condition fails at once.
    for (size_t i = 0; i + 1 < values.size(); i += 2) f.xy.push_back({values[i], values[i + 1]});
    for (const auto& p : f.xy)
      if (!SaneCoordinate(p[0]) || !SaneCoordinate(p[1])) throw BenchJobInputError(where + ": a fiducial mark outside any image");
    result.push_back(std::move(f));
  });
  return result;
}

std::vector<BenchMarkedPhoto> ReadBenchMarks(const QByteArray& json, const std::string& fileName) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (doc.isNull() || !doc.isObject() || !doc.object().value("photos").isArray())
    throw BenchJobInputError("the marks file is not a result file with a photos list: " + fileName);
  std::vector<BenchMarkedPhoto> result;
  std::map<std::string, size_t> listed;  // photograph, its entry
  for (const QJsonValue& pv : doc.object().value("photos").toArray()) {
    const QJsonObject po = pv.toObject();
    BenchMarkedPhoto photo;
    // A "file" that is missing or is no string reads as an empty name and is refused below.
    photo.file = po.value("file").toString().toStdString();
    if (photo.file.empty() || !po.value("marks").isArray())
      throw BenchJobInputError("a photo without file or marks in " + fileName);
    const std::string entry = fileName + ": photo " + std::to_string(result.size() + 1);
    if (const std::string why = NotAPlainName(photo.file); !why.empty()) throw BenchJobInputError(entry + ": " + why);
    if (const auto [at, fresh] = listed.emplace(photo.file, result.size() + 1); !fresh)
      throw BenchJobInputError(entry + ": \"" + photo.file + "\" is listed already as photo " +
                               std::to_string(at->second));
    for (const QJsonValue& mv : po.value("marks").toArray()) {
      const QJsonObject m = mv.toObject();
      BenchMark mark;
      // A row or column that is missing or not a whole number becomes 1000; ReadMarks refuses a
      // position that has no target.
      mark.row = m.value("row").toInt(1000);
      mark.col = m.value("col").toInt(1000);
      // NAN stands for a missing coordinate, so that it fails SaneCoordinate and is not taken for
      // position 0.
      mark.x = m.value("x").toDouble(NAN);
      mark.y = m.value("y").toDouble(NAN);
      // A mark without a precision gets 0.2 px; one that is given has to lie between kBenchMinSd
      // and kBenchMaxSd.
      mark.sd = m.value("sd").toDouble(0.2);
      const std::string where = fileName + ": " + photo.file + ": mark " + std::to_string(photo.marks.size() + 1);
      if (!SaneCoordinate(mark.x) || !SaneCoordinate(mark.y))
        throw BenchJobInputError(where + ": a position outside any image");
      if (!(mark.sd >= kBenchMinSd && mark.sd <= kBenchMaxSd))
        throw BenchJobInputError(where + ": a precision (sd) that is not a measurement's");
      photo.marks.push_back(mark);
    }
    // A film calibration's result holds the fiducial marks as measured.
    for (const QJsonValue& fv : po.value("fiducials").toObject().value("marks").toArray()) {
      const QJsonObject m = fv.toObject();
      BenchFiducialMark mark;
      mark.name = m.value("name").toString().toStdString();
      mark.x = m.value("x").toDouble(NAN);
      mark.y = m.value("y").toDouble(NAN);
      // Unlike a target's mark, a fiducial mark may go without a precision. 0 records that, passes
      // the check below and makes PlaceStoredFiducials leave the deviation alone.
      mark.sd = m.value("sd").toDouble(0);
      const std::string where =
          fileName + ": " + photo.file + ": fiducial mark " + std::to_string(photo.fiducials.size() + 1);
      if (mark.name.empty()) throw BenchJobInputError(where + ": no fiducial name");
      if (!SaneCoordinate(mark.x) || !SaneCoordinate(mark.y))
        throw BenchJobInputError(where + ": a position outside any image");
      if (!(mark.sd == 0 || (mark.sd >= kBenchMinSd && mark.sd <= kBenchMaxSd)))
        throw BenchJobInputError(where + ": a precision (sd) that is not a measurement's");
      photo.fiducials.push_back(mark);
    }
    result.push_back(std::move(photo));
  }
  return result;
}

void CheckBenchMarkInImage(double x, double y, int width, int height, const std::string& where) {
  // The edges belong to the image: x = 100 passes for a width of 100, x = 100.5 does not. The test
  // is written as a negation so that NaN, for which each comparison is false, is refused.
  if (!(x >= 0 && y >= 0 && x <= width && y <= height))
    throw BenchJobInputError(where + ": a mark outside the " + std::to_string(width) + " x " +
                             std::to_string(height) + " image");
}

// Returns 0 when the result is written and 1 when there are too few usable photographs or a stage
// fails, with the reason in `message`. In the second case no result file is written. Bad input
// leaves by BenchJobInputError instead.
int RunBenchJob(const BenchJob& job, std::string& message) {
  // The scale reads the world shape; benchmarks run jobs without the command.
  InstallShapeFileReaders();
  SetCalibrationThreads(job.threads);
  // The destructor puts the thread setting back to 0 on each way out, the early returns and
  // exceptions included.
  struct Threads {
    ~Threads() { SetCalibrationThreads(0); }
  } threads;
  std::unique_ptr<Project> project(NewCalibrationProject(MakeCamera(job)));
  // Stays empty when a controls file is used, so a film camera then needs a fiducials file.
  std::map<std::string, std::vector<BenchFiducialMark>> storedFiducials;
  // The controls file takes precedence; the marks file is read only without one. ReadMarks sets
  // the scale itself, before it makes the grid points.
  if (!job.controlsFile.empty()) {
    ReadControls(*project, job);
    SetCalibrationScale(*project, job.scale);
  } else {
    storedFiducials = ReadMarks(*project, job);
  }
  std::string notes;  // fiducial marks that keep the position given
  ReadFiducials(*project, job, notes, storedFiducials);
  double stage1 = 0;
  Stage2Figures stage2;
  // Photographs whose pixels cannot be read: named, and left out of the calibration.
  std::set<std::string> leftOut;
  // What stage 1 reads of the photographs serves the re-measurement after stage 2.
  const std::unique_ptr<KeptPixels> kept =
      (job.stages & 2) && job.remeasure && RemeasureEnabled() ? NewKeptPixels() : nullptr;
  // `stages` is a set of bits: 1 runs stage 1, 2 runs stage 2 and 3 runs both. With neither, the
  // marks are written out as they were read.
  if (job.stages & 1) {
    if (!CheckCalibrationPhotos(*project)) {
      message = notes + FormatTextId(445, MinimumCalibrationImages());
      return 1;
    }
    KeepControlMarksFirst(*project);
    DropOtherMarks(*project);
    // The clock starts after the marks have been prepared, so stage1_seconds covers the marker's
    // run alone.
    const auto t0 = Clock::now();
    CalibMark marker(project.get());
    // This is null unless the job goes on to re-measure. The store is declared outside this block
    // because it has to outlive the marker: RemeasureAndSolve uses it after stage 2.
    marker.SetKeptPixels(kept.get());
    const int ok = marker.Run(nullptr);
    stage1 = Seconds(t0, Clock::now());
    // Used only if too few photographs remain. Otherwise the job goes on and the unreadable ones
    // appear in the result's left_out list.
    std::string unreadable;
    for (const auto& [photo, fault] : marker.GetUnreadable()) {
      leftOut.insert(photo->GetFileName().str());
      unreadable += FormatTextId(kCannotReadMessage, photo->GetFileName().c_str(), fault.c_str()) + "\n";
    }
    // Too few photographs left is a bad input, as any bad file is.
    if (!leftOut.empty() && !EnoughPhotosLeft(*project, leftOut))
      throw BenchJobInputError(unreadable + FormatTextId(445, MinimumCalibrationImages()));
    // Tested after the unreadable photographs, so that a run which failed for lack of readable
    // files names those files and not just the general failure.
    if (!ok) {
      message = notes + LoadText(418);
      return 1;
    }
  }
  std::unique_ptr<Calibrate> calibrate;
  if (job.stages & 2) {
    // Checked again because stage 2 can run without stage 1, straight from the marks file.
    if (!CheckCalibrationPhotos(*project)) {
      message = notes + FormatTextId(445, MinimumCalibrationImages());
      return 1;
    }
    calibrate = std::make_unique<Calibrate>(project.get());
    // The photographs to leave out and the model have to be set before Run, which solves with
    // them.
    calibrate->LeaveOut(leftOut);
    calibrate->SetModel(job.markAccuracyPx, job.lensPrior, job.markPull, job.gridPrecision, job.radialPull);
    calibrate->SetPhotoClustered(job.photoClustered);
    const auto t0 = Clock::now();
    const int ok = calibrate->Run();
    stage2.seconds = Seconds(t0, Clock::now());
    if (!ok) {
      // The solver's own reason is added in brackets when it gives one.
      const std::string& why = calibrate->GetSolution().failure;
      message = notes + (why.empty() ? LoadText(414) : LoadText(414) + " (" + why + ")");
      return 1;
    }
    // The solve delivers a second project, owned here from now on. The original has to live on
    // beside it, because the re-measurement works with both.
    std::unique_ptr<Project> solved(static_cast<Project*>(calibrate->GetResult()));
    if (job.remeasure && RemeasureEnabled()) {
      const auto t1 = Clock::now();
      // `calibrate` and `solved` are passed as the owning pointers themselves, so the call can
      // replace both. Pointers or references taken from them earlier must not be used after it.
      stage2.remeasureRounds = RemeasureAndSolve(*project, calibrate, solved, kept.get()).rounds;
      stage2.remeasureSeconds = Seconds(t1, Clock::now());
      // The set is read again because the later solves may have left out other photographs than
      // stage 1 did.
      leftOut = calibrate->GetLeftOut();
    }
    // From here on the camera, marks and stations written out are those of the solved project, and
    // the original one is destroyed.
    project = std::move(solved);
  }
  WriteResult(*project, job, stage1, stage2, calibrate.get(), leftOut);
  if (!job.cameraOutFile.empty()) SaveCamera(project->GetCamera(), job.cameraOutFile);
  // The report needs a solve, so a job without stage 2 writes none even if a folder is given.
  if (!job.reportDir.empty() && calibrate) WriteBenchReport(job.reportDir, *project, *calibrate);
  message = notes + (job.stages & 2 ? LoadText(431) : std::string());
  // Each note ends in a line break. Without the closing text of stage 2 the last note would leave
  // one at the end of the message, so it is removed.
  if (!message.empty() && message.back() == '\n') message.pop_back();
  return 0;
}

}  // namespace calib3
