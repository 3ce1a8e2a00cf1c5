// The audit and report operations of Project.
#include <cmath>
#include <cstdio>
#include <memory>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/AffineStation.h"
#include "platform/ui/UserInterface.h"

namespace {

// The audits pass 0 here to start their results and -1 to say that no statistic could be formed,
// so callers must test for a negative value before showing one.
void SetAll(int* a, int* b, int* c, int v) { *a = *b = *c = v; }

// The cast is unchecked, so the collection passed in must hold nothing but object points.
ObjectPoint* PointAt(ChangableCollection* c, int i) { return static_cast<ObjectPoint*>(c->idAt(i)); }

// Truncated mean, plus one when the fraction exceeds a half.
int RoundedMean(double sum, int n) {
  // A fraction of exactly a half is dropped: 5 over 2 gives 2.5 and returns 2, while 8 over 3
  // gives 2.67 and returns 3. The count n must not be zero, which the callers test beforehand.
  const double mean = sum / n;
  const int whole = static_cast<int>(mean);
  return mean - whole > 0.5 ? whole + 1 : whole;
}

}  // namespace

// Grades the selected photographs by their number of marks and returns the spread of those
// numbers. Quality 0 means failed, 1 marginal and 2 good, here and in the other audits. The audit
// only ever lowers a good quality, so marks from an earlier run stay until the Clear methods
// remove them.
void Project::AuditPoints(int* min, int* max, int* average, int failAt, int marginalAt, int* marginalCount) {
  SetAll(min, max, average, 0);
  *marginalCount = 0;
  // The selection is a new list that this method must free, hence the unique_ptr. Without a
  // selection all results stay 0, unlike AuditCoverage, which then reports -1.
  std::unique_ptr<VOrdCollect> photos(photographs.SelectPhotographs(4));
  if (!photos) return;
  Progress progress(18, 0, photos->count() - 1);
  *min = objectPoints.count() + 1;
  long sum = 0;
  for (int i = 0; i < photos->count(); ++i) {
    progress.SetValue(i);
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    // A photograph without a list of marks counts as having none, so it pulls the minimum to 0.
    const int d = p->GetMarkedPoints() ? p->GetMarkedPoints()->count() : 0;
    // Both limits are inclusive and the failing one is tested first. With limits 3 and 5, a
    // photograph with 3 marks fails, one with 5 becomes marginal and one with 6 is untouched. A
    // photograph that had already failed is neither raised to marginal nor counted, but one that
    // was already marginal is counted again.
    if (failAt >= d) {
      p->SetQuality(0);
    } else if (marginalAt >= d && p->GetQuality() != 0) {
      p->SetQuality(1);
      ++*marginalCount;
    }
    *min = std::min(*min, d);
    *max = std::max(*max, d);
    sum += d;
  }
  *average = static_cast<int>(sum / photos->count());
}

// Works as AuditPoints does, with the coverage of each photograph in place of its marks.
void Project::AuditCoverage(int* min, int* max, int* average, int failAt, int marginalAt, int* marginalCount) {
  SetAll(min, max, average, 0);
  *marginalCount = 0;
  std::unique_ptr<VOrdCollect> photos(photographs.SelectPhotographs(4));
  if (!photos) {
    SetAll(min, max, average, -1);
    return;
  }
  Progress progress(19, 0, photos->count() - 1);
  *min = 101;
  long sum = 0;
  for (int i = 0; i < photos->count(); ++i) {
    progress.SetValue(i);
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    // The figure is handled as a whole percentage, which is why the minimum starts at 101, just
    // above the largest proper value.
    const int d = p->GetCoverage(nullptr);
    if (failAt >= d) {
      p->SetQuality(0);
    } else if (marginalAt >= d && p->GetQuality() != 0) {
      p->SetQuality(1);
      ++*marginalCount;
    }
    *min = std::min(*min, d);
    *max = std::max(*max, d);
    sum += d;
  }
  *average = static_cast<int>(sum / photos->count());
  // A minimum still at its starting value means that no photograph had a coverage of 100 or less,
  // so the three figures are withdrawn together.
  if (*min == 101) SetAll(min, max, average, -1);
}

// Counts the points seen on at least one selected photograph. GetRayCountStatistics and
// AuditRayCount divide by this number, so a change to the condition changes their averages and
// percentages as well.
int Project::CountImagedPoints() {
  int n = 0;
  // The comparison yields 0 or 1, which is added directly.
  for (int i = 0; i < objectPoints.count(); ++i) n += PointAt(&objectPoints, i)->GetNumberOfPhotographs(4) >= 1;
  return n;
}

// Reports how many photographs see a point, over the imaged points only, and changes no quality.
void Project::GetRayCountStatistics(int* min, int* max, int* average) {
  const int n = CountImagedPoints();
  if (n <= 0 || photographs.GetPhotographs()->count() == 0) {
    SetAll(min, max, average, -1);
    return;
  }
  *min = photographs.GetPhotographs()->count() + 1;
  *max = 0;
  Progress progress(20, 0, objectPoints.count() - 1);
  double sum = 0;
  for (int i = 0; i < objectPoints.count(); ++i) {
    progress.SetValue(i);
    const int d = PointAt(&objectPoints, i)->GetNumberOfPhotographs(4);
    // Must skip exactly the points that CountImagedPoints leaves out, because the sum is divided
    // by its result.
    if (d < 1) continue;
    *min = std::min(*min, d);
    *max = std::max(*max, d);
    sum += d;
  }
  *average = RoundedMean(sum, n);
}

// Counts the points that rest on one or two rays and, if setQuality is nonzero, fails the former
// and makes the latter marginal. Percentages are truncated: one point of three gives 33.
void Project::AuditRayCount(int* oneRayCount, int* oneRayPercent, int* twoRayCount, int* twoRayPercent,
                            int* twoRayNotMarginal, int setQuality) {
  *oneRayCount = *oneRayPercent = *twoRayCount = *twoRayPercent = *twoRayNotMarginal = 0;
  // Control points are part of this divisor, although the loop below leaves them out of the
  // one-ray and two-ray counts.
  const int n = CountImagedPoints();
  if (n < 1) return;
  Progress progress(20, 0, objectPoints.count() - 1);
  for (int i = 0; i < objectPoints.count(); ++i) {
    progress.SetValue(i);
    ObjectPoint* p = PointAt(&objectPoints, i);
    if (p->IsControl()) continue;
    const int d = p->GetNumberOfPhotographs(4);
    // Has to come before the quality is changed below, since otherwise each two-ray point just
    // made marginal would be missing from this count. Points that have already failed are
    // included, because only quality 1 is excluded.
    if (d == 2 && p->GetQuality() != 1) ++*twoRayNotMarginal;
    if (d == 0) {
      // A point without rays fails as well, but it appears in none of the counts.
      if (setQuality) p->SetQuality(0);
    } else if (d == 1) {
      ++*oneRayCount;
      if (setQuality) p->SetQuality(0);
    } else if (d == 2) {
      ++*twoRayCount;
      // A failed point keeps its 0, since setting 1 here would improve it.
      if (setQuality && p->GetQuality() != 0) p->SetQuality(1);
    }
  }
  *oneRayPercent = static_cast<int>(static_cast<double>(*oneRayCount) / n * 100);
  *twoRayPercent = static_cast<int>(static_cast<double>(*twoRayCount) / n * 100);
}

// Grades points by their largest ray angle, where a small angle is the poor case. The minimum
// starts at 91 as a mark that nothing has been measured yet.
void Project::AuditAngles(int* min, int* max, int* average, int* marginalCount, int marginalAt) {
  *marginalCount = 0;
  if (objectPoints.count() == 0) {
    SetAll(min, max, average, -1);
    return;
  }
  *min = 91;
  *max = 0;
  *average = 0;
  Progress progress(21, 0, objectPoints.count() - 1);
  long sum = 0;
  int measured = 0;
  for (int i = 0; i < objectPoints.count(); ++i) {
    progress.SetValue(i);
    ObjectPoint* p = PointAt(&objectPoints, i);
    const int d = p->GetMaxRayAngle(nullptr);
    // A negative angle means that the point has none, for example because it has fewer than two
    // rays. Such points take no part in the average and keep their quality.
    if (d < 0) continue;
    *min = std::min(*min, d);
    *max = std::max(*max, d);
    sum += d;
    ++measured;
    // Only good points are lowered, so a point that another audit has already made marginal is not
    // counted here.
    if (marginalAt >= d && p->GetQuality() == 2) {
      p->SetQuality(1);
      ++*marginalCount;
    }
  }
  // The division needs at least one measured point. With none, the minimum is still 91 and the
  // next line turns all three figures into -1.
  if (measured) *average = static_cast<int>(sum / measured);
  if (*min == 91) SetAll(min, max, average, -1);
}

// Grades points by how far their rays miss each other, expressed as a percentage of the project
// size. Here a large value is the poor one, so the comparison runs the other way from AuditAngles.
void Project::AuditTightness(int* minPercent, int* maxPercent, int* averagePercent, int* marginalCount,
                             float marginalAtPercent) {
  *marginalCount = 0;
  if (objectPoints.count() == 0) {
    SetAll(minPercent, maxPercent, averagePercent, -1);
    return;
  }
  const double size = projectSize;
  // The percentage becomes a length once, so the loop can compare tightness directly. With a size
  // of 2 and a limit of 10 the threshold is 0.2, and a tightness of 0.3, which is 15 percent, is
  // marginal.
  const double threshold = marginalAtPercent / 100.0 * size;
  double min = size * 10000, max = 0, sum = 0;
  int count = 0;
  bool found = false;
  Progress progress(22, 0, objectPoints.count() - 1);
  for (int i = 0; i < objectPoints.count(); ++i) {
    progress.SetValue(i);
    ObjectPoint* p = PointAt(&objectPoints, i);
    const double t = p->GetTightness(nullptr);
    // A negative tightness means that none could be computed.
    if (t < 0) continue;
    if (t < min) {
      min = t;
      found = true;
    }
    max = std::max(max, t);
    sum += t;
    ++count;
    if (t >= threshold && p->GetQuality() == 2) {
      p->SetQuality(1);
      ++*marginalCount;
    }
  }
  // Returning here keeps both divisions below from meeting a zero. With a project size of 0 the
  // minimum also starts at 0, nothing can fall below it, and the method leaves by this path.
  if (!found) {
    SetAll(minPercent, maxPercent, averagePercent, -1);
    return;
  }
  *minPercent = static_cast<int>(min / size * 100);
  *maxPercent = static_cast<int>(max / size * 100);
  *averagePercent = static_cast<int>(sum / count / size * 100);
}

// Counts only marks whose object point is good, over all photographs and not just the selected
// ones. It changes no quality, so it shows what the audits run before it have left.
void Project::GetPointsPerPhotoStatistics(int* min, int* max, int* average) {
  SetAll(min, max, average, 0);
  ChangableCollection* photos = photographs.GetPhotographs();
  if (photos->count() == 0) return;
  *min = objectPoints.count() + 1;
  Progress progress(18, 0, photos->count() - 1);
  long sum = 0;
  for (int i = 0; i < photos->count(); ++i) {
    progress.SetValue(i);
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    int d = 0;
    // The list is tested in the loop condition, so a photograph without one contributes 0 and
    // still counts in the average.
    for (int k = 0; photo->GetMarkedPoints() && k < photo->GetMarkedPoints()->count(); ++k) {
      auto* mark = static_cast<MarkedPoint*>(photo->GetMarkedPoints()->idAt(k));
      ObjectPoint* op = mark->GetObjectPoint();
      MODEL_ASSERT(op, "op");
      // The null test is repeated so that a mark without a point is left out if execution goes on
      // after the assertion.
      if (op && op->GetQuality() == 2) ++d;
    }
    *min = std::min(*min, d);
    *max = std::max(*max, d);
    sum += d;
  }
  *average = static_cast<int>(sum / photos->count());
}

// Reports what share of its camera's fiducials each photograph has marked. Without a selection the
// starting values 101, 0 and 0 are returned, while a selection in which no camera has fiducials
// gives -1 for all three.
void Project::AuditFiducials(int* min, int* max, int* average) {
  *min = 101;
  *max = 0;
  *average = 0;
  std::unique_ptr<VOrdCollect> photos(photographs.SelectPhotographs(4));
  if (!photos) return;
  double sum = 0;
  int counted = 0;
  for (int i = 0; i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    Camera* camera = p->GetCamera();
    if (!camera || !camera->HasFiducials()) continue;
    ++counted;
    const int a = p->GetNumberOfFiducialMarks();
    // Fails the photograph whatever its percentage is. Nothing in this audit sets the marginal
    // quality.
    if (a < 2) p->SetQuality(0);
    VOrdCollect* fiducials = camera->GetFiducials();
    // An empty or absent list counts as complete, which also avoids dividing by zero. Three marks
    // of eight give 37.5: minimum and maximum take 37, while the sum keeps the fraction for
    // RoundedMean.
    const double percent = fiducials && fiducials->count() ? static_cast<double>(a) / fiducials->count() * 100 : 100;
    *max = std::max(*max, static_cast<int>(percent));
    *min = std::min(*min, static_cast<int>(percent));
    sum += percent;
  }
  if (counted == 0) {
    SetAll(min, max, average, -1);
    return;
  }
  *average = RoundedMean(sum, counted);
}

// Makes marginal points and photographs good again and leaves failed ones alone. It covers all
// photographs, not only those that the audits select.
void Project::ClearMarginalQuality() {
  for (int i = 0; i < objectPoints.count(); ++i)
    if (PointAt(&objectPoints, i)->GetQuality() == 1) PointAt(&objectPoints, i)->SetQuality(2);
  ChangableCollection* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    if (p->GetQuality() == 1) p->SetQuality(2);
  }
}

// Counterpart of ClearMarginalQuality for quality 0. It cannot tell why something failed, so
// failures set by FailUnusablePhotographs are lifted too, and that method must run again if they
// are to stand.
void Project::ClearFailedQuality() {
  for (int i = 0; i < objectPoints.count(); ++i)
    if (PointAt(&objectPoints, i)->GetQuality() == 0) PointAt(&objectPoints, i)->SetQuality(2);
  ChangableCollection* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    if (p->GetQuality() == 0) p->SetQuality(2);
  }
}

// Fails photographs that have no camera or are not included.
void Project::FailUnusablePhotographs() {
  ChangableCollection* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    if (!p->GetCamera() || !p->IsIncluded()) p->SetQuality(0);
  }
}

void Project::GetQualityCounts(int* pointsGood, int* pointsMarginal, int* pointsFailed, int* photosGood,
                               int* photosMarginal, int* photosFailed) {
  *pointsGood = *pointsMarginal = *pointsFailed = *photosGood = *photosMarginal = *photosFailed = 0;
  // Picks the counter first and then increments it; a quality other than 0 or 1 counts as good.
  auto tally = [](int q, int* good, int* marginal, int* failed) { ++*(q == 0 ? failed : q == 1 ? marginal : good); };
  for (int i = 0; i < objectPoints.count(); ++i)
    tally(PointAt(&objectPoints, i)->GetQuality(), pointsGood, pointsMarginal, pointsFailed);
  // Photographs are tallied from the selection only, so their three counts may add up to fewer
  // than the project holds. Without a selection they stay 0.
  std::unique_ptr<VOrdCollect> photos(photographs.SelectPhotographs(4));
  for (int i = 0; photos && i < photos->count(); ++i)
    tally(static_cast<Photograph*>(photos->idAt(i))->GetQuality(), photosGood, photosMarginal, photosFailed);
}

// Marginal photographs are usable, and photographs outside the selection are counted too.
int Project::CountUsablePhotographs() {
  int n = 0;
  ChangableCollection* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) n += static_cast<Photograph*>(photos->idAt(i))->GetQuality() != 0;
  return n;
}

int Project::CountUnconvertiblePhotographs() {
  int n = 0;
  std::unique_ptr<VOrdCollect> photos(photographs.SelectPhotographs(4));
  for (int i = 0; photos && i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    // The camera test comes first because a photograph may have none; such a photograph is not
    // counted.
    if (p->GetCamera() && p->GetCamera()->HasFiducials() && !p->CanConvertToPhoto()) ++n;
  }
  return n;
}

// Scales the focal length by the ratio of format diagonals. A 36 by 24 frame has the squared
// diagonal 1296 + 576 = 1872. A length of 10 on an 18 by 12 format, half that size, gives 20. A
// format without extent gives 0 and no division.
double Project::EquivalentFocalLength35(double focal, double width, double height) {
  const double diagonal = std::sqrt(width * width + height * height);
  return diagonal > 0 ? focal * std::sqrt(1872.0) / diagonal : 0.0;
}

// Writes one row per camera station, in project units and moved by the active transform if there
// is one. Returns 1 when all rows were written and 0 when the transform is invalid or fails on a
// station; a file that cannot be opened throws.
int Project::WriteCameraStationReport(const char* path) {
  std::unique_ptr<AffineStation> carrier;
  if (BasicAffine* t = GetActiveTransform()) {
    // Tested before the file is opened, because opening it for writing would empty an existing
    // report.
    if (!t->IsValid()) return 0;
    carrier = std::make_unique<AffineStation>(*t);
  }
  WaitCursor wait;
  std::FILE* f = std::fopen(path, "w");
  if (!f) throw FileException(FileException::generic, path ? path : "");
  const char* abbreviation = "";
  const char* fullName = "";
  units.GetNames(abbreviation, fullName);
  std::fputs(FormatTextId(902, description->gets()).c_str(), f);
  std::fputs(FormatTextId(903, abbreviation).c_str(), f);
  std::fputs(LoadText(41).c_str(), f);
  int result = 1;
  ChangableCollection* stations = cameraLayout ? cameraLayout->GetStations() : nullptr;
  for (int i = 0; stations && i < stations->count(); ++i) {
    auto* station = static_cast<CameraStation*>(stations->idAt(i));
    // Owns the transformed copy until the row is written, while shown points to either that copy
    // or the original. The project's own station is not replaced.
    std::unique_ptr<CameraStation> moved;
    CameraStation* shown = station;
    if (carrier) {
      CameraStation* out = nullptr;
      if (!carrier->TransformStation(*station, out)) {
        result = 0;
        // Leaves the loop instead of the method so that the file is still closed. The rows written
        // so far remain in it.
        break;
      }
      moved.reset(out);
      shown = out;
    }
    Point3DRandom position = shown->GetPosition();
    Point3DDouble target = shown->GetTargetPoint();
    units.ToUnit(position);
    units.ToUnit(target);
    double focal = 0, width = 0, height = 0;
    // The camera comes from the original station, since the transform concerns only where the
    // station stands. Without a camera the zeros remain and the equivalent focal length prints as
    // 0.
    if (Camera* camera = station->GetCamera()) {
      RandomVariable fl;
      camera->GetFocalLength(fl, 1);
      Point2DRandom format;
      camera->GetFormatSize(format, 1);
      focal = fl.Value();
      width = format.x().Value();
      height = format.y().Value();
    }
    // A station without a photograph is numbered from its place in the layout, starting at 101 for
    // the first.
    const int number = station->GetPhotograph() ? station->GetPhotograph()->GetNumber() : i + 1 + 100;
    const std::string row = FormatText(
        "%3d %8.3lf %8.3lf %8.3lf   %8.3lf %8.3lf %8.3lf   %8.3lf  %8.3lf  %8.3lf  %8.3lf  %8.3lf\n", number,
        position.x().Value(), position.y().Value(), position.z().Value(), target.x(), target.y(), target.z(),
        -shown->GetTwistDegrees(), EquivalentFocalLength35(focal, width, height), focal, width, height);
    std::fputs(row.c_str(), f);
  }
  std::fclose(f);
  return result;
}
