/*
 * Changes a station's placement and keeps its two rotation forms, the cached matrix and the
 * photograph's rays consistent with each other. Placement setters call RecordPlacement before they
 * write anything, then clear the flags of whatever became stale; getters recompute a stale form
 * from the other one. Aiming at a target goes through Reaim and SetViewDirection, which derive the
 * angles at once. Undo reuses the same setters, so undoing records the state it replaces and can
 * itself be undone. The orientation routines work out a full result in local variables and hand it
 * to SetPosition and SetAngles at the end. Constructors and the destructor keep a shared list of
 * live stations up to date.
 */
#include "Tarquil/model/CameraStation.h"

#include <cmath>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/StationGeometry.h"

VCLASS_DEFINE(CameraStation, VObject)

namespace {

constexpr double kPi = 3.141592653589793;

// A function-local static is built on first use, so stations constructed during static
// initialization of other units still find the list ready. It holds plain pointers and owns none
// of them.
LiveList<CameraStation>& Members() {
  static LiveList<CameraStation> members;
  return members;
}

StationGeometry::Vec3 Values(const Point3DRandom& p) {
  return {p.x().GetValue(), p.y().GetValue(), p.z().GetValue()};
}

StationGeometry::Vec3 Values(const Point3DDouble& p) { return {p.x(), p.y(), p.z()}; }

void Log(VOrdCollect* log, const char* text) {
  if (log) log->add(new VString(text));
}

}  // namespace

// Both valid flags start at 0. Until a direction or angles are set, the orientation getters fail
// their assertion, because neither form can be derived from the other.
CameraStation::CameraStation() : label(std::make_unique<VString>()) { Members().Add(this); }

CameraStation::CameraStation(const Point3DRandom& p, const Point3DDouble& target,
                             const Point3DDouble& angleDeviations, Camera* c, ChangeAgent* agent)
    : label(std::make_unique<VString>()), targetPoint(target), camera(c), changeAgent(agent), position(p) {
  // Reaim does not go through RecordPlacement, so construction leaves no undo record even when an
  // agent is given.
  Reaim();
  angles.omega().setStandardDeviation(angleDeviations.x());
  angles.phi().setStandardDeviation(angleDeviations.y());
  angles.kappa().setStandardDeviation(angleDeviations.z());
  Members().Add(this);
}

CameraStation::CameraStation(const CameraStation& other)
    : VObject(other),
      label(std::make_unique<VString>()),
      angles(other.angles),
      twist(other.twist),
      targetPoint(other.targetPoint),
      camera(other.camera),
      anglesValid(other.anglesValid),
      vectorValid(other.vectorValid),
      viewDirection(other.viewDirection),
      position(other.position) {
  // Every constructor must add the object to the list, since the destructor asserts that it can be
  // removed.
  Members().Add(this);
}

CameraStation::~CameraStation() {
  // The photograph may already be gone, so its pointer is looked up among the live ones before it
  // is dereferenced. The back pointer is compared too: a photograph that has since moved to
  // another station keeps that link.
  if (photograph && Photograph::IsLive(photograph) && photograph->GetCameraStation() == this)
    photograph->ForgetCameraStation(invalidateOnDetach);
  MODEL_ASSERT(Members().Remove(this), "members.removeSame( this )");
}

// Unlike the copy constructor this also takes over the photograph pointer and the label. The
// photograph is not told, no undo record is made and no listener is notified; the oriented flag
// and the change agent of this station stay as they were.
void CameraStation::CopyFrom(const CameraStation& other) {
  photograph = other.photograph;
  targetPoint = other.targetPoint;
  twist = other.twist;
  angles = other.angles;
  camera = other.camera;
  position = other.position;
  anglesValid = other.anglesValid;
  vectorValid = other.vectorValid;
  viewDirection = other.viewDirection;
  *label = *other.label;
  // The cached matrix still belongs to the old angles and has to be rebuilt on the next read.
  rotationValid = 0;
}

std::unique_ptr<VOrdCollect> CameraStation::GetAllStations() { return Members().Copy(); }
bool CameraStation::IsLive(const CameraStation* s) { return Members().Contains(s); }

// --- orientation forms ---

void CameraStation::Reaim() {
  Point3DDouble d(targetPoint.x() - position.x().GetValue(), targetPoint.y() - position.y().GetValue(),
                  targetPoint.z() - position.z().GetValue());
  // A target equal to the position gives a zero vector that cannot be normalized; the station then
  // looks along +Z. Otherwise position (0, 0, 10) with target (0, 0, 0) gives (0, 0, -10),
  // normalized to (0, 0, -1).
  if (!d.normalize()) d = Point3DDouble(0, 0, 1);
  SetViewDirection(d);
}

// Makes the direction the leading form and derives the angles from it with the current twist, so a
// caller that also changes the twist must set it first. Undo recording and ray invalidation are
// left to the callers.
void CameraStation::SetViewDirection(const Point3DDouble& d) {
  viewDirection = d;
  vectorValid = 1;
  rotationValid = 0;
  AnglesFromDirection();
  registration.NotifyListeners(this);
}

void CameraStation::AnglesFromDirection() {
  MODEL_ASSERT(vectorValid, "vectorValid");
  const StationGeometry::Vec3 a = StationGeometry::AnglesFromDirection(Values(viewDirection), twist);
  // Assigning through Value() replaces the number alone, so the standard deviations of the angles
  // survive a change of aim.
  angles.omega().Value() = a[0];
  angles.phi().Value() = a[1];
  angles.kappa().Value() = a[2];
  anglesValid = 1;
}

// Derives direction, target and twist together. The angles say nothing about how far away the
// target is, so its old distance from the position is kept and the target slides onto the new view
// line: 10 units away before means 10 units away after.
void CameraStation::DirectionFromAngles() {
  MODEL_ASSERT(anglesValid, "anglesValid");
  const StationGeometry::Vec3 a = Values(angles);
  const StationGeometry::Vec3 d = StationGeometry::DirectionFromAngles(a);
  const StationGeometry::Vec3 p = Values(position);
  const StationGeometry::Vec3 t = Values(targetPoint);
  const double distance = StationGeometry::Length({t[0] - p[0], t[1] - p[1], t[2] - p[2]});
  viewDirection = Point3DDouble(d[0], d[1], d[2]);
  targetPoint = Point3DDouble(p[0] + d[0] * distance, p[1] + d[1] * distance, p[2] + d[2] * distance);
  // The old twist belonged to the previous direction and would not reproduce these angles.
  twist = StationGeometry::TwistFromAngles(a);
  vectorValid = 1;
}

// Not const, because after SetAngles the stored target is stale and is recomputed here on first
// read.
Point3DDouble CameraStation::GetTargetPoint() {
  if (!vectorValid) DirectionFromAngles();
  return targetPoint;
}

Point3DDouble CameraStation::GetViewDirection() {
  if (!vectorValid) DirectionFromAngles();
  return viewDirection;
}

Point3DRandom CameraStation::GetAngles() {
  if (!anglesValid) AnglesFromDirection();
  return angles;
}

// The matrix object is allocated once and refilled in place, so a pointer returned earlier shows
// the new values after a rebuild. Its elements count from 1, those of Mat3 from 0.
MatrixDouble* CameraStation::GetRotationMatrix() {
  if (!anglesValid) AnglesFromDirection();
  if (!rotationMatrix) rotationMatrix = std::make_unique<MatrixDouble>(3, 3);
  if (!rotationValid) {
    const StationGeometry::Mat3 m = StationGeometry::RotationFromAngles(Values(angles));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rotationMatrix->element(i + 1, j + 1) = m[i][j];
    rotationValid = 1;
  }
  return rotationMatrix.get();
}

// Computed afresh on each call, with no cache. The caller supplies a matrix with room for elements
// (1, 1) to (3, 3).
void CameraStation::GetRotationDerivativePhi(MatrixDouble& out) {
  if (!anglesValid) AnglesFromDirection();
  const StationGeometry::Mat3 m = StationGeometry::RotationDerivativePhi(Values(angles));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.element(i + 1, j + 1) = m[i][j];
}

// --- placement ---

void CameraStation::InvalidatePhotographRays() {
  if (photograph) photograph->InvalidateMarkRays();
}

// Has to run before the caller changes any field, because the record takes the values held at this
// moment. Without a change agent nothing is recorded.
void CameraStation::RecordPlacement() {
  if (!changeAgent) return;
  // Record the direction that is current, so undo restores what was read.
  if (!vectorValid && anglesValid) DirectionFromAngles();
  // The callbacks capture this station, so the record is usable only while the station exists.
  changeAgent->SubmitChange(new CameraStationChange(
      targetPoint, twist, position, viewDirection, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return CommitChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
}

// With reaim 0 the direction and angles stay and the target is not moved; listeners are not
// notified on that path. A non-zero reaim turns the station towards the stored target, which also
// notifies them.
void CameraStation::SetPosition(const Point3DRandom& p, int reaim) {
  RecordPlacement();
  position = p;
  rotationValid = 0;
  if (reaim) Reaim();
  InvalidatePhotographRays();
}

void CameraStation::SetTargetPoint(const Point3DDouble& target) {
  RecordPlacement();
  targetPoint = target;
  rotationValid = 0;
  Reaim();
  InvalidatePhotographRays();
}

void CameraStation::SetPositionAndTarget(const Point3DRandom& p, const Point3DDouble& target) {
  RecordPlacement();
  position = p;
  targetPoint = target;
  rotationValid = 0;
  Reaim();
  InvalidatePhotographRays();
}

// Replaces values and variances alike, whereas SetRotationMatrix keeps the variances. Direction,
// target and twist become stale together and are derived on the next read that needs them.
void CameraStation::SetAngles(const Point3DRandom& a) {
  RecordPlacement();
  angles = a;
  rotationValid = 0;
  vectorValid = 0;
  anglesValid = 1;
  // The rays turn with the station.
  InvalidatePhotographRays();
  registration.NotifyListeners(this);
}

void CameraStation::SetRotationMatrix(const MatrixDouble& m) {
  // The whole placement is recorded (twist included), so undo gives back the
  // same angles.
  RecordPlacement();
  StationGeometry::Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m.element(i + 1, j + 1);
  const StationGeometry::Vec3 a = StationGeometry::AnglesFromRotation(r);
  angles.omega().Value() = a[0];
  angles.phi().Value() = a[1];
  angles.kappa().Value() = a[2];
  vectorValid = 0;
  anglesValid = 1;
  rotationValid = 0;
  InvalidatePhotographRays();
  registration.NotifyListeners(this);
}

// Turns the camera about its view direction, which stays valid; the angles are recomputed when
// next read. 90 degrees is stored as pi / 2.
void CameraStation::SetTwistDegrees(double degrees) {
  RecordPlacement();
  twist = degrees * kPi / 180;
  rotationValid = 0;
  anglesValid = 0;
  InvalidatePhotographRays();
  registration.NotifyListeners(this);
}

double CameraStation::GetTwistDegrees() {
  // After SetAngles the stored twist is out of date until the direction form has been derived.
  if (!vectorValid) DirectionFromAngles();
  return twist * 180 / kPi;
}

// Copies variances and fixed flags element by element and leaves the values alone, so the
// placement, the cached matrix and the rays need no update.
void CameraStation::SetPrecisions(const Point3DRandom& pd, const Point3DRandom& ad) {
  for (int i = 1; i <= 3; ++i) {
    position.element(i).Variance() = pd.element(i).Variance();
    position.element(i).Fixed() = pd.element(i).Fixed();
    angles.element(i).Variance() = ad.element(i).Variance();
    angles.element(i).Fixed() = ad.element(i).Fixed();
  }
}

// --- links ---

void CameraStation::SetCamera(Camera* c) {
  camera = c;
  registration.NotifyListeners(this);
  if (changeAgent) changeAgent->SetModified();
}

// Sets this side of the link alone; the photograph's own station pointer is not touched. The
// record holds the previous photograph, so it must be created before the assignment.
void CameraStation::SetPhotograph(Photograph* photo) {
  if (changeAgent) {
    changeAgent->SubmitChange(new AssignmentChange(
        photograph, this, [this](ChangeRecord* r) { return UndoChange(r); },
        [this](ChangeRecord* r) { return CommitChange(r); },
        [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
  }
  photograph = photo;
}

void CameraStation::SetOriented(int flag) {
  // Setting the same non-zero flag again is skipped, but setting 0 always invalidates the rays,
  // even when the flag was 0 already.
  const bool same = flag != 0 && flag == oriented;
  oriented = flag;
  if (!same) InvalidatePhotographRays();
}

void CameraStation::SetLabel(const VString& text) {
  label = std::make_unique<VString>(text);
  if (changeAgent) changeAgent->SetModified();
}

// --- undo ---

int CameraStation::CoversChange(ChangeRecord*, ChangeRecord* older) {
  return older->isA(DirectionChangeCls) || older->isA(CameraStationChangeCls) ? 1 : 0;
}

// Returns 1 when the record was one of the three known kinds and 0 otherwise.
int CameraStation::UndoChange(ChangeRecord* record) {
  if (record->isA(CameraStationChangeCls)) {
    auto* change = static_cast<CameraStationChange*>(record);
    // SetPosition comes first because it records the current placement, which becomes the redo.
    // Twist and target follow before SetViewDirection, which uses the twist to derive the angles.
    SetPosition(change->GetPosition(), 0);
    twist = change->GetRoll();
    targetPoint = change->GetTarget();
    // Direction and twist are the recorded form; the angles follow from them.
    const Point3DDouble d = change->GetDirection();
    // A direction of zero length has no angles to derive, so it is put back as it is and the flags
    // are left alone.
    if (StationGeometry::Length(Values(d)) > 0) {
      SetViewDirection(d);
    } else {
      viewDirection = d;
      registration.NotifyListeners(this);
    }
    return 1;
  }
  if (record->isA(DirectionChangeCls)) {
    // SetViewDirection makes no record, so the redo state has to be saved here.
    RecordPlacement();
    SetViewDirection(static_cast<DirectionChange*>(record)->GetDirection());
    InvalidatePhotographRays();
    return 1;
  }
  if (record->isA(AssignmentChangeCls)) {
    SetPhotograph(static_cast<AssignmentChange*>(record)->GetPhotograph());
    return 1;
  }
  return 0;
}

// --- orientation from marks ---

namespace {

// Photo position (mm) and object-point approximation of list item k.
bool MarkData(VOrdCollect* marks, int k, std::array<double, 2>& photo, StationGeometry::Vec3& object) {
  // The index k counts from 0. A list entry that is no MarkedPoint, or one without an approximate
  // object point, is an assertion failure; a photo position that cannot be converted merely
  // returns false.
  auto* mp = dynamic_cast<MarkedPoint*>(marks->idAt(k));
  MODEL_ASSERT(mp, "mp");
  Point3DRandom approximation;
  MODEL_ASSERT(mp->GetObjectPoint() && mp->GetObjectPoint()->GetApproximation(approximation),
                "mp->GetObjectPoint()->GetApproximation(point3)");
  int ok = 0;
  const Point2DRandom p = mp->GetPhotoPosition(&ok);
  photo = {p.x().GetValue(), p.y().GetValue()};
  object = Values(approximation);
  return ok != 0;
}

}  // namespace

// The resection on the plane gives the position, then the rays of items 1 to 3 give the angles at
// that position. Any return of 0 happens before the station is written.
int CameraStation::OrientFromControlMarks(VOrdCollect* marks, int zeroPlane) {
  MODEL_ASSERT(marks && marks->count() >= 4, "markedPoints && markedPoints->count() >= 4");
  MODEL_ASSERT(zeroPlane >= 1 && zeroPlane <= 3, "zeroPlane >=1 && zeroPlane <= 3");
  // Without a camera there is no focal length to orient with.
  if (!camera) return 0;
  // A degenerate view (straight down onto the plane, coplanar rays) is a math fault,
  // never a station at NaN.
  FloatingPointWatch watch;
  std::array<std::array<double, 2>, 4> photo, plane;
  for (int k = 0; k < 4; ++k) {
    StationGeometry::Vec3 o;
    if (!MarkData(marks, k, photo[k], o)) return 0;
    // Picks the two coordinates that vary on the plane, in the order that PositionOnPlane expects
    // when it turns u, v and h back into X, Y and Z.
    switch (zeroPlane) {
      case 1: plane[k] = {o[2], o[1]}; break;
      case 2: plane[k] = {o[0], o[2]}; break;
      default: plane[k] = {o[0], o[1]}; break;
    }
  }
  RandomVariable f;
  camera->GetFocalLength(f, 0);
  double u, v, h;
  if (!StationGeometry::PlanarResection(photo, plane, f.GetValue(), u, v, h)) return 0;
  const StationGeometry::Vec3 p = StationGeometry::PositionOnPlane(zeroPlane, u, v, h);
  Point3DRandom newPosition{RandomVariable(p[0]), RandomVariable(p[1]), RandomVariable(p[2])};
  Point3DRandom newAngles;
  if (!AnglesFromThreeRays(newPosition, newAngles, marks)) return 0;
  // A tenth of the control extent serves as the position's standard deviation: a 5 by 5 square has
  // a diagonal of 7.07, which gives 0.707.
  const double e = ControlExtent(marks) / 10;
  for (int i = 1; i <= 3; ++i) {
    newPosition.element(i).setStandardDeviation(e);
    newAngles.element(i).setStandardDeviation(0.17);
  }
  // Must come before the setters, so that a math fault leaves the old placement in place.
  watch.Check();
  // No re-aiming here, since SetAngles supplies the rotation on the next line.
  SetPosition(newPosition, 0);
  SetAngles(newAngles);
  return 1;
}

// Reads items 1 to 3 and never item 0. The variances of out are left as the caller had them.
int CameraStation::AnglesFromThreeRays(const Point3DRandom& pos, Point3DRandom& out, VOrdCollect* marks) {
  if (!camera) return 0;
  FloatingPointWatch watch;
  std::array<std::array<double, 2>, 3> photo;
  std::array<StationGeometry::Vec3, 3> object;
  for (int k = 1; k <= 3; ++k)
    if (!MarkData(marks, k, photo[k - 1], object[k - 1])) return 0;
  RandomVariable f;
  camera->GetFocalLength(f, 0);
  const StationGeometry::Vec3 a = StationGeometry::AnglesFromThreeRays(Values(pos), photo, object, f.GetValue());
  watch.Check();
  out.omega().Value() = a[0];
  out.phi().Value() = a[1];
  out.kappa().Value() = a[2];
  return 1;
}

void CameraStation::OrientFromThreeMarks(MarkedPoint* m1, MarkedPoint* m2, MarkedPoint* m3) {
  // Fills index 0, which AnglesFromThreeRays does not read, so that the three marks land on the
  // indexes it does read.
  MarkedPoint placeholder;
  VOrdCollect marks;
  marks.add(&placeholder);
  marks.add(m1);
  marks.add(m2);
  marks.add(m3);
  Point3DRandom newAngles;
  // newAngles is fresh, so the station's earlier angle variances are replaced by its zero ones. If
  // a mark cannot be converted, the station keeps its angles.
  if (AnglesFromThreeRays(position, newAngles, &marks)) SetAngles(newAngles);
}

// Diagonal of the box around the object points of the first four marks. The first point seeds both
// corners; otherwise the origin would be counted into the box.
double CameraStation::ControlExtent(VOrdCollect* marks) {
  StationGeometry::Vec3 lo{}, hi{};
  for (int k = 0; k < 4; ++k) {
    std::array<double, 2> photo;
    StationGeometry::Vec3 o;
    auto* mp = dynamic_cast<MarkedPoint*>(marks->idAt(k));
    MODEL_ASSERT(mp && mp->GetObjectPoint(), "mp");
    Point3DRandom approximation;
    mp->GetObjectPoint()->GetApproximation(approximation);
    o = Values(approximation);
    (void)photo;
    for (int i = 0; i < 3; ++i) {
      if (k == 0 || o[i] < lo[i]) lo[i] = o[i];
      if (k == 0 || o[i] > hi[i]) hi[i] = o[i];
    }
  }
  return StationGeometry::Length({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// --- check ---

int CameraStation::Check(VObject*, VOrdCollect* log, int pass) {
  if (pass != 0 && pass != 4) return 1;
  int result = 1;
  if (photograph && photograph->GetCameraStation() != this) {
    if (pass == 0) {
      Log(log, "e Camera Station has a photograph with incorrect back pointer.");
      result = 0;
    } else {
      photograph->SetCameraStation(this, 0);
      Log(log, "r Camera Station has a photograph with fixed back pointer.");
    }
  }
  if (photograph && photograph->GetCamera() != camera) {
    if (pass == 0) {
      Log(log, "e Camera Station and associated photograph do not share the same camera.");
      result = 0;
    } else {
      photograph->AssignCamera(camera);
      // The back pointer is set again so that the link holds whatever the camera assignment did to
      // it.
      photograph->SetCameraStation(this, 0);
      Log(log, "r Camera Station and associated photograph now share the same camera.");
    }
  }
  return result;
}

// --- archive ---

void CameraStation::putTo(VArchiver& a) const {
  a.putDouble(1.5);
  a.putObject(label.get(), 0);
  a.putObject(&angles, 0);
  a.putObject(&position, 0);
  a.putObject(&viewDirection, 0);
  a.putObject(camera, 0);
  a.putObject(&targetPoint, 0);
  a.putLong(anglesValid);
  a.putLong(vectorValid);
  a.putDouble(twist);
  a.putLong(oriented);
}

void CameraStation::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, CameraStationCls, 1.0, 1.5);
  // Reads a vector and refuses the archive unless it is 1 by 3. The object is passed twice, once
  // to be read and once, as whichever matrix type it is, to give its dimensions.
  auto point3 = [&](VObject& p, const MatrixDouble* md, const MatrixRandom* mr) {
    if (!ModelArchive::ReadInto(a, p)) return;
    const int rows = md ? md->rows() : mr->rows(), cols = md ? md->cols() : mr->cols();
    if (rows != 1 || cols != 3) ModelArchive::Refuse(a);
  };
  if (v > 1.0) ModelArchive::ReadInto(a, *label);
  point3(angles, nullptr, &angles);
  point3(position, nullptr, &position);
  point3(viewDirection, &viewDirection, nullptr);
  camera = ModelArchive::Read<Camera>(a);
  point3(targetPoint, &targetPoint, nullptr);
  anglesValid = static_cast<int>(ModelArchive::ReadLong(a));
  vectorValid = static_cast<int>(ModelArchive::ReadLong(a));
  twist = ModelArchive::ReadDouble(a);
  // Layout by version: the label exists from 1.1 on, a long to be discarded up to 1.2, the
  // oriented flag from 1.2 on, and one more discarded long in 1.4 alone. Each must be consumed, or
  // the following object is read from the wrong place.
  if (v < 1.3) ModelArchive::ReadLong(a);
  oriented = v > 1.1 ? static_cast<int>(ModelArchive::ReadLong(a)) : 0;
  if (v == 1.4) ModelArchive::ReadLong(a);
  rotationValid = 0;
  // A record without either form would end the program on first use.
  if (!anglesValid && !vectorValid) anglesValid = 1;
}
