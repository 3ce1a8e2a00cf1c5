#include "Calib/solve/Calibrate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include "Calib/solve/CalibrationSetup.h"
#include "Calib/solve/FiducialFit.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/ProgressValue.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(Calibrate, Transform)

using namespace calib3;

namespace {

// Marks give at least this deviation: a mark stated as exact would dominate the solve.
constexpr double kSmallestMarkSd = 0.01;  // pixels
constexpr double kDefaultMarkSd = 0.2;    // pixels
// A fiducial mark without a precision of its own, where no photograph's fit can tell one:
// as a click is placed.
constexpr double kDefaultFiducialSd = 1.0;  // pixels
constexpr int kMaxIterations = 100;
constexpr int kStationWithoutCameraMessage = 4101;
constexpr int kPoorlyDeterminedMessage = 4320;
constexpr int kPoorParameterMessage = 4321;
constexpr int kFocalLengthName = 4322, kPrincipalXName = 4323, kPrincipalYName = 4324;
// Precision of the printed grid's points, relative to the scale distance.
constexpr double kGridPrecision = 1e-4;
// No target centre is known better than this, however small the residuals.
constexpr double kMarkAccuracyPx = 0.003;
// The stage-1 chain's lens-curved edges pull target centres towards the principal point,
// as a scale of all marks of about this fraction of the lens's radial correction at the
// farthest mark: the focal length's and the radial terms' error, which no residual shows.
constexpr double kMarkPull = 1e-3;
// Cells along each side of the frame for the covered area.
constexpr int kCoverageCells = 64;

Point3DRandom P3(const std::array<double, 3>& v, const std::array<double, 3>& sd) {
  return Point3DRandom(RandomVariable(v[0], sd[0] * sd[0]), RandomVariable(v[1], sd[1] * sd[1]),
                       RandomVariable(v[2], sd[2] * sd[2]));
}

// The affine map of image pixels to film millimetres that the photograph's conversion uses.
bool ImageToFilmMap(Photograph* photo, Camera* camera, SolverPhoto& out) {
  if (photo->UsesFiducials()) {
    Point2DRandom p[3] = {Point2DRandom(RandomVariable(0.0), RandomVariable(0.0)),
                          Point2DRandom(RandomVariable(1.0), RandomVariable(0.0)),
                          Point2DRandom(RandomVariable(0.0), RandomVariable(1.0))};
    for (auto& q : p)
      if (!photo->ImageToFilm(q)) return false;
    const double ox = p[0].x().Value(), oy = p[0].y().Value();
    out.imageToFilm = {p[1].x().Value() - ox, p[2].x().Value() - ox, ox,
                       p[1].y().Value() - oy, p[2].y().Value() - oy, oy};
    out.squareness = camera->GetPixelSquareness().Value();
    return out.squareness > 0;
  }
  double pw = 0, ph = 0;
  if (!photo->GetPixelSize(pw, ph) || !(pw > 0) || !(ph > 0)) return false;
  out.SetPixelSize(pw, ph);
  out.squareness = 1;
  return true;
}

// The deviation of fiducial marks that carry none: the scatter of all film photographs'
// fits about their transforms (pooled over their redundancy), else kDefaultFiducialSd.
double PooledFiducialSd(Project& project) {
  double squares = 0;
  int redundancy = 0;
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    calib3::FiducialFit fit;
    if (!photo->IsIncluded() || !FitFiducials(photo, fit)) continue;
    squares += fit.sumSquaresPx;
    redundancy += fit.redundancy;
  }
  if (redundancy == 0 || !std::isfinite(squares)) return kDefaultFiducialSd;
  return std::max(std::sqrt(squares / redundancy), kSmallestMarkSd);
}

// The covariance of the photograph's image-to-film map that its fiducial marks' error
// gives: each mark's own deviation, or `pooled` for a mark without one.
std::vector<double> FiducialMapCovariance(Photograph* photo, double pooled) {
  return FiducialTransformCovariance(photo, [pooled](FiducialPoint* mark) {
    const double v = mark->GetPosition().x().Variance();
    return v > 0 && std::isfinite(v) ? std::max(std::sqrt(v), kSmallestMarkSd) : pooled;
  });
}

struct Gathered {
  SolverProblem problem;
  std::vector<int> photos;                  // places in the project's photographs
  std::vector<Photograph*> originals;       // and those photographs
  std::vector<ObjectPoint*> points;
  std::vector<std::pair<int, int>> marks;   // per observation: photograph's place, mark's place
};

// The objects of the project's copy that the gathered ones stand for: the copy holds the
// photographs, marks and points in the same places.
struct Solved {
  std::vector<Photograph*> photos;
  std::vector<ObjectPoint*> points;
  std::vector<MarkedPoint*> marks;
};

// "photo #n (name)", as the messages name a photograph.
std::string PhotoName(int place, Photograph* photo) {
  return "photo #" + std::to_string(place + 1) + " (" + photo->GetFileName().str() + ")";
}

// The solver's problem from the project's photographs, marks, points and scale; false
// with the reason when it cannot be formed. The project is left as it was. Photographs whose
// file names `unreadable` holds take no part.
bool Gather(Project& project, Camera* camera, double gridPrecision, const std::set<std::string>& unreadable,
            Gathered& g, std::string& why) {
  Calibrate::CameraParameters cp;
  Calibrate::ReadCameraParameters(camera, cp);
  VectorRandom metric(4);
  camera->GetLensDistortion(metric, 0);
  for (double v : {cp.focalLength.Value(), cp.formatSize.x().Value(), cp.formatSize.y().Value(),
                   cp.principalPoint.x().Value(), cp.principalPoint.y().Value(), camera->GetPixelSquareness().Value(),
                   metric.element(1).Value(), metric.element(2).Value(), metric.element(3).Value(),
                   metric.element(4).Value()})
    if (!std::isfinite(v)) {
      why = "the camera holds a value that is not a number";
      return false;
    }
  g.problem.camera.focal = cp.focalLength.Value() / 1000.0;
  g.problem.camera.ppX = cp.principalPoint.x().Value();
  g.problem.camera.ppY = cp.principalPoint.y().Value();
  g.problem.camera.k1 = metric.element(1).Value();
  g.problem.camera.k2 = metric.element(2).Value();
  g.problem.camera.p1 = metric.element(3).Value();
  g.problem.camera.p2 = metric.element(4).Value();

  std::map<ObjectPoint*, int> pointIndex;
  auto indexOf = [&](ObjectPoint* p) {
    auto it = pointIndex.find(p);
    if (it != pointIndex.end()) return it->second;
    SolverPoint sp;
    const Point3DRandom a = p->GetPosition();
    for (int k = 0; k < 3; ++k) {
      sp.xyz[k] = a.element(k + 1).Value();
      sp.sd[k] = a.element(k + 1).Variance() > 0 ? std::sqrt(a.element(k + 1).Variance()) : 0.0;
    }
    const int i = static_cast<int>(g.points.size());
    g.points.push_back(p);
    g.problem.points.push_back(sp);
    pointIndex[p] = i;
    return i;
  };

  // Why the first photograph that was left out was left out.
  std::string leftOut;
  auto leaveOut = [&](int place, Photograph* photo, const char* reason) {
    if (leftOut.empty()) leftOut = PhotoName(place, photo) + " " + reason;
  };
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  double pooledFiducialSd = -1;  // worked out for the first film photograph
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    CameraStation* station = photo->GetCameraStation();
    ChangableCollection* marks = photo->GetMarkedPoints();
    if (!station || !photo->GetCamera() || !photo->IsIncluded() || !marks || marks->count() < 4) continue;
    if (unreadable.count(photo->GetFileName().str())) continue;
    // The station is oriented through its own camera.
    if (!station->GetCamera()) {
      WarnUser(kStationWithoutCameraMessage, i + 1, photo->GetFileName().c_str());
      leaveOut(i, photo, "has a station without a camera");
      continue;
    }
    SolverPhoto sp;
    if (!ImageToFilmMap(photo, camera, sp)) {
      leaveOut(i, photo, "has no pixel size or film transform");
      continue;
    }
    if (photo->UsesFiducials()) {
      if (pooledFiducialSd < 0) pooledFiducialSd = PooledFiducialSd(project);
      sp.imageToFilmCovariance = FiducialMapCovariance(photo, pooledFiducialSd);
    }
    // Start from the closed-form orientation of the four control marks (the grid lies in Y = 0).
    // Control points by their ids, wherever their marks stand on the photograph.
    VOrdCollect controlMarks;
    bool controls = true;
    for (int n = 1; n <= 4 && controls; ++n) {
      ObjectPoint* point = FindControlPoint(project, n);
      MarkedPoint* m = point ? point->FindMarkedPoint(photo) : nullptr;
      Point3DRandom a;
      controls = m && point->GetApproximation(a);
      if (controls) controlMarks.add(m);
    }
    if (!controls) {
      leaveOut(i, photo, "lacks a control point of its first four marks");
      continue;
    }
    // A degenerate view of the control points leaves that photograph out, as a failed
    // orientation does.
    CameraStation scratch(*station);
    int oriented = 0;
    try {
      oriented = scratch.OrientFromControlMarks(&controlMarks, 2);
    } catch (const MathException&) {
    }
    if (!oriented) {
      leaveOut(i, photo, "cannot be oriented from its control marks (they may coincide)");
      continue;
    }
    const Point3DRandom angles = scratch.GetAngles();
    const Point3DRandom position = scratch.GetPosition();
    for (int k = 0; k < 3; ++k) {
      sp.station.angles[k] = angles.element(k + 1).Value();
      sp.station.position[k] = position.element(k + 1).Value();
    }
    const int photoIndex = static_cast<int>(g.photos.size());
    g.photos.push_back(i);
    g.originals.push_back(photo);
    g.problem.photos.push_back(sp);
    for (int k = 0; k < marks->count(); ++k) {
      auto* m = static_cast<MarkedPoint*>(marks->idAt(k));
      if (!m || !m->GetObjectPoint()) continue;
      const Point2DRandom pos = m->GetPosition();
      double sd = pos.x().Variance() > 0 ? std::sqrt(pos.x().Variance()) : kDefaultMarkSd;
      if (sd < kSmallestMarkSd) sd = kSmallestMarkSd;
      g.problem.observations.push_back(
          {photoIndex, indexOf(m->GetObjectPoint()), pos.x().Value(), pos.y().Value(), sd});
      g.marks.emplace_back(i, k);
    }
  }
  if (g.photos.empty()) {
    why = leftOut.empty() ? "no photograph has four marks" : "no photograph can be used: " + leftOut;
    return false;
  }

  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) {
    why = "the project has no scale";
    return false;
  }
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  axes->GetScaleDistance(d, a, b);
  auto* pa = dynamic_cast<ObjectPoint*>(a);
  auto* pb = dynamic_cast<ObjectPoint*>(b);
  if (!(d > 0) || !std::isfinite(d)) {
    why = "the scale distance is not set";
    return false;
  }
  if (!pa || !pb || !pointIndex.count(pa) || !pointIndex.count(pb)) {
    why = "the scale's points are not marked on a photograph that can be used";
    return false;
  }
  // The grid's points are held to its printed geometry with the print's precision (their
  // stored precision is the auto-marker's first guess): a floating grid would take up
  // errors of the marks and hide them from the residuals.
  for (auto& p : g.problem.points)
    for (double& s : p.sd)
      if (s > 0) s = std::min(s, gridPrecision * d);
  g.problem.scalePointA = pointIndex[pa];
  g.problem.scalePointB = pointIndex[pb];
  g.problem.scale = d;
  return true;
}

// A copy of the project through an archive in memory; null when it cannot be read back.
Project* CopyProject(const Project* project) {
  VArchiver out(1);
  out.putObject(project, 0);
  out.close();
  if (!out.ok()) return nullptr;
  VArchiver in(out.buffer().data(), out.buffer().size());
  VObject* copy = in.getObject(nullptr);
  const bool failed = in.errorCode() != 0;
  in.close();
  if (failed) {
    delete copy;
    return nullptr;
  }
  return static_cast<Project*>(copy);
}

// The copy's photographs, points and marks for the gathered ones; false when the copy does
// not hold them in the same places.
bool FindInCopy(Project& original, Project& copy, const Gathered& g, Solved& out) {
  ChangableCollection* photos = copy.GetPhotoCollection()->GetPhotographs();
  ChangableCollection* points = copy.GetObjectPointCollection();
  ChangableCollection* originalPoints = original.GetObjectPointCollection();
  if (photos->count() != original.GetPhotoCollection()->GetPhotographs()->count() ||
      points->count() != originalPoints->count())
    return false;
  std::map<const ObjectPoint*, int> place;
  for (int i = 0; i < originalPoints->count(); ++i) place[static_cast<ObjectPoint*>(originalPoints->idAt(i))] = i;
  for (int i : g.photos) out.photos.push_back(static_cast<Photograph*>(photos->idAt(i)));
  for (ObjectPoint* p : g.points) {
    auto it = place.find(p);
    if (it == place.end()) return false;
    out.points.push_back(static_cast<ObjectPoint*>(points->idAt(it->second)));
  }
  for (const auto& [photo, mark] : g.marks) {
    ChangableCollection* marks = static_cast<Photograph*>(photos->idAt(photo))->GetMarkedPoints();
    if (!marks || mark >= marks->count()) return false;
    out.marks.push_back(static_cast<MarkedPoint*>(marks->idAt(mark)));
  }
  for (size_t i = 0; i < g.problem.observations.size(); ++i)
    if (out.marks[i]->GetObjectPoint() != out.points[g.problem.observations[i].point]) return false;
  return true;
}

// Cells of the frame (w x h pixels) inside the convex outline of the points.
void CoverCells(std::vector<std::array<double, 2>> pts, int w, int h, std::vector<char>& cells) {
  if (pts.size() < 3) return;
  std::sort(pts.begin(), pts.end());
  auto cross = [](const std::array<double, 2>& o, const std::array<double, 2>& a, const std::array<double, 2>& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  std::vector<std::array<double, 2>> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);  // counter-clockwise, the first point not repeated
  if (hull.size() < 3) return;
  for (int cy = 0; cy < kCoverageCells; ++cy)
    for (int cx = 0; cx < kCoverageCells; ++cx) {
      const std::array<double, 2> c = {(cx + 0.5) * w / kCoverageCells, (cy + 0.5) * h / kCoverageCells};
      bool inside = true;
      for (size_t i = 0; i < hull.size() && inside; ++i)
        inside = cross(hull[i], hull[(i + 1) % hull.size()], c) >= 0;
      if (inside) cells[cy * kCoverageCells + cx] = 1;
    }
}

Calibrate::Coverage MeasureCoverage(const Gathered& g, const std::vector<bool>& kept) {
  Calibrate::Coverage out;
  std::vector<char> cells(kCoverageCells * kCoverageCells, 0);
  std::vector<std::vector<std::array<double, 2>>> perPhoto(g.photos.size());
  for (size_t i = 0; i < g.problem.observations.size(); ++i)
    if (kept[i]) perPhoto[g.problem.observations[i].photo].push_back({g.problem.observations[i].u, g.problem.observations[i].v});
  for (size_t p = 0; p < g.photos.size(); ++p) {
    int w = 0, h = 0;
    g.originals[p]->GetImageSize(w, h);
    if (w <= 0 || h <= 0) continue;
    CoverCells(perPhoto[p], w, h, cells);
    const double half = 0.5 * std::hypot(w, h);
    for (const auto& m : perPhoto[p]) out.radius = std::max(out.radius, std::hypot(m[0] - 0.5 * w, m[1] - 0.5 * h) / half);
  }
  out.area = static_cast<double>(std::count(cells.begin(), cells.end(), 1)) / cells.size();
  out.radius = std::min(out.radius, 1.0);
  return out;
}

// Every parameter with what its standard deviation moves the frame's corner by.
std::vector<Calibrate::PoorParameter> ParameterEffects(const Gathered& g, const SolverResult& r) {
  std::vector<Calibrate::PoorParameter> out;
  if (g.photos.empty()) return out;
  int w = 0, h = 0;
  g.originals[0]->GetImageSize(w, h);
  const double pixelMm = g.problem.photos[0].Scale();
  if (w <= 0 || h <= 0 || !(pixelMm > 0)) return out;
  const double cornerM = 0.5 * std::hypot(w, h) * pixelMm / 1000.0;
  const double pixelM = pixelMm / 1000.0;
  const SolverCamera& s = r.cameraSd;
  const struct {
    std::string name;
    double sd, cornerM;
  } all[] = {
      {LoadText(kFocalLengthName), s.focal * 1000.0, s.focal / r.camera.focal * cornerM},
      {LoadText(kPrincipalXName), s.ppX, s.ppX / 1000.0},
      {LoadText(kPrincipalYName), s.ppY, s.ppY / 1000.0},
      {"K1", s.k1, s.k1 * std::pow(cornerM, 3)},
      {"K2", s.k2, s.k2 * std::pow(cornerM, 5)},
      {"P1", s.p1, 3 * s.p1 * cornerM * cornerM},
      {"P2", s.p2, 3 * s.p2 * cornerM * cornerM},
  };
  for (const auto& p : all) out.push_back({p.name, p.sd, p.cornerM / pixelM});
  return out;
}

// Each mark's residual as a vector, and each photograph's figures of its kept marks.
void MeasureResiduals(const Gathered& g, const Solved& copy, const SolverResult& r,
                      std::vector<Calibrate::MarkResidual>& marks, std::vector<Calibrate::PhotoResiduals>& photos) {
  std::vector<bool> kept(g.problem.observations.size(), true);
  for (int i : r.outliers) kept[i] = false;
  std::vector<double> sum2(g.photos.size(), 0.0), worst(g.photos.size(), 0.0);
  std::vector<int> count(g.photos.size(), 0);
  for (size_t i = 0; i < g.problem.observations.size(); ++i) {
    const SolverObservation& o = g.problem.observations[i];
    Calibrate::MarkResidual m;
    m.photo = g.photos[o.photo];
    m.mark = copy.marks[i];
    m.pointId = copy.points[o.point] ? copy.points[o.point]->GetId() : 0;
    m.u = o.u;
    m.v = o.v;
    m.residualPx = i < r.residualPx.size() ? r.residualPx[i] : 0.0;
    m.rejected = !kept[i];
    double x, y, u = o.u, v = o.v;
    if (ProjectMetres(r.camera, r.stations[o.photo], r.points[o.point], x, y)) {
      const double direction[2] = {x / r.camera.focal, y / r.camera.focal};
      if (PixelOfDirection(r.camera, g.problem.photos[o.photo], direction, u, v)) {
        m.du = o.u - u;
        m.dv = o.v - v;
      }
    }
    marks.push_back(m);
    if (!kept[i]) continue;
    sum2[o.photo] += m.residualPx * m.residualPx;
    worst[o.photo] = std::max(worst[o.photo], m.residualPx);
    ++count[o.photo];
  }
  for (size_t p = 0; p < g.photos.size(); ++p) {
    Calibrate::PhotoResiduals f;
    f.photo = g.photos[p];
    f.photograph = copy.photos[p];
    f.marks = count[p];
    f.rmsPx = count[p] > 0 ? std::sqrt(sum2[p] / (2.0 * count[p])) : 0.0;
    f.worstPx = worst[p];
    photos.push_back(f);
  }
}

// Keeps a thread just started off the calling thread's processor until it runs: a new
// thread often waits on its parent's processor until the parent blocks, which would run the
// solve only after the project's copy instead of beside it. `started` is set by the thread.
void StartElsewhere(std::thread& thread, const std::atomic<bool>& started) {
#ifdef __linux__
  cpu_set_t all;
  const int here = sched_getcpu();
  if (here < 0 || pthread_getaffinity_np(pthread_self(), sizeof all, &all) != 0 || !CPU_ISSET(here, &all) ||
      CPU_COUNT(&all) < 2)
    return;
  cpu_set_t others = all;
  CPU_CLR(here, &others);
  if (pthread_setaffinity_np(thread.native_handle(), sizeof others, &others) != 0) return;
  while (!started) std::this_thread::yield();
  pthread_setaffinity_np(thread.native_handle(), sizeof all, &all);
#else
  (void)thread;
  (void)started;
#endif
}

// Writes the solution into the project (the copy being returned).
void Apply(const Solved& g, const SolverResult& r, Camera* camera) {
  const SolverCamera& c = r.camera;
  const SolverCamera& s = r.cameraSd;
  camera->SetFocalLength(RandomVariable(c.focal * 1000.0, s.focal * 1000.0 * s.focal * 1000.0), 1);
  Point2DRandom pp(RandomVariable(c.ppX, s.ppX * s.ppX), RandomVariable(c.ppY, s.ppY * s.ppY));
  camera->SetPrincipalPoint(pp, 1);
  VectorRandom k(4);
  const double values[4] = {c.k1, c.k2, c.p1, c.p2}, sds[4] = {s.k1, s.k2, s.p1, s.p2};
  for (int i = 0; i < 4; ++i) k.element(i + 1) = RandomVariable(values[i], sds[i] * sds[i]);
  camera->SetLensDistortion(k, 0);
  camera->SetCalibrated(1);
  for (size_t i = 0; i < g.photos.size(); ++i) {
    CameraStation* station = g.photos[i]->GetCameraStation();
    station->SetPosition(P3(r.stations[i].position, r.stationsSd[i].position), 0);
    station->SetAngles(P3(r.stations[i].angles, r.stationsSd[i].angles));
    station->SetOriented(1);
  }
  for (size_t i = 0; i < g.points.size(); ++i) {
    Point3DRandom p = g.points[i]->GetPosition();
    for (int k2 = 0; k2 < 3; ++k2) p.element(k2 + 1).Value() = r.points[i][k2];
    g.points[i]->SetApproximation(p);
    g.points[i]->SetFixed(1);
  }
}

}  // namespace

Calibrate::Calibrate() = default;

Calibrate::Calibrate(Project* project) : calibProject(project) {}

Calibrate::~Calibrate() = default;

void Calibrate::ReadCameraParameters(Camera* camera, CameraParameters& out) {
  MODEL_ASSERT(camera, "camera");
  out.fiducials = camera->GetFiducials() ? camera->GetFiducials()->count() : 0;
  camera->GetFocalLength(out.focalLength, 1);
  camera->GetPrincipalPoint(out.principalPoint, 1);
  camera->GetFormatSize(out.formatSize, 1);
  camera->GetLensDistortion(out.lensDistortion, 1);
}

bool Calibrate::ImageToFilm(Photograph* photo, Camera* camera, SolverPhoto& out) {
  return ImageToFilmMap(photo, camera, out);
}

Project* Calibrate::CopyProject(const Project* project) { return ::CopyProject(project); }

void Calibrate::CheckSolution(const SolverResult& r) {
  // As Apply writes them: millimetres and variances.
  auto value = [](double v) { CheckFinite(v); };
  auto precision = [](double sd) { CheckFinite(sd * sd); };
  for (double v : {r.camera.focal * 1000.0, r.camera.ppX, r.camera.ppY, r.camera.k1, r.camera.k2, r.camera.p1,
                   r.camera.p2})
    value(v);
  for (double sd : {r.cameraSd.focal * 1000.0, r.cameraSd.ppX, r.cameraSd.ppY, r.cameraSd.k1, r.cameraSd.k2,
                    r.cameraSd.p1, r.cameraSd.p2})
    precision(sd);
  for (const SolverStation& s : r.stations)
    for (int k = 0; k < 3; ++k) value(s.angles[k]), value(s.position[k]);
  for (const SolverStation& s : r.stationsSd)
    for (int k = 0; k < 3; ++k) precision(s.angles[k]), precision(s.position[k]);
  for (const auto& p : r.points)
    for (double v : p) value(v);
}

int Calibrate::ReportTotalError(void*, int errorInThousandths) {
  const double error = errorInThousandths / 1000.0;
  if (!errorProgress) errorProgress = std::make_unique<ProgressValue>(LoadText(937));
  errorProgress->SetValue(error);
  return error <= 1000.0 ? 1 : 0;
}

void Calibrate::SetModel(double accuracy, double prior, double pull, double grid, double radial) {
  markAccuracyPx = accuracy;
  lensPrior = prior;
  markPull = pull;
  gridPrecision = grid;
  radialPull = radial;
}

void Calibrate::SetRemeasuredModel(const Calibrate& earlier) {
  SetModel(earlier.markAccuracyPx, earlier.lensPrior, earlier.markPull >= 0 ? earlier.markPull : kRemeasuredMarkPull,
           earlier.gridPrecision, earlier.radialPull >= 0 ? earlier.radialPull : kRemeasuredRadialPull);
  photoClustered = earlier.photoClustered;
}

SolverOptions Calibrate::Options() const {
  SolverOptions options;
  options.maxIterations = kMaxIterations;
  // One thread: every mark's equations meet in the one interior-orientation block, so more
  // threads mostly wait on one another (one was the fastest up to 5000 marks of 48
  // photographs), and their elimination sums in an order of their own, which would make the
  // camera's last bits depend on the machine's cores.
  options.threads = 1;
  options.markAccuracyPx = markAccuracyPx >= 0 ? markAccuracyPx : kMarkAccuracyPx;
  if (lensPrior >= 0) options.lensPrior = lensPrior;
  options.markPullPerCorrection = markPull >= 0 ? markPull : kMarkPull;
  // Stage 1's marks: their radial terms' error is the pull's, known to a quarter of it (SolveCamera).
  options.radialPullPerCorrection = radialPull >= 0 ? radialPull : 0.0;
  options.photoClusteredPrecisions = photoClustered;
  return options;
}

bool Calibrate::GetProblem(SolverProblem& problem, SolverOptions& options, std::string& why) const {
  if (!calibProject || !calibProject->GetCameraLayout() || !calibProject->GetCamera()) {
    why = "no project with a camera";
    return false;
  }
  Gathered g;
  if (!Gather(*calibProject, calibProject->GetCamera(), gridPrecision >= 0 ? gridPrecision : kGridPrecision, leftOut,
              g, why))
    return false;
  problem = std::move(g.problem);
  options = Options();
  return true;
}

std::string Calibrate::GetWarning() const {
  if (poor.empty()) return std::string();
  std::string list;
  for (const PoorParameter& p : poor) {
    if (!list.empty()) list += ", ";
    list += FormatTextId(kPoorParameterMessage, p.name.c_str(), p.sd, p.cornerPx);
  }
  return FormatTextId(kPoorlyDeterminedMessage, list.c_str(), static_cast<int>(std::lround(100 * coverage.area)),
                      static_cast<int>(std::lround(100 * coverage.radius)));
}

int Calibrate::Run() {
  rejected.clear();
  solution = SolverResult();
  coverage = Coverage();
  poor.clear();
  effects.clear();
  frame = Frame();
  uncertainty = ProjectionUncertainty();
  markResiduals.clear();
  photoResiduals.clear();
  if (!calibProject || !calibProject->GetCameraLayout() || !calibProject->GetCamera()) {
    solution.failure = "no project with a camera";
    return 0;
  }

  Gathered g;
  if (!Gather(*calibProject, calibProject->GetCamera(), gridPrecision >= 0 ? gridPrecision : kGridPrecision, leftOut,
              g, solution.failure))
    return 0;

  Progress progress(std::string("Camera Processing"), 0, kMaxIterations);
  SolverOptions options = Options();

  // The solve runs on a thread of its own, touching nothing but the problem, while this
  // thread copies the project and shows the solver's progress in order.
  struct Reports {
    std::mutex m;
    std::condition_variable changed;
    std::deque<std::pair<int, double>> queue;
    bool done = false;
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
  } reports;
  options.progress = [&reports](int iteration, double total) {
    {
      std::lock_guard<std::mutex> lock(reports.m);
      reports.queue.emplace_back(iteration, total);
    }
    reports.changed.notify_one();
    return !reports.stop;
  };
  std::exception_ptr solverError;
  std::thread solver([&] {
    reports.started = true;
    try {
      solution = SolveCamera(g.problem, options);
    } catch (...) {
      solverError = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(reports.m);
      reports.done = true;
    }
    reports.changed.notify_one();
  });
  // On every way out the solve is asked to stop and waited for.
  struct Join {
    std::thread& thread;
    std::atomic<bool>& stop;
    ~Join() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } join{solver, reports.stop};
  StartElsewhere(solver, reports.started);

  // All work happens on a copy, so a failure leaves the project as it was.
  std::unique_ptr<Project> solved(CopyProject(calibProject));
  if (!solved || !solved->GetCamera()) {
    // Nothing is shown once the solve is asked to stop; the failure is this.
    reports.stop = true;
    solver.join();
    solution = SolverResult();
    solution.failure = "the project could not be copied";
    return 0;
  }
  solved->SetChangeAgent(nullptr);
  // The coverage of all marks and the copy's objects while the solve runs; dropped marks
  // change the coverage afterwards.
  const Coverage allMarks = MeasureCoverage(g, std::vector<bool>(g.problem.observations.size(), true));
  Solved copy;
  const bool inCopy = FindInCopy(*calibProject, *solved, g, copy);

  for (;;) {
    std::unique_lock<std::mutex> lock(reports.m);
    reports.changed.wait(lock, [&] { return !reports.queue.empty() || reports.done; });
    if (reports.queue.empty()) break;
    const auto [iteration, total] = reports.queue.front();
    reports.queue.pop_front();
    lock.unlock();
    // Nothing more is shown once the solve was asked to stop.
    if (reports.stop) continue;
    progress.SetValue(std::min(iteration, kMaxIterations));
    const double thousandths = std::min(total * 1000.0, 2e9);
    if (!ReportTotalError(nullptr, static_cast<int>(thousandths))) reports.stop = true;
  }
  solver.join();
  if (solverError) std::rethrow_exception(solverError);
  if (!solution.ok) return 0;
  CheckSolution(solution);

  if (!inCopy) {
    solution.ok = false;
    solution.failure = "the project's copy does not hold what was solved";
    return 0;
  }
  Apply(copy, solution, solved->GetCamera());
  for (int i : solution.outliers) rejected.push_back(copy.marks[i]);
  coverage = allMarks;
  if (!solution.outliers.empty()) {
    std::vector<bool> kept(g.problem.observations.size(), true);
    for (int i : solution.outliers) kept[i] = false;
    coverage = MeasureCoverage(g, kept);
  }
  effects = ParameterEffects(g, solution);
  poor.clear();
  for (const PoorParameter& p : effects)
    if (p.cornerPx > kPoorlyDeterminedPx) poor.push_back(p);
  MeasureResiduals(g, copy, solution, markResiduals, photoResiduals);
  if (!g.photos.empty()) {
    frame.photo = g.problem.photos[0];
    g.originals[0]->GetImageSize(frame.width, frame.height);
    uncertainty = ComputeProjectionUncertainty(solution.camera, solution.cameraCovariance, frame.photo, frame.width,
                                               frame.height);
  }
  result = solved.release();
  return 1;
}
