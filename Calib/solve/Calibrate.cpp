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

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/ProgressValue.h"
#include "Tarquil/model/Camera.h"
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
constexpr int kMaxIterations = 100;
constexpr int kMarksPerThread = 10000;
constexpr int kStationWithoutCameraMessage = 4101;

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

struct Gathered {
  SolverProblem problem;
  std::vector<int> photos;                  // places in the project's photographs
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

// The solver's problem from the project's photographs, marks, points and scale; false
// when it cannot be formed. The project is left as it was.
bool Gather(Project& project, Camera* camera, Gathered& g) {
  Calibrate::CameraParameters cp;
  Calibrate::ReadCameraParameters(camera, cp);
  VectorRandom metric(4);
  camera->GetLensDistortion(metric, 0);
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

  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    CameraStation* station = photo->GetCameraStation();
    ChangableCollection* marks = photo->GetMarkedPoints();
    if (!station || !photo->GetCamera() || !photo->IsIncluded() || !marks || marks->count() < 4) continue;
    // The station is oriented through its own camera.
    if (!station->GetCamera()) {
      WarnUser(kStationWithoutCameraMessage, i + 1, photo->GetFileName().c_str());
      continue;
    }
    SolverPhoto sp;
    if (!ImageToFilmMap(photo, camera, sp)) continue;
    // Start from the closed-form orientation of the four control marks (the grid lies in Y = 0).
    bool controls = true;
    for (int k = 0; k < 4 && controls; ++k) {
      auto* m = static_cast<MarkedPoint*>(marks->idAt(k));
      Point3DRandom a;
      controls = m && m->GetObjectPoint() && m->GetObjectPoint()->GetApproximation(a);
    }
    if (!controls) continue;
    // A degenerate view of the control points leaves that photograph out, as a failed
    // orientation does.
    CameraStation scratch(*station);
    int oriented = 0;
    try {
      oriented = scratch.OrientFromControlMarks(marks, 2);
    } catch (const MathException&) {
    }
    if (!oriented) continue;
    const Point3DRandom angles = scratch.GetAngles();
    const Point3DRandom position = scratch.GetPosition();
    for (int k = 0; k < 3; ++k) {
      sp.station.angles[k] = angles.element(k + 1).Value();
      sp.station.position[k] = position.element(k + 1).Value();
    }
    const int photoIndex = static_cast<int>(g.photos.size());
    g.photos.push_back(i);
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
  if (g.photos.empty()) return false;

  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) return false;
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  axes->GetScaleDistance(d, a, b);
  auto* pa = dynamic_cast<ObjectPoint*>(a);
  auto* pb = dynamic_cast<ObjectPoint*>(b);
  if (!(d > 0) || !pa || !pb || !pointIndex.count(pa) || !pointIndex.count(pb)) return false;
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

int Calibrate::Run() {
  rejected.clear();
  solution = SolverResult();
  if (!calibProject || !calibProject->GetCameraLayout() || !calibProject->GetCamera()) return 0;

  Gathered g;
  if (!Gather(*calibProject, calibProject->GetCamera(), g)) return 0;

  Progress progress(std::string("Camera Processing"), 0, kMaxIterations);
  SolverOptions options;
  options.maxIterations = kMaxIterations;
  // Every mark's equations meet in the one interior-orientation block, so the solver's
  // threads mostly wait on one another (one thread was the fastest up to 5000 marks of 48
  // photographs): only larger problems get more.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  options.threads = std::clamp(static_cast<int>(g.problem.observations.size()) / kMarksPerThread, 1, cores);

  // The solve runs on a thread of its own, touching nothing but the problem, while this
  // thread copies the project and shows the solver's progress in order.
  struct Reports {
    std::mutex m;
    std::condition_variable changed;
    std::deque<std::pair<int, double>> queue;
    bool done = false;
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

  // All work happens on a copy, so a failure leaves the project as it was.
  std::unique_ptr<Project> solved(CopyProject(calibProject));
  if (!solved || !solved->GetCamera()) return 0;
  solved->SetChangeAgent(nullptr);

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

  Solved copy;
  if (!FindInCopy(*calibProject, *solved, g, copy)) return 0;
  Apply(copy, solution, solved->GetCamera());
  for (int i : solution.outliers) rejected.push_back(copy.marks[i]);
  result = solved.release();
  return 1;
}
