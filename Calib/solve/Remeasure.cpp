#include "Calib/solve/Remeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/detect/KeptPixels.h"
#include "Calib/detect/PhotoPrefetch.h"
#include "Calib/detect/TargetSearch.h"
#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/Settings.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "platform/classlib/VPathString.h"

namespace calib3 {
namespace {

constexpr int kRemeasureProgressText = 4302;
constexpr int kUnreadablePhotoMessage = 4369;
constexpr int kNewtonSteps = 30;
constexpr double kNewtonDone = 1e-9;  // pixels
constexpr double kJacobianStep = 1e-3;  // pixels
// How far an object point may lie from its grid position, in grid spacings, to count as
// that target.
constexpr double kGridTolerance = 0.25;
// A search box larger than this part of the photograph's longer side is not a target's.
constexpr int kLargestBoxPart = 4;
// The edges are fitted from the pixels within this share of the distance to the nearest
// next target, and at least kSupportMarginPx short of it. The box reaches as far as the
// nearest next targets along the edges; the blurred junction there bends the half-edge
// running into it, and only the half-edges towards the nearer targets reach one, so in
// perspective or through a wide lens the crossings move by a pattern over the frame that
// the radial terms take up.
constexpr double kSupportShare = 0.9;
constexpr double kSupportMarginPx = 5;

double SupportRadius(const PixelPoint& centre, const PixelPoint* const neighbours[4]) {
  double nearest = 0;
  for (int i = 0; i < 4; ++i)
    if (neighbours[i]) {
      const double d = std::hypot(neighbours[i]->x - centre.x, neighbours[i]->y - centre.y);
      if (nearest == 0 || d < nearest) nearest = d;
    }
  return std::max(0.0, std::min(kSupportShare * nearest, nearest - kSupportMarginPx));
}

double ScaleDistance(Project& project) {
  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) return 0;
  double distance = 0;
  ReferencePoint* first = nullptr;
  ReferencePoint* second = nullptr;
  axes->GetScaleDistance(distance, first, second);
  return first && second && distance > 0 && std::isfinite(distance) ? distance : 0;
}

// The target an object point stands at; false for a point off the grid.
bool GridPositionOf(const GridGeometry& g, const ObjectPoint* point, int& row, int& col) {
  const Point3DRandom p = point->GetPosition();
  const double c = (p.x().Value() - g.offsetX) / g.dx;
  const double r = -(p.z().Value() - g.offsetZ) / g.dz;
  if (!std::isfinite(c) || !std::isfinite(r) || std::fabs(c) > 1e6 || std::fabs(r) > 1e6) return false;
  col = static_cast<int>(std::lround(c));
  row = static_cast<int>(std::lround(r));
  if (std::fabs(c - col) > kGridTolerance || std::fabs(r - row) > kGridTolerance) return false;
  if (std::fabs(p.y().Value() - g.offsetY) > kGridTolerance * g.dz) return false;
  return GridTable<int>::Inside(row, col) && (row + col) % 2 == 0;
}

// The photograph's pixels as the chain reads them; empty when its file is missing or is
// not of the photograph's size. Throws FileException when the file cannot be read.
GreyImage ReadPixels(Photograph* photo) {
  int w0 = 0, h0 = 0;
  photo->GetImageSize(w0, h0);
  if (w0 <= 0 || h0 <= 0) return GreyImage(0, 0);
  Image image(VPathString(photo->GetFileName().gets()), 0);
  if (image.IsPhotoCD()) image.ChoosePhotoCDResolution(w0, h0);
  int w = 0, h = 0;
  image.GetSize(w, h);
  if (w != w0 || h != h0) return GreyImage(0, 0);
  GreyImage pixels(w, h);
  for (int y = 0; y < h; ++y)
    if (!image.GetGreyRow(y, pixels.RowPointer(y))) return GreyImage(0, 0);
  return pixels;
}

// A photograph's targets to be measured again, read from the model before its pixels.
struct PhotoJobs {
  bool ok = false;  // it has targets, a camera and an affine map
  std::unique_ptr<LensCorrectionMapping> lens;
  std::vector<TargetJob> jobs;
  std::vector<int> jobMark;  // the mark of each job
  std::string file;
  int width = 0, height = 0;  // stored size
  bool measured = false;      // outcomes holds the measurement
  std::vector<TargetOutcome> outcomes;
};

PhotoJobs PrepareJobs(const GridGeometry& g, Photograph* source, Photograph* target, const SolverCamera& camera) {
  PhotoJobs out;
  ChangableCollection* sourceMarks = source->GetMarkedPoints();
  ChangableCollection* targetMarks = target->GetMarkedPoints();
  if (!sourceMarks || !targetMarks || sourceMarks->count() != targetMarks->count()) return out;
  // Mark index + 1 at each target of this photograph.
  GridTable<int> markAt;
  bool any = false;
  for (int k = 0; k < sourceMarks->count(); ++k) {
    auto* mark = static_cast<MarkedPoint*>(sourceMarks->idAt(k));
    auto* copy = static_cast<MarkedPoint*>(targetMarks->idAt(k));
    ObjectPoint* point = mark ? mark->GetObjectPoint() : nullptr;
    if (!point || !copy || !copy->GetObjectPoint() || copy->GetObjectPoint()->GetId() != point->GetId()) continue;
    int row = 0, col = 0;
    if (!GridPositionOf(g, point, row, col) || markAt.at(row, col)) continue;
    markAt.at(row, col) = k + 1;
    any = true;
  }
  if (!any || !target->GetCamera()) return out;
  SolverPhoto map;
  if (!Calibrate::ImageToFilm(target, target->GetCamera(), map)) return out;
  out.lens = std::make_unique<LensCorrectionMapping>(camera, map);
  if (!out.lens->IsValid()) return out;
  source->GetImageSize(out.width, out.height);
  out.file = source->GetFileName().str();
  out.ok = true;
  if (out.width <= 0 || out.height <= 0) return out;

  auto positionOf = [&](int k) { return static_cast<MarkedPoint*>(sourceMarks->idAt(k))->GetPosition(); };
  for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row)
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col) {
      const int k = markAt.at(row, col) - 1;
      if (k < 0) continue;
      const Point2DRandom at = positionOf(k);
      const PixelPoint centre{at.x().Value(), at.y().Value()};
      // The box of stage 1: from the diagonal neighbours' marks.
      PixelPoint near[4];
      const PixelPoint* neighbours[4] = {};
      int n = 0, found = 0;
      for (int dr : {-1, 1})
        for (int dc : {-1, 1}) {
          const int r = row + dr, c = col + dc;
          if (r >= -1 && r <= 9 && c >= -1 && c <= 13 && markAt.at(r, c)) {
            const Point2DRandom p = positionOf(markAt.at(r, c) - 1);
            near[n] = {p.x().Value(), p.y().Value()};
            neighbours[n] = &near[n];
            ++found;
          }
          ++n;
        }
      if (!found || !std::isfinite(centre.x) || !std::isfinite(centre.y) || std::fabs(centre.x) > 1e7 ||
          std::fabs(centre.y) > 1e7)
        continue;
      // A neighbour's mark far off would make a box of much of the photograph.
      const int side = SearchBoxSide(centre, neighbours);
      if (side <= 0 || side > std::max(out.width, out.height) / kLargestBoxPart) continue;
      TargetJob job;
      // Cut to the frame as stage 1 cuts it: a target near the edge is measured again
      // rather than left at its stage-1 mark.
      job.box = FrameBox(PixelBox::Centred(static_cast<int>(centre.x), static_cast<int>(centre.y), side, side),
                         out.width, out.height);
      job.position.x = centre.x;
      job.position.y = centre.y;
      job.position.varX = at.x().Variance();
      job.position.varY = at.y().Variance();
      job.mapping = out.lens.get();
      job.supportRadius = SupportRadius(centre, neighbours);
      out.jobs.push_back(job);
      out.jobMark.push_back(k);
    }
  return out;
}

// Measures the jobs on pixels of the photograph's stored size; false (nothing measured)
// when they are kept pixels that do not hold every box. Pixels decoded are kept where
// `kept` is given. Without `progress` it may run on a worker.
bool MeasureJobs(PhotoJobs& p, const GreyImage& pixels, bool restored, KeptPixels* kept, int threads,
                 bool progress) {
  if (restored &&
      !std::all_of(p.jobs.begin(), p.jobs.end(),
                   [&](const TargetJob& job) { return kept->Covers(p.file, p.width, p.height, job.box); }))
    return false;
  if (kept && !restored) {
    std::vector<PixelBox> boxes;
    for (const TargetJob& job : p.jobs) boxes.push_back(job.box);
    kept->Keep(p.file, pixels, boxes);
  }
  p.outcomes = MeasureTargets(pixels, p.jobs, threads, progress);
  p.measured = true;
  return true;
}

// Writes the targets found into the target's marks; the number written.
int ApplyOutcomes(const PhotoJobs& p, Photograph* target) {
  ChangableCollection* targetMarks = target->GetMarkedPoints();
  int measured = 0;
  for (size_t j = 0; j < p.jobs.size(); ++j) {
    if (!p.outcomes[j].found) continue;
    auto* copy = static_cast<MarkedPoint*>(targetMarks->idAt(p.jobMark[j]));
    Point2DRandom position = copy->GetPosition();
    position.x().Value() = p.outcomes[j].centre.x;
    position.y().Value() = p.outcomes[j].centre.y;
    try {
      copy->SetPosition(position);
      ++measured;
    } catch (const MathException&) {
    }
  }
  return measured;
}

// Re-measures one photograph's targets on this thread; the number found.
// `decoded`: the source's pixels decoded ahead (`restored`: those `kept` holds), or empty
// to read them here. Pixels decoded are kept where `kept` is given.
int RemeasurePhoto(PhotoJobs& p, Photograph* source, Photograph* target, GreyImage decoded, bool restored,
                   KeptPixels* kept, int threads) {
  if (!p.ok) return 0;
  const bool ahead = decoded.Width() > 0 && decoded.Width() == p.width && decoded.Height() == p.height;
  restored = restored && ahead && kept;
  GreyImage pixels = ahead ? std::move(decoded) : ReadPixels(source);
  if (pixels.Width() == 0) return 0;
  if (!MeasureJobs(p, pixels, restored, kept, threads, true)) {
    // Kept pixels serve only where they hold every box.
    pixels = ReadPixels(source);
    if (pixels.Width() != p.width || pixels.Height() != p.height) return 0;
    MeasureJobs(p, pixels, false, kept, threads, true);
  }
  return ApplyOutcomes(p, target);
}

// A photograph left out of a round keeps its station of the solve before (`from`), in the
// round's solved project `to` (photographs in the same order).
void KeepLeftOutStations(Project& from, Project& to, const std::set<std::string>& leftOut) {
  ChangableCollection* a = from.GetPhotoCollection()->GetPhotographs();
  ChangableCollection* b = to.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < a->count() && i < b->count(); ++i) {
    auto* before = static_cast<Photograph*>(a->idAt(i));
    auto* after = static_cast<Photograph*>(b->idAt(i));
    if (!leftOut.count(after->GetFileName().str())) continue;
    CameraStation* s = before->GetCameraStation();
    CameraStation* t = after->GetCameraStation();
    if (!s || !t) continue;
    t->SetPosition(s->GetPosition(), 0);
    t->SetAngles(s->GetAngles());
    t->SetOriented(s->IsOriented());
  }
}

// Whether some parameter of the camera moved by more than kRemeasureSettled of its
// standard deviation in `now`.
bool CameraMoved(const SolverCamera& before, const SolverResult& now) {
  const SolverCamera& c = now.camera;
  const SolverCamera& s = now.cameraSd;
  const double moved[7] = {c.focal - before.focal, c.ppX - before.ppX, c.ppY - before.ppY, c.k1 - before.k1,
                           c.k2 - before.k2,       c.p1 - before.p1,   c.p2 - before.p2};
  const double sd[7] = {s.focal, s.ppX, s.ppY, s.k1, s.k2, s.p1, s.p2};
  for (int i = 0; i < 7; ++i)
    if (sd[i] > 0 && std::fabs(moved[i]) > kRemeasureSettled * sd[i]) return true;
  return false;
}

}  // namespace

LensCorrectionMapping::LensCorrectionMapping(const SolverCamera& camera, const SolverPhoto& photo)
    : camera(camera), photo(photo) {
  const auto& a = photo.imageToFilm;
  const double det = a[0] * a[4] - a[1] * a[3];
  valid = std::isfinite(det) && det != 0 && photo.squareness > 0 && std::isfinite(photo.squareness);
  if (valid) inverse = {a[4] / det, -a[1] / det, -a[3] / det, a[0] / det};
}

PixelPoint LensCorrectionMapping::Forward(const PixelPoint& p) const {
  double x = 0, y = 0;
  ImageToPhotoMm(photo, p.x, p.y, camera.ppX, camera.ppY, x, y);
  double xc = 0, yc = 0;
  CorrectPhotoMetres(camera, x / 1000.0, y / 1000.0, xc, yc);
  // Back through the same conversion: photo millimetres to film, film to pixels.
  const auto& a = photo.imageToFilm;
  const double fx = (xc * 1000.0 + camera.ppX) / photo.squareness - a[2];
  const double fy = camera.ppY - yc * 1000.0 - a[5];
  return {inverse[0] * fx + inverse[1] * fy, inverse[2] * fx + inverse[3] * fy};
}

PixelPoint LensCorrectionMapping::Inverse(const PixelPoint& q) const {
  PixelPoint p = q;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const PixelPoint f = Forward(p);
    const double ex = f.x - q.x, ey = f.y - q.y;
    const PixelPoint fu = Forward({p.x + kJacobianStep, p.y});
    const PixelPoint fv = Forward({p.x, p.y + kJacobianStep});
    const double j00 = (fu.x - f.x) / kJacobianStep, j10 = (fu.y - f.y) / kJacobianStep;
    const double j01 = (fv.x - f.x) / kJacobianStep, j11 = (fv.y - f.y) / kJacobianStep;
    const double det = j00 * j11 - j01 * j10;
    if (!std::isfinite(det) || det == 0) break;
    const double dx = (j11 * ex - j01 * ey) / det, dy = (j00 * ey - j10 * ex) / det;
    p.x -= dx;
    p.y -= dy;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) break;
    if (std::fabs(dx) < kNewtonDone && std::fabs(dy) < kNewtonDone) return p;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan};
}

std::unique_ptr<KeptPixels> NewKeptPixels() {
  const int mb = preferences ? preferences->Get(kSettingKeptPixels) : kSettingKeptPixels.defaultValue;
  return std::make_unique<KeptPixels>(static_cast<std::size_t>(std::clamp(mb, 0, 1 << 20)) << 20);
}

bool RemeasureEnabled() {
  return (preferences ? preferences->Get(kSettingRemeasureTargets) : kSettingRemeasureTargets.defaultValue) != 0;
}

int RemeasureMarks(Project& source, Project& target, const SolverCamera& camera, std::set<std::string>* leftOut,
                   KeptPixels* kept) {
  const double scale = ScaleDistance(source);
  if (!(scale > 0)) return 0;
  const GridGeometry g = ComputeGridGeometry(scale);
  ChangableCollection* from = source.GetPhotoCollection()->GetPhotographs();
  ChangableCollection* to = target.GetPhotoCollection()->GetPhotographs();
  if (!from || !to || from->count() != to->count() || from->count() == 0) return 0;
  Progress progress(kRemeasureProgressText, 1, from->count());
  // The photographs to be measured again, decoded ahead on other threads.
  auto measures = [&](int i) {
    auto* photo = static_cast<Photograph*>(from->idAt(i));
    auto* copy = static_cast<Photograph*>(to->idAt(i));
    return photo && copy && photo->GetCameraStation() && photo->IsIncluded() &&
           !(leftOut && leftOut->count(photo->GetFileName().str()));
  };
  std::vector<PhotoPrefetch::Photo> toRead;
  std::vector<size_t> readPlace(from->count(), 0);
  for (int i = 0; i < from->count(); ++i) {
    if (!measures(i)) continue;
    auto* photo = static_cast<Photograph*>(from->idAt(i));
    PhotoPrefetch::Photo p{photo->GetFileName().str(), 0, 0, kept};
    photo->GetImageSize(p.width, p.height);
    readPlace[i] = toRead.size();
    toRead.push_back(p);
  }
  const int threads = CalibrationThreads();
  std::vector<PhotoJobs> prepared(toRead.size());
  for (int i = 0; i < from->count(); ++i)
    if (measures(i))
      prepared[readPlace[i]] = PrepareJobs(g, static_cast<Photograph*>(from->idAt(i)),
                                           static_cast<Photograph*>(to->idAt(i)), camera);
  // With several threads and photographs each photograph is measured on the worker that
  // reads it; this thread writes the outcomes in photograph order.
  PhotoPrefetch::Task task;
  if (threads > 1 && toRead.size() > 1) {
    const int each = PhotoPrefetch::ThreadsEach(toRead, threads);
    task = [&prepared, kept, each](size_t i, GreyImage& pixels, bool restored) {
      PhotoJobs& p = prepared[i];
      if (!p.ok || pixels.Width() != p.width || pixels.Height() != p.height) return;
      if (MeasureJobs(p, pixels, restored && kept, kept, each, false)) pixels = GreyImage(0, 0);
    };
  }
  PhotoPrefetch ahead(toRead, threads, PhotoPrefetch::kDefaultMemory, task);
  int measured = 0;
  for (int i = 0; i < from->count(); ++i) {
    auto* photo = static_cast<Photograph*>(from->idAt(i));
    auto* copy = static_cast<Photograph*>(to->idAt(i));
    const std::string file = photo ? photo->GetFileName().str() : std::string();
    if (measures(i)) {
      try {
        bool restored = false, worked = false;
        GreyImage pixels = ahead.Take(readPlace[i], &restored, &worked, [&progress] { progress.Pump(); });
        PhotoJobs& p = prepared[readPlace[i]];
        if (worked && p.measured)
          measured += ApplyOutcomes(p, copy);
        else
          measured += RemeasurePhoto(p, photo, copy, std::move(pixels), restored, kept, threads);
      } catch (const FileException& e) {
        if (leftOut) {
          WarnUser(kUnreadablePhotoMessage, i + 1, file.c_str(), ImageReadFailureText(e).c_str());
          leftOut->insert(file);
        }
      }
    }
    progress.SetValue(i + 1);
  }
  return measured;
}

RemeasureOutcome RemeasureAndSolve(Project& input, std::unique_ptr<Calibrate>& calibrate,
                                   std::unique_ptr<Project>& solved, KeptPixels* kept) {
  // Without a store of the caller's, the rounds share one of their own.
  std::unique_ptr<KeptPixels> own;
  if (!kept) {
    own = NewKeptPixels();
    kept = own.get();
  }
  RemeasureOutcome outcome;
  if (!calibrate || !solved) return outcome;
  // Photographs that cannot be read stay out of every later round.
  std::set<std::string> leftOut = calibrate->GetLeftOut();
  for (int round = 1; round <= kMaxRemeasureRounds; ++round) {
    const SolverCamera before = calibrate->GetSolution().camera;
    try {
      std::unique_ptr<Project> work(Calibrate::CopyProject(&input));
      if (!work) break;
      work->SetChangeAgent(nullptr);
      if (RemeasureMarks(input, *work, before, &leftOut, kept) == 0) break;
      auto next = std::make_unique<Calibrate>(work.get());
      next->SetRemeasuredModel(*calibrate);
      next->LeaveOut(leftOut);
      if (!next->Run()) break;
      std::unique_ptr<Project> nextSolved(static_cast<Project*>(next->GetResult()));
      if (!nextSolved) break;
      KeepLeftOutStations(*solved, *nextSolved, leftOut);
      calibrate = std::move(next);
      solved = std::move(nextSolved);
      outcome.rounds = round;
    } catch (const UserTerminatedException&) {
      outcome.stopped = true;
      break;
    } catch (const MathException&) {
      break;
    }
    if (!CameraMoved(before, calibrate->GetSolution())) break;
  }
  return outcome;
}

}  // namespace calib3
