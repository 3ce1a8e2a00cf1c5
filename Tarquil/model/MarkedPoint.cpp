/*
 * Ties a mark on a photograph to the object point it shows, and turns its image position into a
 * ray direction. The link runs both ways: the mark names its point and the point lists its marks,
 * so the copy constructor, SetObjectPoint, the destructor and the archive reader update both
 * sides. The ray is computed on demand through the photograph and dropped by the setters for
 * position, photograph and point, which also tell the point that its approximation is out of date.
 * CheckConsistency finds and repairs broken links. Every instance is also registered in one list
 * for the whole program.
 */
#include "Tarquil/model/MarkedPoint.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(MarkedPoint, PhotoPoint)

namespace {

LiveList<MarkedPoint>& Members() {
  // Built on first use, so marks constructed during static initialisation in other files find it
  // ready.
  static LiveList<MarkedPoint> members;
  return members;
}

void Log(VOrdCollect* log, int id) {
  if (log) log->add(new VString(VString::fromId(id)));
}

}  // namespace

MarkedPoint::MarkedPoint() { Members().Add(this); }

MarkedPoint::MarkedPoint(const Point2DRandom& p, ChangeAgent* agent, int t) : PhotoPoint(p, agent), type(t) {
  Members().Add(this);
}

MarkedPoint::MarkedPoint(const MarkedPoint& other)
    : PhotoPoint(other),
      type(other.type),
      photoPosition(other.photoPosition),
      photoPositionValid(other.photoPositionValid),
      rayValid(other.rayValid),
      tag1(other.tag1),
      tag2(other.tag2),
      objectPoint(other.objectPoint) {
  // The direction is cloned because each mark owns its own; the object point is shared, so the
  // copy must add itself to that point's marks.
  if (other.rayDirection) rayDirection = std::make_unique<Point3DDouble>(*other.rayDirection);
  if (objectPoint) objectPoint->AddMarkedPoint(this);
  Members().Add(this);
}

MarkedPoint::~MarkedPoint() {
  if (objectPoint) objectPoint->RemoveMarkedPoint(this);
  Members().Remove(this);
}

bool MarkedPoint::IsLive(const MarkedPoint* mark) { return Members().Contains(mark); }
const std::vector<MarkedPoint*>& MarkedPoint::LiveMarks() { return Members().Items(); }
std::unique_ptr<VOrdCollect> MarkedPoint::GetMembers() { return Members().Copy(); }

void MarkedPoint::SetObjectPoint(ObjectPoint* p) {
  if (objectPoint) {
    // Recorded before the change, while objectPoint still names the old point. The old point is
    // told here that its approximation is out of date, the new one further down.
    RecordObjectPointChange();
    objectPoint->RemoveMarkedPoint(this);
    InvalidateRay(1);
  }
  objectPoint = p;
  if (objectPoint) objectPoint->AddMarkedPoint(this);
  InvalidateRay(1);
  registration.NotifyListeners(this);
}

void MarkedPoint::RecordObjectPointChange() {
  if (!changeAgent) return;
  changeAgent->SubmitChange(new FeatureChange(
      0, objectPoint, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return DiscardChange(r); }, [](ChangeRecord*, ChangeRecord*) { return 0; }));
}

int MarkedPoint::UndoChange(ChangeRecord* record) {
  if (record->isA(FeatureChangeCls)) {
    // Going through SetObjectPoint records the present point, if there is one, so that undoing the
    // undo can restore it.
    SetObjectPoint(static_cast<FeatureChange*>(record)->GetObjectPoint());
    return 1;
  }
  return PhotoPoint::UndoChange(record);
}

void MarkedPoint::SetPosition(const Point2DRandom& p) {
  PhotoPoint::SetPosition(p);
  InvalidateRay(1);
  ClearCaches();
}

void MarkedPoint::SetPhotograph(Photograph* photo) {
  photograph = photo;
  InvalidateRay(1);
}

void MarkedPoint::InvalidateRay(int notify) {
  rayValid = 0;
  if (notify && objectPoint) objectPoint->InvalidateApproximation();
}

void MarkedPoint::ClearCaches() {
  photoPositionValid = 0;
  rayValid = 0;
}

Point2DRandom MarkedPoint::GetPhotoPosition(int* ok) {
  Point2DRandom p = position;
  // Converts p in place, so position keeps its image coordinates; a failure leaves photoPosition
  // as it was.
  const int converted = photograph && photograph->ImageToPhoto(p);
  if (converted) {
    photoPosition = p;
    photoPositionValid = 1;
  }
  if (ok) *ok = converted;
  return photoPosition;
}

Point3DDouble* MarkedPoint::GetRayDirection() {
  // The cached ray holds until rayValid is cleared. The returned pointer belongs to the mark, and
  // a later recomputation overwrites the same object.
  if (!rayValid) {
    int ok = 0;
    Point2DRandom p = GetPhotoPosition(&ok);
    // No ray from a stale position.
    if (!ok) return nullptr;
    Point3DRandom origin, direction;
    photograph->CorrectLensDistortion(p, origin, direction);
    if (!rayDirection) rayDirection = std::make_unique<Point3DDouble>();
    rayDirection->x() = direction.x().GetValue();
    rayDirection->y() = direction.y().GetValue();
    rayDirection->z() = direction.z().GetValue();
    rayValid = 1;
  }
  return rayDirection.get();
}

Point2DDouble MarkedPoint::GetRelativeImagePosition() const {
  // (-100, -100) stands for a position that cannot be given as a fraction of the image. Without
  // fiducials, x 320 in a width of 640 gives 0.5; with them the answer is (0, 0).
  if (!photograph || !photograph->GetCamera()) return Point2DDouble(-100, -100);
  if (photograph->GetCamera()->HasFiducials()) return Point2DDouble(0, 0);
  int w = 0, h = 0;
  photograph->GetImageSize(w, h);
  if (w <= 0 || h <= 0) return Point2DDouble(-100, -100);
  return Point2DDouble(position.x().GetValue() / w, position.y().GetValue() / h);
}

Point2DRandom MarkedPoint::GetConvertedPhotoPosition() {
  Point2DRandom p = position;
  if (photograph && photograph->ImageToFilm(p))
    photoPosition = p;
  else
    photoPosition = Point2DRandom();
  return photoPosition;
}

void MarkedPoint::SetPositionVariances(const Point2DRandom& p) {
  position.x().Variance() = p.x().Variance();
  position.y().Variance() = p.y().Variance();
}

// Returns 0 only when a problem is found and repair is off; a repaired mark gives 1. When
// *deleteMe is set, the caller must delete the mark. Message ids come in pairs, the even one for a
// finding and the next for its repair, such as 830 and 831.
int MarkedPoint::CheckConsistency(Project*, VOrdCollect* messages, int repair, int* deleteMe) {
  *deleteMe = 0;
  int result = 1;
  if (!objectPoint) {
    if (!repair) {
      Log(messages, 830);
      result = 0;
    } else {
      // The caller deletes the mark; its photograph must not delete it too.
      if (photograph) photograph->ReleasePhotoPoint(this);
      *deleteMe = 1;
      Log(messages, 831);
    }
  } else if (auto* surface = dynamic_cast<SurfacePoint*>(objectPoint);
             surface && surface->GetKeptMark() && surface->GetKeptMark() != this) {
    // A surface point has one mark; it keeps its last one and any other goes.
    if (!repair) {
      Log(messages, 846);
      result = 0;
    } else {
      // Views drop it while it still names its point; then it leaves the point, which
      // keeps its other mark.
      if (photograph) photograph->ReleasePhotoPoint(this);
      if (surface->GetMarkedPoints()) surface->GetMarkedPoints()->removeSame(this);
      ForgetObjectPoint();
      *deleteMe = 1;
      Log(messages, 847);
    }
  } else if (!objectPoint->GetMarkedPoints() || !objectPoint->GetMarkedPoints()->containsSame(this)) {
    if (!repair) {
      Log(messages, 832);
      result = 0;
    } else {
      objectPoint->AddMarkedPoint(this);
      Log(messages, 833);
    }
  }
  // The photograph checks are skipped for a mark to be deleted; the last one could add it to its
  // photograph again.
  if (*deleteMe) return result;
  if (!photograph) {
    if (!repair) {
      Log(messages, 834);
      result = 0;
    } else {
      if (objectPoint) objectPoint->RemoveMarkedPoint(this);
      // Cleared so that the destructor does not try to leave the point a second time.
      objectPoint = nullptr;
      *deleteMe = 1;
      Log(messages, 835);
    }
    return result;
  }
  std::unique_ptr<VOrdCollect> all(photograph->GetAllMarks());
  if (!all->containsSame(this)) {
    if (!repair) {
      Log(messages, 836);
      result = 0;
    } else {
      // Back into the collection of its own kind.
      if (type == EpipolarMark)
        photograph->AddEpipolarMark(this);
      else if (type == SurfaceMark)
        photograph->AddSurfaceMark(this);
      else
        photograph->AddMarkedPoint(this);
      Log(messages, 837);
    }
  }
  return result;
}

void MarkedPoint::putTo(VArchiver& a) const {
  a.putDouble(1.3);
  PhotoPoint::putTo(a);
  a.putObject(objectPoint, 0);
  a.putLong(type);
}

void MarkedPoint::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, MarkedPointCls, 1.0, 1.3);
  // Records of version 1.0 hold a bare position instead of a full PhotoPoint part.
  if (v >= 1.1)
    PhotoPoint::getFrom(a);
  else
    ReadPosition(a);
  objectPoint = ModelArchive::Read<ObjectPoint>(a);
  // Linked only: the reader deletes nothing, whatever else names the point.
  if (objectPoint) objectPoint->LinkMarkedPoint(this);
  // The type is stored from 1.3; older marks become ordinary ones.
  type = v >= 1.3 ? static_cast<int>(ModelArchive::ReadLong(a)) : 0;
}
