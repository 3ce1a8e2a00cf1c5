/*
 * Handles a triangle of three object points and the surface points attached to it. The attachment
 * is kept on both sides, in the list here and in each point's own element pointer, and the
 * destructor, TakeSurfacePointsFrom and CheckConsistency work to keep the two in step. Corner
 * order carries meaning: it decides the front side, and Flip reverses it. A change of the corners
 * is passed on through PointChanged, which invalidates the attached points' approximations.
 */
#include "Tarquil/model/SurfaceElement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfacePoint.h"

VCLASS_DEFINE(SurfaceElement, Feature)

namespace {

constexpr double kVersion = 1.2;

void AppendMessage(VOrdCollect* messages, int id, int a = 0, int b = 0) {
  if (messages) messages->add(new VString(FormatTextId(id, a, b).c_str()));
}

// Pixel (x, y) inside or on the triangle.
bool InTriangle(const long* xs, const long* ys, long x, long y) {
  // Cross product telling on which side of edge i-j the pixel lies. In the triangle (0,0), (4,0),
  // (0,4), pixel (1,1) gives 4, 8, 4 and is inside; (5,0) gives 0, -4, 20 and is not. Accepting
  // all signs negative as well makes the corner order irrelevant.
  auto side = [&](int i, int j) {
    return (xs[j] - xs[i]) * (y - ys[i]) - (ys[j] - ys[i]) * (x - xs[i]);
  };
  const long a = side(0, 1), b = side(1, 2), c = side(2, 0);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

}  // namespace

SurfaceElement::SurfaceElement() : Feature(3), surfacePoints(std::make_unique<VOrdCollect>()) {}

SurfaceElement::SurfaceElement(ChangeAgent* agent)
    : Feature(agent, 3), surfacePoints(std::make_unique<VOrdCollect>()) {}

SurfaceElement::SurfaceElement(VOrdCollect* ops, Photograph* p) : SurfaceElement() {
  MODEL_ASSERT(p && ops && ops->count() == 3, "p && ops && ops->count() == 3");
  // A wrong argument leaves an element without corners.
  if (!p || !ops || ops->count() != 3) return;
  for (int i = 0; i < 3; ++i) AddPoint(static_cast<ObjectPoint*>(ops->idAt(i)));
  int notMarked = 0;
  if (FacesPhotograph(p, &notMarked) != 1) Flip();
}

SurfaceElement::~SurfaceElement() {
  // The list is moved out first, so a RemoveSurfacePoint call coming back from the loop finds none
  // and cannot shift the items being walked. IsLive is asked before a point is used.
  std::unique_ptr<VOrdCollect> list(std::move(surfacePoints));
  if (list) {
    for (int i = 0; i < list->count(); ++i) {
      auto* sp = static_cast<SurfacePoint*>(list->idAt(i));
      if (ObjectPoint::IsLive(sp) && sp->GetSurfaceElement() == this) sp->SetSurfaceElement(nullptr);
    }
  }
}

// Judges by the turn from mark 0-1 to mark 0-2. Marks (0,0), (1,0), (0,1) give +1, the back;
// exchanging the last two gives -1, the front. Missing positions and coinciding marks count as
// front.
int SurfaceElement::ShowsFrontIn(Photograph* p) {
  Point2DDouble m[3];
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = GetPoint(i);
    if (!op || !op->GetImagePosition(p, m[i])) return 1;
  }
  double d1x = m[1].x() - m[0].x(), d1y = m[1].y() - m[0].y();
  double d2x = m[2].x() - m[0].x(), d2y = m[2].y() - m[0].y();
  const double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
  if (!(l1 > 0) || !(l2 > 0)) return 1;
  d1x /= l1, d1y /= l1, d2x /= l2, d2y /= l2;
  return d1x * d2y - d1y * d2x <= 0 ? 1 : 0;
}

// A 0 can mean the back is seen or a corner is unmarked; notMarked tells the two apart.
int SurfaceElement::FacesPhotograph(Photograph* p, int* notMarked) {
  if (IsMarkedIn(p)) {
    if (notMarked) *notMarked = 0;
    return ShowsFrontIn(p);
  }
  if (notMarked) *notMarked = 1;
  return 0;
}

int SurfaceElement::IsMarkedIn(Photograph* p) const {
  if (!p || numElements < 3) return 0;
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = GetPoint(i);
    if (!op || !op->FindMarkedPoint(p)) return 0;
  }
  return 1;
}

// Corner 0 stays in place. Exchanging the other two reverses both the turn seen in a photograph
// and the normal computed by FacesStation.
void SurfaceElement::Flip() {
  VObject* op1 = points && points->count() > 2 ? points->idAt(1) : nullptr;
  VObject* op2 = op1 ? points->idAt(2) : nullptr;
  MODEL_ASSERT(op1 && op2, "op1 && op2");
  if (!op1 || !op2) return;
  points->replaceAt(1, op2);
  points->replaceAt(2, op1);
}

int SurfaceElement::FacesStation(CameraStation* s) {
  Point3DRandom c[3];
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = GetPoint(i);
    if (!op || !op->GetApproximation(c[i])) return 0;
  }
  auto v = [&](int i) { return Point3DDouble(c[i].x().Value(), c[i].y().Value(), c[i].z().Value()); };
  Point3DDouble a = v(1), b = v(2);
  a -= v(0);
  b -= v(0);
  Point3DDouble n = a.cross(b);
  if (!n.normalize()) return 0;
  Point3DDouble view = s->GetViewDirection();
  if (!view.normalize()) return 0;
  // Rounding can push the product just past 1, where acos gives NaN. A normal pointing straight
  // against the view gives cosine 1 and angle 0, so the element faces the station; at exactly 90
  // degrees it does not.
  const double cosine = std::clamp(-n.dot(view), -1.0, 1.0);
  const double angle = std::acos(cosine) * 180.0 / M_PI;
  return angle >= 0 && angle < 90 ? 1 : 0;
}

void SurfaceElement::AddSurfacePoint(SurfacePoint* p) {
  MODEL_ASSERT(surfacePoints, "surfacePointCollection");
  // Holding each point once means a single removal is enough to detach it.
  if (surfacePoints && !surfacePoints->containsSame(p)) surfacePoints->add(p);
}

void SurfaceElement::RemoveSurfacePoint(SurfacePoint* p) {
  if (surfacePoints) surfacePoints->removeSame(p);
}

int SurfaceElement::AllCornersSolvable() const {
  if (numElements < 3) return 0;
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = GetPoint(i);
    if (!op || !op->CanComputeApproximation(0)) return 0;
  }
  return 1;
}

void SurfaceElement::TakeSurfacePointsFrom(SurfaceElement* other) {
  if (!other || other == this || !other->surfacePoints) return;
  // Walks a copy, because relinking a point may change the list it came from.
  VOrdCollect moving(*other->surfacePoints);
  for (int i = 0; i < moving.count(); ++i) static_cast<SurfacePoint*>(moving.idAt(i))->SetSurfaceElement(this);
}

void SurfaceElement::PointChanged() {
  if (!surfacePoints) return;
  VOrdCollect list(*surfacePoints);
  for (int i = 0; i < list.count(); ++i) static_cast<SurfacePoint*>(list.idAt(i))->InvalidateApproximation();
}

// Averages the pixels inside the triangle that the corner marks form in the chosen photograph.
// White is the answer whenever a material, photograph, mark or image needed for this is lacking.
Colour SurfaceElement::GetColour(Project* project) {
  const Colour white(255, 255, 255);
  MODEL_ASSERT(project, "proj");
  if (!project || !material || material->GetKind() != 2) return white;
  Photograph* photo = project->GetPhotoCollection()->ChoosePhotographForElement(this);
  if (!photo) return white;
  long xs[3], ys[3];
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = GetPoint(i);
    MODEL_ASSERT(op, "op");
    MarkedPoint* mp = op ? op->FindMarkedPoint(photo) : nullptr;
    MODEL_ASSERT(mp, "mp");
    if (!mp) return white;
    const Point2DRandom pos = mp->GetPosition();
    xs[i] = static_cast<long>(pos.x().Value());
    ys[i] = static_cast<long>(pos.y().Value());
  }
  Image* im = photo->GetImage();
  MODEL_ASSERT(im, "im");
  if (!im) return white;
  int w = 0, h = 0;
  im->GetSize(w, h);
  if (w <= 0 || h <= 0) return white;
  // The box is kept inside the image: marks may lie off its edge.
  const long xmin = std::max(0L, *std::min_element(xs, xs + 3));
  // A triangle wholly beyond the edge leaves an empty range: with w = 100 and marks from 120 to
  // 150, xmin is 120 and xmax 99. The loops then do nothing and count stays 0.
  const long xmax = std::min<long>(w - 1, *std::max_element(xs, xs + 3));
  const long ymin = std::max(0L, *std::min_element(ys, ys + 3));
  const long ymax = std::min<long>(h - 1, *std::max_element(ys, ys + 3));
  const bool grey = im->GetBitsPerPixel() == 8;
  std::vector<std::uint8_t> rows[3];
  for (auto& r : rows) r.assign(static_cast<size_t>(w), 0);
  double sums[3] = {0, 0, 0};
  long count = 0;
  for (long y = ymin; y <= ymax; ++y) {
    bool have[3] = {false, false, false};
    for (long x = xmin; x <= xmax; ++x) {
      if (!InTriangle(xs, ys, x, y)) continue;
      for (int c = 0; c < (grey ? 1 : 3); ++c) {
        // Each row is fetched once per channel, at the first pixel inside the triangle. A row that
        // cannot be read counts as zeros, and its pixels still enter the mean.
        if (!have[c]) {
          if (!im->GetRow(static_cast<int>(y), c, rows[c].data())) std::fill(rows[c].begin(), rows[c].end(), 0);
          have[c] = true;
        }
        sums[c] += rows[c][static_cast<size_t>(x)];
      }
      ++count;
    }
  }
  if (count == 0) return white;
  auto mean = [&](int c) { return static_cast<std::uint8_t>(std::min(255.0, sums[c] / count)); };
  if (grey) return Colour(mean(0), mean(0), mean(0));
  // Channels go in reverse: channel 2 is the first colour argument and channel 0 the last.
  return Colour(mean(2), mean(1), mean(0));
}

// Pass 0 only reports and returns 0 on a finding. Pass 1 rebuilds a list whose count is wrong, and
// pass 2 repairs points that refer to another element. A failed class code ends the check at once
// and, outside pass 0, takes the element out of the project.
int SurfaceElement::CheckConsistency(Project* project, VOrdCollect* messages, int pass) {
  if (!VerifyClassCode("SurfaceElement", classCode, kClassCode, pass != 0, messages)) {
    if (pass != 0 && project) project->GetFeatureCollection()->removeSame(this);
    return 0;
  }
  int result = 1;
  if ((pass == 0 || pass == 1) && surfacePoints) {
    const int walked = CountItems(surfacePoints.get());
    if (walked != surfacePoints->count()) {
      if (pass == 0) {
        AppendMessage(messages, 1026, walked, surfacePoints->count());
        result = 0;
      } else {
        RebuildCollection(surfacePoints.get());
        AppendMessage(messages, 1027, surfacePoints->count());
      }
    }
  }
  // Skipped when the count has just been found wrong, since the walk below relies on it.
  if (result == 1 && (pass == 0 || pass == 2) && surfacePoints) {
    VOrdCollect list(*surfacePoints);
    for (int i = 0; i < list.count(); ++i) {
      auto* sp = static_cast<SurfacePoint*>(list.idAt(i));
      if (!sp || sp->GetSurfaceElement() == this) continue;
      if (pass == 0) {
        AppendMessage(messages, 1028);
        result = 0;
      } else {
        sp->SetSurfaceElement(this);
        AppendMessage(messages, 1029);
      }
    }
  }
  return result;
}

void SurfaceElement::putTo(VArchiver& a) const {
  a.putDouble(kVersion);
  a.putLong(static_cast<long>(classCode));
  Feature::putTo(a);
  a.putObject(surfacePoints.get(), 0);
}

// Reads in the order putTo writes, with parts depending on the version: 1.0 has neither the class
// code nor the surface points, a version between 1.0 and 1.2 has only the points, and 1.2 has
// both. An absent class code keeps its present value.
void SurfaceElement::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, SurfaceElementCls, 1.0, kVersion);
  if (v >= 1.2) classCode = static_cast<std::uint32_t>(ModelArchive::ReadLong(a));
  Feature::getFrom(a);
  if (v > 1.0) {
    if (!surfacePoints) surfacePoints = std::make_unique<VOrdCollect>();
    ModelArchive::ReadInto(a, *surfacePoints);
    // The methods above cast list items to SurfacePoint without a check, so other types must not
    // get in here.
    ModelArchive::ElementsAre<SurfacePoint>(a, surfacePoints.get());
  }
}
