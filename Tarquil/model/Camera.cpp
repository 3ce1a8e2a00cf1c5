/*
 * Keeps the optical parameters of a camera with their variances, its fiducials and the list of
 * photographs taken with it. Lengths are stored in metres and distortion terms in millimetre form;
 * getters and setters convert on request. The focal length, format and principal point setters
 * submit a snapshot for undo, store the value, invalidate the rays of the listed photographs and
 * then notify listeners. Fiducials are owned and deleted here, while photographs are only listed.
 * Constructed cameras join a shared live list until destroyed. The rest checks and repairs the
 * links between these objects and reads archives of several versions.
 */
#include "Tarquil/model/Camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/Photograph.h"

VCLASS_DEFINE(Camera, VObject)

namespace {

// Made on first use, so a camera constructed during static initialisation still finds the list
// ready.
LiveList<Camera>& Members() {
  static LiveList<Camera> members;
  return members;
}

// Metre form = stored (millimetre form) x factor, for K1, K2, P1, P2.
constexpr double kDistortionFactor[4] = {1e6, 1e12, 1e3, 1e3};

// A null log drops the message. The log gets its own copy because callers format message after
// message into one VString.
void Log(VOrdCollect* log, const VString& text) {
  if (log) log->add(new VString(text));
}

// A variance scales with the square of the factor: 0.05 with variance 1e-10, times 1000, becomes
// 50 with variance 1e-4. The fixed flag is carried over unchanged.
RandomVariable Scaled(const RandomVariable& v, double f) {
  return RandomVariable(v.GetValue() * f, v.Variance() * f * f, v.Fixed());
}

RandomVariable Divided(const RandomVariable& v, double f) {
  return RandomVariable(v.GetValue() / f, v.Variance() / (f * f), v.Fixed());
}

Point2DRandom Scaled(const Point2DRandom& p, double f) {
  return Point2DRandom(Scaled(p.x(), f), Scaled(p.y(), f));
}

Point2DRandom Divided(const Point2DRandom& p, double f) {
  return Point2DRandom(Divided(p.x(), f), Divided(p.y(), f));
}

}  // namespace

Camera::Camera() : photographs(std::make_unique<VOrdCollect>()),
                   lensDistortion(std::make_unique<VectorRandom>(4)) {
  // Given in millimetres, so 50 is stored as 0.05. The principal point below is the centre of the
  // 35 x 24 format. The setters submit no undo record here, as there is no agent yet.
  SetFocalLength(RandomVariable(50.0), 1);
  SetFormatSize(Point2DRandom(RandomVariable(35.0), RandomVariable(24.0)), 1);
  SetPrincipalPoint(Point2DRandom(RandomVariable(17.5), RandomVariable(12.0)), 1);
  name = "";
  Members().Add(this);
}

Camera::Camera(const RandomVariable& focal, const Point2DRandom& format, const Point2DRandom& pp,
               const VString& cameraName, ChangeAgent* agent)
    : Camera() {
  // Assigned directly and therefore taken as metres, unlike the defaults, which pass through the
  // millimetre conversion. The agent is stored last, so building a camera submits no change.
  focalLength = focal;
  formatSize = format;
  principalPoint = pp;
  name = cameraName;
  changeAgent = agent;
}

Camera::~Camera() {
  lensDistortion.reset();
  DeleteFiducialList();
  // The photographs outlive the camera; they must not point at it.
  if (photographs && photographs->count() > 0) {
    // A listed photograph may be gone (its own camera was another): it is told live by
    // its address alone before it is looked at.
    VOrdCollect live;
    // This list holds the photographs that exist now. Only addresses are compared until a listed
    // one is found in it, since following a stale pointer would read freed memory.
    Photograph::GetAllPhotographs(live);
    for (int i = 0; i < photographs->count(); ++i) {
      VObject* listed = photographs->idAt(i);
      if (!live.containsSame(listed)) continue;
      auto* photo = static_cast<Photograph*>(listed);
      // A photograph that has since moved to another camera keeps that link.
      if (photo->GetCamera() == this) photo->DropCamera();
    }
  }
  photographs.reset();
  Members().Remove(this);
}

// The caller owns the returned collection, which is a copy: adding to it or removing from it does
// not alter the live list.
std::unique_ptr<VOrdCollect> Camera::GetAllCameras() { return Members().Copy(); }

bool Camera::IsLive(const Camera* camera) { return Members().Contains(camera); }

void Camera::GetFocalLength(RandomVariable& out, int inMillimetres) const {
  out = inMillimetres ? Scaled(focalLength, 1000) : focalLength;
}

void Camera::SetFocalLength(const RandomVariable& value, int inMillimetres) {
  // Must come before the assignment: the snapshot copies the camera as it stands, so a later call
  // would save the new value as the old one. Listeners are told last and so see the new value with
  // the rays already invalidated.
  PrepareCameraChange();
  focalLength = inMillimetres ? Divided(value, 1000) : value;
  InvalidatePhotographRays(0);
  registration.NotifyListeners(this);
}

void Camera::GetFormatSize(Point2DRandom& out, int inMillimetres) const {
  out = inMillimetres ? Scaled(formatSize, 1000) : formatSize;
}

void Camera::SetFormatSize(const Point2DRandom& value, int inMillimetres) {
  PrepareCameraChange();
  formatSize = inMillimetres ? Divided(value, 1000) : value;
  InvalidatePhotographRays(0);
  registration.NotifyListeners(this);
}

void Camera::GetPrincipalPoint(Point2DRandom& out, int inMillimetres) const {
  out = inMillimetres ? Scaled(principalPoint, 1000) : principalPoint;
}

void Camera::SetPrincipalPoint(const Point2DRandom& value, int inMillimetres) {
  PrepareCameraChange();
  principalPoint = inMillimetres ? Divided(value, 1000) : value;
  // The 1 also clears the caches of every mark on the listed photographs; the focal length and
  // format setters invalidate rays only.
  InvalidatePhotographRays(1);
  registration.NotifyListeners(this);
}

void Camera::InvalidatePhotographRays(int clearCaches) {
  if (!photographs) return;
  for (int i = 0; i < photographs->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photographs->idAt(i));
    photo->InvalidateMarkRays();
    if (clearCaches) {
      // GetAllMarks hands over a collection that must be freed here; the marks in it stay with the
      // photograph.
      std::unique_ptr<VOrdCollect> marks(photo->GetAllMarks());
      for (int k = 0; k < marks->count(); ++k) static_cast<MarkedPoint*>(marks->idAt(k))->ClearCaches();
    }
  }
}

// With raw set, the terms come out as stored. Otherwise each is multiplied by its factor to give
// the metre form: a stored K1 of 2e-5 is returned as 20. SetLensDistortion divides by the same
// factors, so both calls must use the same raw value to carry terms over unchanged.
void Camera::GetLensDistortion(VectorRandom& out, int raw) const {
  MODEL_ASSERT(lensDistortion, "lensDistortion");
  out = *lensDistortion;
  if (raw) return;
  for (int i = 1; i <= 4; ++i) out.element(i) = Scaled(out.element(i), kDistortionFactor[i - 1]);
}

void Camera::SetLensDistortion(const VectorRandom& value, int raw) {
  *lensDistortion = value;
  if (raw) return;
  for (int i = 1; i <= 4; ++i)
    lensDistortion->element(i) = Divided(lensDistortion->element(i), kDistortionFactor[i - 1]);
}

void Camera::SetNumberedName(int n) {
  std::string old = name.str();
  const std::size_t colon = old.find(':');
  // A colon among the first four characters ends an earlier number, which is dropped with it:
  // numbering "12:Wide" as 3 gives "3:Wide". In "Left:Wide" the colon is at position 4, so the
  // whole name is kept and becomes "3:Left:Wide".
  if (colon != std::string::npos && colon <= 3) old.erase(0, colon + 1);
  VString text;
  text.prints("%d:%s", n, old.c_str());
  name = text;
}

void Camera::SetHasFiducials(int flag) {
  hasFiducials = flag;
  // Clearing the flag also deletes the fiducials; setting it creates none.
  if (flag == 0) DeleteFiducialList();
}

void Camera::DeleteFiducialList() {
  if (!fiducials) return;
  // The fiducials go first, then the collection that lists them. DeleteFiducials differs in
  // keeping the collection object for further use.
  fiducials->deleteAll();
  fiducials.reset();
}

void Camera::GetOldImageSize(long& width, long& height) const {
  width = oldImageWidth;
  height = oldImageHeight;
}

// The camera takes ownership: the fiducial is deleted along with the list. No duplicate check is
// made here, so a caller that may hold a listed fiducial looks first, as CheckFiducials does.
void Camera::AddFiducial(Fiducial* fiducial) {
  if (!fiducials) fiducials = std::make_unique<VOrdCollect>();
  fiducials->add(fiducial);
}

// Takes the fiducial out by identity without deleting it, so ownership passes to the caller.
int Camera::RemoveFiducial(Fiducial* fiducial) {
  if (!fiducials) return 0;
  return fiducials->removeSame(fiducial) ? 1 : 0;
}

void Camera::DeleteFiducials() {
  if (fiducials) fiducials->deleteAll();
}

void Camera::RenumberFiducials() {
  if (!fiducials) return;
  // Numbers start at 1 and follow list order. CopyFiducialsFrom pairs fiducials by these numbers
  // and treats 0 or less as unnumbered.
  for (int i = 0; i < fiducials->count(); ++i)
    static_cast<Fiducial*>(fiducials->idAt(i))->GetNumber() = i + 1;
}

void Camera::AddPhotograph(Photograph* photograph) {
  if (!photographs) photographs = std::make_unique<VOrdCollect>();
  // Adding the same photograph twice leaves a single entry. Only this list changes; the
  // photograph's own camera pointer is set elsewhere.
  if (!photographs->containsSame(photograph)) photographs->add(photograph);
}

Photograph* Camera::RemovePhotograph(Photograph* photograph) {
  if (!photographs) return nullptr;
  return static_cast<Photograph*>(photographs->removeSame(photograph));
}

// Copies the parameters, name, flags and fiducials, but not the photographs or the change agent.
// An undo snapshot therefore lists no photographs, and destroying it leaves those of the real
// camera alone.
Camera* Camera::CopyFrom(const Camera& other) {
  if (&other == this) return this;
  // The stored terms as they are: a round trip through the scaled form would round
  // them (or overflow) at every copy.
  VectorRandom distortion(4);
  other.GetLensDistortion(distortion, 1);
  SetLensDistortion(distortion, 1);
  RandomVariable rv;
  other.GetFocalLength(rv, 0);
  SetFocalLength(rv, 0);
  SetName(other.GetName());
  Point2DRandom p;
  other.GetPrincipalPoint(p, 0);
  SetPrincipalPoint(p, 0);
  other.GetFormatSize(p, 0);
  SetFormatSize(p, 0);
  SetPixelSquareness(other.GetPixelSquareness());
  calibrated = other.calibrated;
  hasFiducials = other.hasFiducials;
  noFiducialFilm = other.noFiducialFilm;
  cameraType = other.cameraType;
  CopyFiducialsFrom(other);
  return this;
}

void Camera::CopyFiducialsFrom(const Camera& other) {
  // No list in the source means none here either, so the existing fiducials are deleted.
  if (!other.fiducials) {
    DeleteFiducialList();
    return;
  }
  // Each of other's fiducials updates its counterpart here in place (same
  // number when numbered, else same place), so marks keep their fiducial.
  std::vector<Fiducial*> old;
  if (fiducials)
    for (int i = 0; i < fiducials->count(); ++i) old.push_back(static_cast<Fiducial*>(fiducials->idAt(i)));
  // Marks the old fiducials already taken, so that two sources with the same number cannot share
  // one target; the second finds no match and gets a new copy.
  std::vector<bool> used(old.size(), false);
  auto newList = std::make_unique<VOrdCollect>();
  std::vector<std::pair<const Fiducial*, Fiducial*>> pairs;
  for (int i = 0; i < other.fiducials->count(); ++i) {
    const auto* source = static_cast<const Fiducial*>(other.fiducials->idAt(i));
    int match = -1;
    // With old numbers 1, 2, 3 and source numbers 2, 3, 4, fiducials 2 and 3 are updated in place,
    // 4 is new and the old 1 is deleted below. An unnumbered source matches only an unnumbered
    // fiducial at the same position.
    if (source->GetNumber() > 0) {
      for (std::size_t k = 0; k < old.size() && match < 0; ++k)
        if (!used[k] && old[k]->GetNumber() == source->GetNumber()) match = static_cast<int>(k);
    } else if (static_cast<std::size_t>(i) < old.size() && !used[i] && old[i]->GetNumber() <= 0) {
      match = i;
    }
    Fiducial* target;
    if (match >= 0) {
      used[match] = true;
      target = old[match];
      target->TakeValuesOf(*source);
    } else {
      // A copy lists the source's marks (undo relinks them from that list).
      target = new Fiducial(*source);
    }
    newList->add(target);
    pairs.emplace_back(source, target);
  }
  for (std::size_t k = 0; k < old.size(); ++k)
    if (!used[k]) delete old[k];
  // Replaces only the collection. Each fiducial it listed has by now been carried into the new
  // list or deleted, so none is lost or listed after deletion.
  fiducials = std::move(newList);
  // Marks that lost their fiducial come back to the counterpart of the one
  // that other still lists them under.
  for (auto& [source, target] : pairs) {
    VOrdCollect* marks = source->GetMarks();
    if (!marks) continue;
    for (int k = 0; k < marks->count(); ++k) {
      auto* mark = static_cast<FiducialPoint*>(marks->idAt(k));
      // The mark is looked at only once it is known to be live, as the list may name one that is
      // gone. A mark that still has a fiducial is left alone; this keeps an undo snapshot from
      // drawing marks away from the camera it copies.
      if (FiducialPoint::IsLive(mark) && mark->GetFiducial() == nullptr) {
        target->AddMark(mark);
        mark->SetFiducial(target);
      }
    }
  }
}

VString Camera::ReadNameFromArchive(VArchiver& a) {
  char line[51] = {0};
  a.readLine(line, 50);
  // An A in front marks a text archive, whose version is a line of digits; otherwise the version
  // is an 8-byte double. The class name starts at the third character, and the length test keeps
  // the comparison inside the text read.
  const bool text = line[0] == 'A';
  if (std::strlen(line) < 2 || std::strcmp(line + 2, "Camera") != 0) return name;
  a.rawGetChar();
  float version = 0;
  if (text) {
    char number[101] = {0};
    a.readLine(number, 100);
    version = static_cast<float>(std::atof(number));
  } else {
    double v = 0;
    if (a.rawRead(&v, 8) != 8) return name;
    version = static_cast<float>(v);
  }
  // Only files after 1.3 store the name directly behind the version. For older ones, and on any
  // mismatch above, the present name is returned.
  if (version > 1.3f) ModelArchive::ReadInto(a, name);
  return name;
}

// Adds parameter by parameter and leaves name, flags and fiducials alone. Together with the
// product below it can form a mean: focal lengths 0.050 and 0.052 add up to 0.102, and a factor of
// 0.5 gives 0.051. Both write the members directly, without undo records or notifications.
Camera& Camera::operator+=(const Camera& other) {
  for (int i = 1; i <= 4; ++i) lensDistortion->element(i) += other.lensDistortion->element(i);
  focalLength += other.focalLength;
  pixelSquareness += other.pixelSquareness;
  principalPoint.x() += other.principalPoint.x();
  principalPoint.y() += other.principalPoint.y();
  formatSize.x() += other.formatSize.x();
  formatSize.y() += other.formatSize.y();
  return *this;
}

Camera& Camera::operator*=(double factor) {
  principalPoint.x() *= factor;
  principalPoint.y() *= factor;
  focalLength *= factor;
  pixelSquareness *= factor;
  formatSize.x() *= factor;
  formatSize.y() *= factor;
  for (int i = 1; i <= 4; ++i) lensDistortion->element(i) *= factor;
  return *this;
}

void Camera::SetStandardDeviations(double focal, double principalX, double principalY, double formatX,
                                   double formatY, double squareness, double k1, double k2, double p1,
                                   double p2) {
  // Lengths arrive in millimetres and are stored in metres, so 0.01 becomes 1e-5. Squareness and
  // the distortion terms are taken in their stored form.
  focalLength.setStandardDeviation(focal / 1000);
  principalPoint.x().setStandardDeviation(principalX / 1000);
  principalPoint.y().setStandardDeviation(principalY / 1000);
  formatSize.x().setStandardDeviation(formatX / 1000);
  formatSize.y().setStandardDeviation(formatY / 1000);
  pixelSquareness.setStandardDeviation(squareness);
  lensDistortion->element(1).setStandardDeviation(k1);
  lensDistortion->element(2).setStandardDeviation(k2);
  lensDistortion->element(3).setStandardDeviation(p1);
  lensDistortion->element(4).setStandardDeviation(p2);
}

// --- undo ---

void Camera::PrepareCameraChange() {
  if (!changeAgent) return;
  // The snapshot is built without an agent, so the setters used by CopyFrom return at the test
  // above. With one, every snapshot would ask for another without end.
  auto* saved = new Camera;
  saved->CopyFrom(*this);
  changeAgent->SubmitChange(new CameraChange(
      saved, this, [this](ChangeRecord* r) { return UndoChange(r); },
      [this](ChangeRecord* r) { return CommitChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversChange(r, older); }));
}

int Camera::UndoChange(ChangeRecord* record) {
  if (!record->isA(CameraChangeCls)) return 0;
  std::unique_ptr<VObject> saved = static_cast<CameraChange*>(record)->TakeSavedCamera();
  // Submits the present state before it is overwritten, so that the undone state is kept as well.
  // It has to precede CopyFrom, which replaces the distortion before any of its setters submits a
  // record.
  PrepareCameraChange();
  if (auto* camera = dynamic_cast<Camera*>(saved.get())) CopyFrom(*camera);
  return 1;
}

int Camera::CommitChange(ChangeRecord* record) {
  if (!record->isA(CameraChangeCls)) return 0;
  // A committed change can no longer be undone, so its snapshot is released.
  static_cast<CameraChange*>(record)->DeleteSavedCamera();
  return 1;
}

int Camera::CoversChange(ChangeRecord*, ChangeRecord* older) { return older->isA(CameraChangeCls) ? 1 : 0; }

// --- check ---

int Camera::Check(Project*, VOrdCollect* log, int pass) {
  // Pass 0 only reports: it logs lines starting with e and makes the result 0. Passes 1 to 3
  // repair and log lines starting with r, leaving the result at 1: pass 1 the collection counts,
  // pass 2 the photographs' back pointers, pass 3 the fiducials.
  int result = 1;
  VString text;
  if ((pass == 0 || pass == 1) && hasFiducials) {
    const int n = CountItems(fiducials.get());
    const int c = fiducials ? fiducials->count() : 0;
    if (n != c) {
      if (pass == 0) {
        Log(log, text.prints("e Camera <%s> has %d Fiducials but reports %d", name.gets(), n, c));
        result = 0;
      } else {
        RebuildCollection(fiducials.get());
        Log(log, text.prints("r Camera <%s> has Fiducial collection has been reset to %d.", name.gets(),
                             fiducials ? fiducials->count() : 0));
      }
    }
  }
  if (pass == 0 || pass == 1) {
    const int n = CountItems(photographs.get());
    const int c = photographs ? photographs->count() : 0;
    if (n != c) {
      if (pass == 0) {
        Log(log, text.prints("e Camera <%s> points to %d photographs but reports %d", name.gets(), n, c));
        result = 0;
      } else {
        RebuildCollection(photographs.get());
        Log(log, text.prints("r Camera <%s> has been reset to %d photographs.", name.gets(),
                             photographs ? photographs->count() : 0));
      }
    }
  }
  if ((pass == 0 || pass == 2) && photographs) {
    // Walk a copy: the repair takes photographs out of the list and puts them back.
    VOrdCollect copy(*photographs);
    for (int i = 0; i < copy.count(); ++i) {
      auto* photo = static_cast<Photograph*>(copy.idAt(i));
      if (photo->GetCamera() == this) continue;
      if (pass == 0) {
        Log(log, text.prints("e Camera <%s> points to %d photograph with incorrect back pointer", name.gets(),
                             photo->GetNumber()));
        result = 0;
      } else {
        photo->SetCamera(nullptr, 0);
        photo->SetCamera(this, 0);
        Log(log, text.prints("r Photograph %d now points correctly to Camera <%s>", photo->GetNumber(),
                             name.gets()));
      }
    }
  }
  if ((pass == 0 || pass == 3) && hasFiducials) {
    if (!CheckFiducials(log, pass)) result = 0;
  }
  return result;
}

int Camera::CheckFiducials(VOrdCollect* log, int pass) {
  if (!hasFiducials || !photographs || photographs->count() == 0 || (pass != 0 && pass != 3)) return 1;
  // True when no other live camera has its fiducial flag set. Only then may pass 3 rebuild the
  // whole list; otherwise missing fiducials are added one at a time further down.
  bool sole = true;
  for (Camera* c : Members().Items())
    if (c != this && c->hasFiducials) sole = false;
  VString text;
  if (sole && pass == 3) {
    // Only fiducials of this camera: its own, and those its photographs' marks measure.
    std::vector<Fiducial*> mine;
    auto take = [&](Fiducial* f) {
      // Skips null, deleted and already collected fiducials. The camera's own are taken first and
      // so keep their order ahead of those found through marks.
      if (f && Fiducial::IsLive(f) && std::find(mine.begin(), mine.end(), f) == mine.end()) mine.push_back(f);
    };
    if (fiducials)
      for (int i = 0; i < fiducials->count(); ++i) take(static_cast<Fiducial*>(fiducials->idAt(i)));
    for (int i = 0; i < photographs->count(); ++i) {
      VOrdCollect* marks = static_cast<Photograph*>(photographs->idAt(i))->GetFiducialMarks();
      if (!marks) continue;
      for (int k = 0; k < marks->count(); ++k) take(static_cast<FiducialPoint*>(marks->idAt(k))->GetFiducial());
    }
    if (!fiducials) fiducials = std::make_unique<VOrdCollect>();
    if (static_cast<int>(mine.size()) != fiducials->count()) {
      // This is the collection's own reset, not that of the unique_ptr: it empties the list but
      // keeps the object, and the fiducials must survive it because they are added back next.
      fiducials->reset();
      for (Fiducial* f : mine) fiducials->add(f);
      Log(log, text.prints("r Camera <%s> has been assigned all %d Fiducials in project.", name.gets(),
                           fiducials->count()));
    }
    return 1;
  }
  int result = 1;
  for (int i = 0; i < photographs->count(); ++i) {
    VOrdCollect* marks = static_cast<Photograph*>(photographs->idAt(i))->GetFiducialMarks();
    if (!marks) continue;
    for (int k = 0; k < marks->count(); ++k) {
      Fiducial* f = static_cast<FiducialPoint*>(marks->idAt(k))->GetFiducial();
      // A mark without a fiducial is no error here. With no list at all, every measured fiducial
      // counts as missing, and AddFiducial creates the list on the first repair.
      if (!f || (fiducials && fiducials->containsSame(f))) continue;
      if (pass == 0) {
        Log(log, text.prints("e Camera <%s> should have Fiducial <%s> but does not.", name.gets(),
                             f->GetName().gets()));
        result = 0;
      } else {
        AddFiducial(f);
        Log(log, text.prints("r Camera <%s> now has correct Fiducial <%s>.", name.gets(), f->GetName().gets()));
      }
    }
  }
  return result;
}

// --- archive ---

void Camera::AddPresetFiducial(int stringId) {
  VString entry;
  if (!entry.load(stringId) || entry.isEmpty()) return;
  char fidName[256] = {0};
  double x = 0, y = 0;
  // The entry reads name, x, y, and only the name is required: "A 1.5 -2" gives A at (1.5, -2),
  // while a missing coordinate stays 0. The width of 255 leaves room for the terminator.
  if (std::sscanf(entry.gets(), "%255s %lf %lf", fidName, &x, &y) < 1) return;
  auto* f = new Fiducial;
  f->GetName() = fidName;
  f->SetPosition(Point2DDouble(x, y));
  AddFiducial(f);
}

void Camera::putTo(VArchiver& a) const {
  // The order here is the file format and must match what getFrom reads for the current version. A
  // new field needs a higher kVersion and a branch there that skips it for older files.
  a.putDouble(kVersion);
  a.putObject(&name, 0);
  a.putObject(&focalLength, 0);
  a.putObject(&formatSize, 0);
  a.putObject(&principalPoint, 0);
  a.putObject(&pixelSquareness, 0);
  a.putObject(lensDistortion.get(), 0);
  a.putObject(fiducials.get(), 0);
  a.putLong(calibrated);
  a.putLong(cameraType);
  a.putLong(hasFiducials);
  a.putLong(noFiducialFilm);
  a.putObject(photographs.get(), 0);
}

void Camera::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, CameraCls, 1.0, kVersion);
  auto point2 = [&](VectorRandom& p) {
    if (ModelArchive::ReadInto(a, p) && !(p.rows() == 1 && p.cols() == 2)) ModelArchive::Refuse(a);
  };
  if (v > 1.3) ModelArchive::ReadInto(a, name);
  if (v < 1.6) {
    // Files before 1.6 store the image size in pixels and the size of a pixel instead of the
    // format. The format is their product: 3500 pixels of 1e-5 make 0.035.
    oldImageWidth = ModelArchive::ReadLong(a);
    oldImageHeight = ModelArchive::ReadLong(a);
  }
  ModelArchive::ReadInto(a, focalLength);
  RandomVariable pixelW, pixelH;
  if (v < 1.6) {
    ModelArchive::ReadInto(a, pixelW);
    ModelArchive::ReadInto(a, pixelH);
    formatSize.x().Value() = pixelW.GetValue() * oldImageWidth;
    formatSize.y().Value() = pixelH.GetValue() * oldImageHeight;
  } else {
    point2(formatSize);
  }
  point2(principalPoint);
  if (v < 1.6) {
    const double aw = pixelW.GetValue(), bh = pixelH.GetValue();
    // In these files the principal point is in pixels: 1750 x 1e-5 gives 0.0175. Its variance
    // takes the square of the pixel size.
    principalPoint.x().Value() *= aw;
    principalPoint.x().Variance() *= aw * aw;
    principalPoint.y().Value() *= bh;
    principalPoint.y().Variance() *= bh * bh;
    // 0 x infinity, or a pixel size that is not a number, leaves no variance to write.
    if (!(principalPoint.x().Variance() >= 0.0) || !(principalPoint.y().Variance() >= 0.0)) {
      // The negated test also catches a variance that is not a number, for which every comparison
      // is false; testing for less than 0 would let it through.
      ModelArchive::Refuse(a);
      principalPoint = Point2DRandom();
    }
  }
  // The oldest layouts keep the name here, behind the principal point, so exactly one of the two
  // name reads applies to a file of a given version.
  if (v < 1.4) ModelArchive::ReadInto(a, name);
  if (v >= 1.8) ModelArchive::ReadInto(a, pixelSquareness);
  // Squareness is pixel width over height; a zero height leaves it as it was, avoiding the
  // division.
  if (v < 1.6 && pixelH.GetValue() != 0) pixelSquareness.Value() = pixelW.GetValue() / pixelH.GetValue();
  // An old file's pixel size may take its values beyond any number.
  if (v < 1.6)
    AcceptFinite(a, {formatSize.x().Value(), formatSize.y().Value(), principalPoint.x().Value(),
                     principalPoint.y().Value(), pixelSquareness.Value()});
  if (ModelArchive::ReadInto(a, *lensDistortion) && !(lensDistortion->rows() == 1 && lensDistortion->cols() == 4)) {
    // Later code indexes elements 1 to 4 without checking, so a vector of another shape is
    // replaced by a fresh one of four.
    ModelArchive::Refuse(a);
    *lensDistortion = VectorRandom(4);
  }
  if (v >= 1.6) {
    DeleteFiducialList();
    fiducials.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
    ModelArchive::OwnedElementsAre<Fiducial>(a, fiducials.get());
  }
  // Files before 1.1 hold neither this flag nor a type; they count as calibrated and of type 4.
  calibrated = v < 1.1 ? 1 : static_cast<int>(ModelArchive::ReadLong(a));
  bool presets = false;
  if (v < 1.1) {
    cameraType = 4;
  } else {
    const long k = ModelArchive::ReadLong(a);
    // The stored code changed meaning between versions, so it is translated by version. A code of
    // 1 gives type 1 with four preset fiducials up to 1.4, but type 0 with two presets in 1.5.
    // From 1.6 on the number is the type itself.
    if (v <= 1.4) {
      if (k == 0) {
        cameraType = 4;
      } else if (k == 2) {
        cameraType = 0;
        for (int id : {573, 574}) AddPresetFiducial(id);
        presets = true;
      } else if (k == 1) {
        cameraType = 1;
        for (int id : {576, 577, 578, 579}) AddPresetFiducial(id);
        presets = true;
      } else {
        cameraType = 0;
      }
    } else if (v == 1.5) {
      if (k == 0) {
        cameraType = 4;
      } else if (k == 1) {
        cameraType = 0;
        for (int id : {573, 574}) AddPresetFiducial(id);
        presets = true;
      } else if (k == 2) {
        cameraType = 1;
        for (int id : {576, 577, 578, 579}) AddPresetFiducial(id);
        presets = true;
      } else if (k == 3) {
        cameraType = 6;
        for (int id : {573, 574}) AddPresetFiducial(id);
        presets = true;
      } else {
        cameraType = 0;
      }
    } else if (k < 0) {
      // No camera has a negative type: a damaged file.
      ModelArchive::Refuse(a);
    } else {
      cameraType = static_cast<int>(k);
    }
  }
  if (v == 1.2) {
    // These values are read and dropped only to move past them; leaving one out would shift every
    // later read.
    ModelArchive::ReadDouble(a);
    ModelArchive::ReadDouble(a);
    Point2DDouble unused;
    ModelArchive::ReadInto(a, unused);
  } else if (v > 1.2 && v < 1.6) {
    ModelArchive::ReadDouble(a);
  }
  if (v >= 1.6) {
    hasFiducials = static_cast<int>(ModelArchive::ReadLong(a));
    noFiducialFilm = static_cast<int>(ModelArchive::ReadLong(a));
  } else {
    noFiducialFilm = 0;
    // Preset strings may be missing or empty, so the flag is set only when at least one fiducial
    // was really added.
    hasFiducials = presets && fiducials && fiducials->count() > 0 ? 1 : 0;
  }
  if (v > 1.6) {
    // Fills the existing collection and then checks that its elements are photographs. They are
    // listed, not owned, unlike the fiducials read above.
    if (ModelArchive::ReadInto(a, *photographs)) ModelArchive::ElementsAre<Photograph>(a, photographs.get());
  }
}
