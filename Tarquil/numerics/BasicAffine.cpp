/*
 * Applies a scale, a rotation and two translations to a working point, forward or inverse, and
 * carries variances through the linear part. TransformPoint copies its argument into the working
 * point, calls the virtual Apply and copies back only on success, so an override of Apply takes
 * part in each run. Reference points are reached through RoleSlot, which derived classes supply;
 * changes to them adjust use counts and are submitted to the change agent for undo. Each optional
 * part has a flag, and the mode decides which parts count. The archive methods write and read the
 * parts in one fixed order.
 */
#include "Tarquil/numerics/BasicAffine.h"

#include <cmath>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/ReferencePoint.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(BasicAffine, Transform)

BasicAffine::BasicAffine() = default;

// The matrix is duplicated so that each object owns its own, while the change agent is shared by
// pointer. The working point is not copied.
BasicAffine::BasicAffine(const BasicAffine& other)
    : Transform(),
      inverse(0),
      changeAgent(other.changeAgent),
      translationAfter(other.translationAfter),
      hasRotation(other.hasRotation),
      hasTranslations(other.hasTranslations),
      hasScale(other.hasScale),
      rotation(other.rotation ? std::make_unique<MatrixDouble>(*other.rotation) : nullptr),
      scale(other.scale),
      mode(other.mode),
      translationBefore(other.translationBefore) {}

BasicAffine::~BasicAffine() = default;

void BasicAffine::Reset() {
  scale = 1.0;
  hasScale = 0;
  translationBefore = Point3DDouble();
  translationAfter = Point3DDouble();
  hasTranslations = 0;
  rotation.reset();
  hasRotation = 0;
  mode = 0;
  inverse = 0;
}

void BasicAffine::ReplaceObjectPoint(ReferencePoint* oldPoint, ReferencePoint* newPoint) {
  bool replaced = false;
  // The loop ends at the first role without a slot. A point held in two roles gives two records
  // and two count changes, but the parameters are marked dirty once, after the last slot is set.
  for (int role = 0; ReferencePoint** slot = RoleSlot(role); ++role) {
    if (*slot != oldPoint) continue;
    *slot = newPoint;
    RelinkObjectPoint(oldPoint, newPoint);
    RecordObjectPointChange(oldPoint, role);
    replaced = true;
  }
  if (replaced) MarkDirty();
}

void BasicAffine::SetObjectPoint(ReferencePoint* point, int role) {
  // RoleSlot is asked about roles from 0 on only, so negative ones stop here.
  ReferencePoint** slot = role >= 0 ? RoleSlot(role) : nullptr;
  if (!slot) return;
  // The record and the use count need the old reference, so both come before the slot is
  // overwritten. Derived parameters are not marked dirty here; callers that need it do so
  // themselves.
  RecordObjectPointChange(*slot, role);
  RelinkObjectPoint(*slot, point);
  *slot = point;
}

int BasicAffine::UsesObjectPoint(ReferencePoint* point) {
  // A null point matches an empty role.
  for (int role = 0; ReferencePoint** slot = RoleSlot(role); ++role)
    if (*slot == point) return 1;
  return 0;
}

int BasicAffine::SetScale(double s) {
  // Negative scales are accepted here and work forward, but InverseScale turns them down.
  if (s == 0.0 || !std::isfinite(s)) {
    return 0;
  }
  scale = s;
  hasScale = 1;
  return 1;
}

int BasicAffine::GetScale(double& s) const {
  if (!hasScale) {
    return 0;
  }
  s = scale;
  return 1;
}

void BasicAffine::SetTranslations(const Point3DDouble& before, const Point3DDouble& after) {
  translationBefore = before;
  translationAfter = after;
  hasTranslations = 1;
}

int BasicAffine::GetTranslations(Point3DDouble& before, Point3DDouble& after) const {
  if (!hasTranslations) {
    return 0;
  }
  before = translationBefore;
  after = translationAfter;
  return 1;
}

void BasicAffine::SetMatrix(const MatrixDouble* matrix) {
  rotation.reset();
  if (matrix) {
    rotation = std::make_unique<MatrixDouble>(*matrix);
    hasRotation = 1;
  } else {
    hasRotation = 0;
  }
}

int BasicAffine::GetMatrix(MatrixDouble*& matrix) const {
  // Both are tested because getFrom can leave a matrix in place with the flag clear.
  if (!hasRotation || !rotation) {
    return 0;
  }
  matrix = rotation.get();
  return 1;
}

namespace {

// p x M for a 1 x 3 row vector.
Point3DDouble Times(const Point3DDouble& p, const MatrixDouble& m) {
  // The result is built separately because callers assign it back to p, and each column needs all
  // three old elements. With the quarter turn whose columns are (0, 1, 0), (-1, 0, 0), (0, 0, 1),
  // the point (3, 0, 0) gives (0, -3, 0).
  Point3DDouble r;
  for (int j = 1; j <= 3; ++j) {
    r.element(j) = p.element(1) * m.element(1, j) + p.element(2) * m.element(2, j) + p.element(3) * m.element(3, j);
  }
  return r;
}

// p x (M with every element squared).
Point3DDouble TimesSquared(const Point3DDouble& p, const MatrixDouble& m) {
  Point3DDouble r;
  for (int j = 1; j <= 3; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= 3; ++i) {
      double e = m.element(i, j);
      // The variance of a sum of independent terms is the sum of the squared factors times their
      // variances. Correlations between the coordinates are not carried.
      sum += p.element(i) * e * e;
    }
    r.element(j) = sum;
  }
  return r;
}

// The reciprocal of the scale for the inverse, or 0 when there is none.
double InverseScale(double scale) {
  if (scale == 0.0 || !std::isfinite(scale)) {
    return 0.0;
  }
  double r = 1.0 / scale;
  // The comparison also drops negative reciprocals. A scale of 1e9 gives 1e-9 and passes; 1e10
  // gives 1e-10, which is not above the limit, so the inverse fails.
  return r > 1e-10 ? r : 0.0;
}

}  // namespace

int BasicAffine::Apply() {
  return NumericsWatched([this] { return ApplyToPoint(); });
}

int BasicAffine::ApplyToPoint() {
  // Works directly on the member, which may be half transformed when a later step fails. The
  // result pointer is set on success only.
  Point3DDouble& p = point;
  if (mode == 0) {
    result = &point;
    return 1;
  }
  // With scale 2, translations (1, 0, 0) and (0, 0, 1) and the quarter turn, (1, 0, 0) becomes (2,
  // 0, 0), (3, 0, 0), (0, -3, 0) and finally (0, -3, 1).
  if (!inverse) {
    if (hasScale) {
      p *= scale;
    }
    if (mode != 1) {
      if (hasTranslations) {
        p += translationBefore;
      }
      if (hasRotation && rotation) {
        p = Times(p, *rotation);
      }
      if (hasTranslations) {
        p += translationAfter;
      }
    }
    result = &point;
    return 1;
  }
  // The inverse undoes the steps in reverse order: (0, -3, 1) goes back through (0, -3, 0), (3, 0,
  // 0) and (2, 0, 0) to (1, 0, 0).
  if (mode != 1) {
    if (hasTranslations) {
      p -= translationAfter;
    }
    if (hasRotation && rotation) {
      // A copy is inverted so that the held matrix survives. A true inverse is taken, not a
      // transpose, so the matrix need not be orthogonal; a singular one fails.
      MatrixDouble inverted(*rotation);
      if (!inverted.invert()) {
        return 0;
      }
      p = Times(p, inverted);
    }
    if (hasTranslations) {
      p -= translationBefore;
    }
  }
  if (hasScale) {
    double r = InverseScale(scale);
    if (r == 0.0) {
      return 0;
    }
    p *= r;
  }
  result = &point;
  return 1;
}

int BasicAffine::TransformVariances(Point3DDouble& v) const {
  if (mode == 0) {
    return 1;
  }
  if (!inverse) {
    if (hasScale) {
      // Variances grow with the square of the scale: (0.01, 0.04, 0.09) at scale 2 becomes (0.04,
      // 0.16, 0.36), and the quarter turn then swaps the first two.
      v *= scale * scale;
    }
    if (mode != 1 && hasRotation && rotation) {
      v = TimesSquared(v, *rotation);
    }
    return 1;
  }
  if (mode != 1 && hasRotation && rotation) {
    MatrixDouble inverted(*rotation);
    if (!inverted.invert()) {
      return 0;
    }
    v = TimesSquared(v, inverted);
  }
  if (hasScale) {
    double r = InverseScale(scale);
    if (r == 0.0) {
      return 0;
    }
    v *= r * r;
  }
  return 1;
}

int BasicAffine::TransformPoint(Point3DDouble& p) {
  point = p;
  if (!Apply()) {
    return 0;
  }
  p = point;
  return 1;
}

int BasicAffine::TransformPoint(Point3DRandom& p) {
  Point3DDouble values(p.x().Value(), p.y().Value(), p.z().Value());
  // The values go first because Apply may be overridden to refresh the parameters, and
  // TransformVariances reads those parameters as they stand.
  if (!TransformPoint(values)) {
    return 0;
  }
  p.x().Value() = values.x();
  p.y().Value() = values.y();
  p.z().Value() = values.z();
  Point3DDouble variances(p.x().Variance(), p.y().Variance(), p.z().Variance());
  if (!TransformVariances(variances)) {
    return 0;
  }
  p.x().Variance() = variances.x();
  p.y().Variance() = variances.y();
  p.z().Variance() = variances.z();
  return 1;
}

int BasicAffine::IsValid() {
  // The test runs in the direction currently set, so a singular rotation is valid forward and
  // invalid inverse. It overwrites the working point.
  Point3DDouble p(1.0, 0.0, 0.0);
  return TransformPoint(p);
}

void BasicAffine::RecordObjectPointChange(ReferencePoint* previous, int role) {
  if (!changeAgent) {
    return;
  }
  // An empty role is recorded as null, so that undoing the first assignment clears it again.
  VObject* object = previous ? dynamic_cast<VObject*>(previous) : nullptr;
  changeAgent->SubmitChange(new FeatureChange(role, object, this, &BasicAffine::UndoObjectPointChange,
                                              &BasicAffine::CommitObjectPointChange,
                                              &BasicAffine::CoversObjectPointChange));
}

int BasicAffine::UndoObjectPointChange(ChangeRecord* record) {
  auto* change = dynamic_cast<FeatureChange*>(record);
  if (!change) {
    return 0;
  }
  auto* previous = dynamic_cast<ReferencePoint*>(change->GetObjectPoint<VObject>());
  // This submits a new record of the state being replaced. The dirty mark is set separately
  // because SetObjectPoint does not set it.
  SetObjectPoint(previous, change->GetIndex());
  MarkDirty();
  return 1;
}

// The slot was already changed when the record was submitted, so a commit has nothing left to do.
int BasicAffine::CommitObjectPointChange(ChangeRecord*) { return 1; }

// No record stands in for another, so two changes to the same role stay two undo steps.
int BasicAffine::CoversObjectPointChange(ChangeRecord*, ChangeRecord*) { return 0; }

void BasicAffine::RelinkObjectPoint(ReferencePoint* oldPoint, ReferencePoint* newPoint) {
  if (oldPoint) {
    // The argument is a direction, not an amount: 0 takes one use away and 1 adds one.
    oldPoint->ChangeUseCount(0);
  }
  if (newPoint) {
    newPoint->ChangeUseCount(1);
  }
}

Point3DDouble BasicAffine::PositionOf(ReferencePoint* p) {
  Point3DRandom position;
  // A point without a position looks the same as one at the origin, so a caller that must tell
  // them apart has to ask the point itself.
  if (!p || !p->GetApproximation(position)) {
    return Point3DDouble();
  }
  return Point3DDouble(position.x().Value(), position.y().Value(), position.z().Value());
}

void BasicAffine::PutReference(VArchiver& a, const ReferencePoint* p) {
  a.putObject(p ? dynamic_cast<const VObject*>(p) : nullptr);
}

bool BasicAffine::GetReference(VArchiver& a, ReferencePoint*& p) {
  // Anything but an object point is refused, and an object made for it is deleted.
  p = nullptr;
  VObject* object = a.getObject(nullptr);
  if (a.errorCode() != 0) return false;
  p = object ? dynamic_cast<ReferencePoint*>(object) : nullptr;
  if (object && !p) {
    a.discard(object);
    a.refuse("a reference is not an object point");
    return false;
  }
  return true;
}

bool BasicAffine::GetEmbedded(VArchiver& a, VObject& member, const char* what) {
  // A record of its own, read in place: a null record or a reference to another object
  // would leave the member unread.
  return a.readInPlace(member, what);
}

int BasicAffine::CheckConsistency(Project*, VOrdCollect*, int) { return 1; }

void BasicAffine::putTo(VArchiver& a) const {
  // The leading 1.0 is the record version. Parts are written even when their flags are clear,
  // which keeps the order fixed; a missing rotation becomes the null object. The translation
  // applied after the rotation comes first, and getFrom relies on that order.
  a.putDouble(1.0);
  a.putLong(hasScale);
  a.putDouble(scale);
  a.putLong(hasTranslations);
  a.putObject(&translationAfter);
  a.putObject(&translationBefore);
  a.putLong(hasRotation);
  a.putObject(rotation.get());
  a.putLong(mode);
}

void BasicAffine::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, BasicAffineCls, 1.0, 1.0, version)) return;
  // Flags, scale, matrix and mode are read into locals and stored after the last read has
  // succeeded, so a refused record leaves those members as they were.
  std::int32_t scaleFlag = 0, translationFlag = 0, rotationFlag = 0, modeRead = 0;
  double scaleRead = 1.0;
  if (!a.getLong(scaleFlag) || !a.getDouble(scaleRead) || !a.getLong(translationFlag)) return;
  if (!AcceptFinite(a, {scaleRead}, "the scale is 0 or not a number")) return;
  // NaN does not compare equal to 0, so the finite check above has to catch it.
  if (scaleRead == 0.0) {
    a.refuse("the scale is 0 or not a number");
    return;
  }
  if (!GetEmbedded(a, translationAfter, "a translation is missing") ||
      !GetEmbedded(a, translationBefore, "a translation is missing"))
    return;
  if (!a.getLong(rotationFlag)) return;
  auto matrix = std::make_unique<MatrixDouble>(3, 3);
  // The matrix is offered as the target. Getting it back means it was read in place, null means
  // the null object, and another pointer means a reference to an object read earlier, which this
  // transform must not own.
  VObject* read = a.getObject(matrix.get());
  if (a.errorCode() != 0) return;
  if (read && read != matrix.get()) {
    NumericsRefuseRecord(a, "the rotation is a reference to another object");
    return;
  }
  if (!read && rotationFlag) {
    NumericsRefuseRecord(a, "the rotation flag is set without a rotation");
    return;
  }
  // The size can come from the record, and the transform code addresses elements up to (3, 3).
  if (matrix->rows() != 3 || matrix->cols() != 3) {
    NumericsRefuseRecord(a, "the rotation is not 3 x 3");
    return;
  }
  if (!a.getLong(modeRead)) return;
  hasScale = scaleFlag;
  scale = scaleRead;
  hasTranslations = translationFlag;
  hasRotation = rotationFlag;
  // After a null object this is the unread 3 x 3 matrix, kept unused by the clear flag.
  rotation = std::move(matrix);
  mode = modeRead;
}
