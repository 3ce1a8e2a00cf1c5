/*
 * Ties one image to its camera, its station and the marks made on it, and converts between image
 * pixels and photo coordinates. Conversion uses the pixel size or, for a camera with fiducials, a
 * transform fitted to the fiducial marks when first needed. transformValid guards that fit;
 * InvalidateFiducialTransform clears it and drops what the point marks have cached. The mark lists
 * own their marks, while camera and station are borrowed and may be destroyed first, so the
 * destructor asks whether they are still live.
 */
#include "Tarquil/model/Photograph.h"

#include <algorithm>
#include <cmath>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/images/Image.h"
#include "platform/classlib/VPathString.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialFit.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/numerics/MatrixDouble.h"

VCLASS_DEFINE_FULL(Photograph, VObject, "Photograph", Photograph::Create())

namespace {

LiveList<Photograph>& Members() {
  static LiveList<Photograph> members;
  return members;
}

// The arguments must match the conversions in the text stored under id, which the compiler cannot
// check. vsnprintf cuts the message at 399 characters.
void LogId(VOrdCollect* log, int id, ...) {
  if (!log) return;
  VString format = VString::fromId(id);
  char buffer[400];
  va_list args;
  va_start(args, id);
  std::vsnprintf(buffer, sizeof buffer, format.gets(), args);
  va_end(args);
  log->add(new VString(buffer));
}

}  // namespace

Photograph::Photograph() {
  Reset();
  Members().Add(this);
}

Photograph::Photograph(const VString& name) : Photograph() { SetFileName(name); }

// Connects the lists to MarksChanged. EnsureFiducialMarks has to repeat this for a fiducial list
// it creates later.
void Photograph::Reset() {
  fiducialMarks = std::make_unique<ChangableCollection>();
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks, &cylinderMarks, fiducialMarks.get()})
    c->SetUndoClient(this, &Photograph::MarksChanged);
}

Photograph::~Photograph() {
  // IsLive comes first, since a destroyed station must not be dereferenced. The station is told
  // only if it still names this photograph; a link it has to another one must stay.
  if (cameraStation && CameraStation::IsLive(cameraStation) && cameraStation->GetPhotograph() == this)
    cameraStation->ForgetPhotograph();
  // After a failed read the camera may be gone before its photograph.
  if (camera && Camera::IsLive(camera)) camera->RemovePhotograph(this);
  image.reset();
  fileName.reset();
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks, &cylinderMarks}) c->deleteAll();
  if (fiducialMarks) fiducialMarks->deleteAll();
  fiducialMarks.reset();
  // Leaving the live list last means IsLive still answers true while the marks are being deleted.
  Members().Remove(this);
}

void Photograph::GetAllPhotographs(VOrdCollect& out) {
  for (Photograph* p : Members().Items()) out.add(p);
}

bool Photograph::IsLive(const Photograph* photo) { return Members().Contains(photo); }

// Equality means the same file name, not the same object: two photographs of one file compare
// equal even if their numbers or marks differ.
bool Photograph::isEqual(const VObject* other) const {
  const auto* p = dynamic_cast<const Photograph*>(other);
  return p && GetFileName() == p->GetFileName();
}

// --- image and file ---

VString Photograph::GetFileName() const { return fileName ? *fileName : VString(); }

void Photograph::SetFileName(const VString& path) {
  fileName = std::make_unique<VString>(path);
  image.reset();
}

// Opens the file on first use and compares the stored size with the real one on each call. If 3000
// by 2000 is stored and the file now has 1500 by 1000, the transform was fitted to other pixels,
// so it is invalidated before the new size is stored. Null means there is neither an image nor a
// file name.
Image* Photograph::GetImage() {
  if (!image && fileName) image = std::make_unique<Image>(VPathString(fileName->gets()), 0);
  if (!image) return nullptr;
  // A Photo CD file holds several resolutions: the stored size picks one. Without a
  // size yet the image keeps its own choice, and its size becomes the stored one below.
  if (imageW > 0 && imageH > 0 && image->IsPhotoCD()) image->ChoosePhotoCDResolution(imageW, imageH);
  int w = 0, h = 0;
  image->GetSize(w, h);
  // A missing or unreadable file has no size: the stored one stays.
  if (w <= 0 || h <= 0) return image.get();
  if (w != imageW || h != imageH) {
    InvalidateFiducialTransform(1);
    storedPoint = Point2DDouble(0, 0);
  }
  imageW = w;
  imageH = h;
  return image.get();
}

// Takes ownership of newImage. Null drops the image but keeps the stored size.
void Photograph::SetImage(Image* newImage) {
  image.reset(newImage);
  if (image) image->GetSize(imageW, imageH);
}

void Photograph::GetImageSize(int& width, int& height) const {
  width = imageW;
  height = imageH;
}

void Photograph::SetImageSize(int width, int height) {
  imageW = width;
  imageH = height;
}

int Photograph::IsPhotoCD() {
  Image* im = GetImage();
  return im && im->IsPhotoCD() ? 1 : 0;
}

// --- camera, station ---

void Photograph::SetCamera(Camera* newCamera, int byKey) {
  // Moves this photograph from the old camera's list to the new one's and relinks the fiducial
  // marks to the new camera's fiducials. Without an old camera there is nothing to relink from.
  Camera* old = camera;
  if (old) old->RemovePhotograph(this);
  if (newCamera) {
    newCamera->AddPhotograph(this);
    if (old && fiducialMarks && fiducialMarks->count() > 0) {
      MODEL_ASSERT(old->GetFiducials(), "cam->GetFiducials()");
      MODEL_ASSERT(newCamera->GetFiducials(), "camera->GetFiducials()");
      VOrdCollect* oldList = old->GetFiducials();
      VOrdCollect* newList = newCamera->GetFiducials();
      for (int i = 0; i < fiducialMarks->count(); ++i) {
        auto* mark = static_cast<FiducialPoint*>(fiducialMarks->idAt(i));
        Fiducial* oldFid = mark->GetFiducial();
        const int index = oldList->indexOfSame(oldFid);
        if (!oldFid || index < 0) {
          WarnUser(866);
          continue;
        }
        Fiducial* counterpart = nullptr;
        // By key, the fiducial with the same number is taken, otherwise the one at the same index.
        // For a mark on number 2 at index 1 and a new list numbered 2, 1, the key leads to index
        // 0, while the index leads to number 1.
        if (byKey) {
          MODEL_ASSERT(oldFid->GetNumber() > 0, "oldKey > 0");
          for (int k = 0; k < newList->count() && !counterpart; ++k) {
            auto* f = static_cast<Fiducial*>(newList->idAt(k));
            if (f->GetNumber() == oldFid->GetNumber()) counterpart = f;
          }
        } else {
          counterpart = static_cast<Fiducial*>(newList->idAt(index));
        }
        // The mark leaves the old fiducial before it joins the new one, so it is not listed under
        // both.
        oldFid->RemoveMark(mark);
        if (!counterpart) {
          // No fiducial of the new camera matches: the mark keeps no stale link.
          mark->SetFiducial(nullptr);
          WarnUser(866);
          continue;
        }
        counterpart->AddMark(mark);
        mark->SetFiducial(counterpart);
      }
    }
  }
  camera = newCamera;
  // The transform was fitted to the old camera's fiducials and has to be computed again.
  transformValid = 0;
}

// The record captures the current station, so this must run before the assignment. Its callbacks
// capture this, so the photograph must outlive the record. Without a change agent nothing is
// recorded.
void Photograph::RecordStationChange() {
  if (!changeAgent) return;
  changeAgent->SubmitChange(new AssignmentChange(
      cameraStation, this, [this](ChangeRecord* r) { return UndoStationChange(r); },
      [this](ChangeRecord* r) { return CommitStationChange(r); },
      [this](ChangeRecord* r, ChangeRecord* older) { return CoversStationChange(r, older); }));
}

int Photograph::UndoStationChange(ChangeRecord* record) {
  if (!record->isA(AssignmentChangeCls)) return 0;
  // Undo goes through the normal setter, which records the station being replaced, so the undo can
  // itself be undone.
  SetCameraStation(static_cast<AssignmentChange*>(record)->GetCameraStation(), 1);
  return 1;
}

void Photograph::SetCameraStation(CameraStation* station, int invalidate) {
  RecordStationChange();
  cameraStation = station;
  registration.NotifyListeners(this);
  if (invalidate) InvalidateMarkRays();
}

// Unlike SetCameraStation with null, this submits no change record, so undo cannot bring the
// station back.
void Photograph::ForgetCameraStation(int invalidate) {
  cameraStation = nullptr;
  registration.NotifyListeners(this);
  if (invalidate) InvalidateMarkRays();
}

void Photograph::SetChangeAgent(ChangeAgent* agent) {
  changeAgent = agent;
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks, &cylinderMarks})
    c->SetChangeAgent(agent);
  if (fiducialMarks) fiducialMarks->SetChangeAgent(agent);
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks})
    for (int i = 0; i < c->count(); ++i) static_cast<PhotoPoint*>(c->idAt(i))->SetChangeAgent(agent);
  for (int i = 0; i < cylinderMarks.count(); ++i) static_cast<CylinderMark*>(cylinderMarks.idAt(i))->SetChangeAgent(agent);
}

int Photograph::UsesFiducials() const { return camera && camera->HasFiducials() ? 1 : 0; }

// Without fiducial marks there is nothing to relink, and the camera is accepted. With marks, types
// 0 and 1 need an old camera of the same type, while 3, 4, 5 and 7 are accepted whatever the old
// one was. A missing old camera counts as -1 and so matches neither 0 nor 1.
int Photograph::IsCameraCompatible(const Camera* newCamera, const Camera* oldCamera) const {
  if (!newCamera) return 1;
  const int a = newCamera->GetCameraType();
  const int b = oldCamera ? oldCamera->GetCameraType() : -1;
  if (GetNumberOfFiducialMarks() == 0 || (a == 0 && b == 0) || (a == 1 && b == 1)) return 1;
  return a == 3 || a == 4 || a == 5 || a == 7 ? 1 : 0;
}

// --- marks ---

int Photograph::GetNumberOfFiducialMarks() const { return fiducialMarks ? fiducialMarks->count() : 0; }

VOrdCollect* Photograph::GetAllMarks() const {
  auto* all = new VOrdCollect;
  for (const ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks})
    for (int i = 0; i < c->count(); ++i) all->add(c->idAt(i));
  return all;
}

void Photograph::AddTo(ChangableCollection& collection, MarkedPoint* mark) {
  mark->SetChangeAgent(changeAgent);
  mark->SetPhotograph(this);
  collection.add(mark);
}

void Photograph::AddMarkedPoint(MarkedPoint* mark) { AddTo(markedPoints, mark); }
void Photograph::AddEpipolarMark(MarkedPoint* mark) { AddTo(epipolarMarks, mark); }
void Photograph::AddSurfaceMark(MarkedPoint* mark) { AddTo(surfaceMarks, mark); }

void Photograph::RemoveMarkedPoint(MarkedPoint* mark) {
  // The link is cleared while the mark still exists, since a successful Remove may delete it.
  mark->SetPhotograph(nullptr);
  if (!markedPoints.Remove(mark) && !epipolarMarks.Remove(mark)) surfaceMarks.Remove(mark);
}

// A list made here needs the same agent and MarksChanged hookup as one from Reset. Without them,
// undoing a change to it would not invalidate the transform.
void Photograph::EnsureFiducialMarks() {
  if (fiducialMarks) return;
  fiducialMarks = std::make_unique<ChangableCollection>();
  fiducialMarks->SetChangeAgent(changeAgent);
  fiducialMarks->SetUndoClient(this, &Photograph::MarksChanged);
}

FiducialPoint* Photograph::AddFiducialMark(const Point2DDouble& p, Fiducial* fiducial) {
  RandomVariable x(p.x()), y(p.y());
  // The precision is a standard deviation, so a value of 0.5 means a variance of 0.25 in both
  // directions.
  x.setStandardDeviation(markingPrecision);
  y.setStandardDeviation(markingPrecision);
  auto* mark = new FiducialPoint(Point2DRandom(x, y), fiducial, changeAgent);
  EnsureFiducialMarks();
  fiducialMarks->add(mark);
  mark->SetPhotograph(this);
  InvalidateFiducialTransform(1);
  return mark;
}

// Adopts a mark that already exists. The transform is dropped in either case; the argument decides
// whether the rays of the other marks go too.
void Photograph::AddFiducialPoint(FiducialPoint* mark, int invalidate) {
  mark->SetChangeAgent(changeAgent);
  mark->SetPhotograph(this);
  EnsureFiducialMarks();
  fiducialMarks->add(mark);
  InvalidateFiducialTransform(invalidate);
}

void Photograph::RemoveFiducialMark(FiducialPoint* mark) {
  MODEL_ASSERT(fiducialMarks, "fiducialMarks");
  fiducialMarks->Remove(mark);
  InvalidateFiducialTransform(1);
}

void Photograph::RemovePhotoPoint(PhotoPoint* mark) {
  if (auto* mp = dynamic_cast<MarkedPoint*>(mark))
    RemoveMarkedPoint(mp);
  else if (auto* fp = dynamic_cast<FiducialPoint*>(mark))
    RemoveFiducialMark(fp);
}

void Photograph::ReleasePhotoPoint(PhotoPoint* mark) {
  if (auto* mp = dynamic_cast<MarkedPoint*>(mark)) {
    mp->SetPhotograph(nullptr);
    for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks})
      if (c->Release(mark)) break;
  } else if (auto* fp = dynamic_cast<FiducialPoint*>(mark)) {
    if (fiducialMarks && fiducialMarks->Release(fp)) InvalidateFiducialTransform(1);
  }
}

int Photograph::HasFiducialMark(const Fiducial* fiducial) const {
  MODEL_ASSERT(fiducialMarks, "fiducialMarks");
  for (int i = 0; i < fiducialMarks->count(); ++i)
    if (static_cast<FiducialPoint*>(fiducialMarks->idAt(i))->GetFiducial() == fiducial) return 1;
  return 0;
}

// Points the marks of oldPoint at newPoint. The count enforces that a photograph marks an object
// point at most once across the three lists.
void Photograph::ReplaceObjectPoint(ObjectPoint* oldPoint, ObjectPoint* newPoint) {
  int doneCount = 0;
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks}) {
    for (int i = 0; i < c->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(c->idAt(i));
      if (mark->IsMarkOf(oldPoint)) {
        mark->SetObjectPoint(newPoint);
        ++doneCount;
      }
    }
  }
  MODEL_ASSERT(doneCount <= 1, "doneCount <= 1");
}

void Photograph::InvalidateMarkRays() {
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks})
    for (int i = 0; i < c->count(); ++i) static_cast<MarkedPoint*>(c->idAt(i))->InvalidateRay(1);
  // The loop walks a copy, so a PointMoved that alters cylinderMarks cannot disturb it.
  VOrdCollect cylinders(cylinderMarks);
  for (int i = 0; i < cylinders.count(); ++i) static_cast<CylinderMark*>(cylinders.idAt(i))->PointMoved();
}

CylinderMark* Photograph::FindCylinderMark(const Cylinder* cylinder) const {
  // Null finds nothing, so a mark without a cylinder is not mistaken for a match.
  if (!cylinder) return nullptr;
  for (int i = 0; i < cylinderMarks.count(); ++i) {
    auto* m = static_cast<CylinderMark*>(cylinderMarks.idAt(i));
    if (m && m->GetCylinder() == cylinder) return m;
  }
  return nullptr;
}

void Photograph::AddCylinderMark(CylinderMark* mark) {
  // A second add would put the mark into the owning list twice, and deleting the list's contents
  // would then reach it twice.
  if (!mark || cylinderMarks.containsSame(mark)) return;
  mark->SetChangeAgent(changeAgent);
  mark->SetPhotograph(this);
  cylinderMarks.add(mark);
}

int Photograph::RemoveCylinderMark(Cylinder* cylinder) {
  CylinderMark* mark = FindCylinderMark(cylinder);
  if (!mark) return 0;
  // Without an undo list the removal deletes the mark: it leaves the photograph first.
  mark->SetPhotograph(nullptr);
  mark->PointMoved();
  cylinderMarks.removeSame(mark);
  return 1;
}

void Photograph::ReleaseCylinderMark(CylinderMark* mark) { cylinderMarks.RemoveQuietly(mark); }

void Photograph::ReplaceCylinder(Cylinder* oldCylinder, Cylinder* replacement) {
  if (CylinderMark* mark = FindCylinderMark(oldCylinder)) mark->SetCylinder(replacement);
}

// Clears the flag so that the next ComputeFiducialTransform fits again. The point marks' caches
// are emptied even when their rays are to stay.
void Photograph::InvalidateFiducialTransform(int invalidateRays) {
  transformValid = 0;
  for (ChangableCollection* c : {&markedPoints, &epipolarMarks, &surfaceMarks})
    for (int i = 0; i < c->count(); ++i) static_cast<MarkedPoint*>(c->idAt(i))->ClearCaches();
  if (invalidateRays) InvalidateMarkRays();
}

// Undo callback of the mark lists. For point and cylinder marks it works as a toggle: a mark with
// a photograph is taken as leaving and loses the link, one without is taken as returning and gets
// this photograph. RemoveMarkedPoint clears the link, so a mark brought back is linked again. A
// cylinder mark that comes with a null collection gets PointMoved.
int Photograph::MarksChanged(ChangableCollection* collection, VObject* element) {
  // The null test is needed because fiducialMarks can be null too, and a null collection would
  // then match it.
  if (collection && collection == fiducialMarks.get()) {
    InvalidateFiducialTransform(1);
  } else if (collection == &markedPoints || collection == &epipolarMarks || collection == &surfaceMarks) {
    if (auto* mark = dynamic_cast<MarkedPoint*>(element)) {
      mark->SetPhotograph(mark->GetPhotograph() ? nullptr : this);
      mark->InvalidateRay(1);
    }
  } else if (auto* cm = dynamic_cast<CylinderMark*>(element)) {
    if (collection == &cylinderMarks) {
      if (cm->GetPhotograph()) {
        cm->SetPhotograph(nullptr);
      } else {
        cm->SetChangeAgent(changeAgent);
        cm->SetPhotograph(this);
      }
    } else if (!collection) {
      cm->PointMoved();
    }
  }
  return 1;
}

// --- status ---

void Photograph::SetIncluded(int flag) {
  // Compares truth values: going from 1 to 2 stores the 2 but drops no rays.
  const bool changed = (flag != 0) != (included != 0);
  included = flag;
  if (changed) InvalidateMarkRays();
}

// The tests run from left to right, so CanConvertToPhoto, which may fit the transform, runs after
// the cheap ones have passed.
int Photograph::IsUsable() { return camera && cameraStation && included && CanConvertToPhoto() ? 1 : 0; }

namespace {

// A mark's pixel column or row as a whole number, kept to the range of an image size
// (positions from a file may be anything).
double PixelIndex(double v) {
  // NaN is unequal to itself. std::clamp would let it through, because both of its comparisons
  // come out false.
  if (!(v == v)) return 0.0;
  return std::trunc(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

// Gives the percentage of the image area inside the bounding box of the marks, or of those whose
// object point is in points. With marks from column 100 to 599 and row 200 to 599 in a 1000 by 800
// image, the box is 500 by 400 and the result 25. Both border pixels belong to the box, hence the
// + 1.
int Photograph::GetCoverage(VOrdCollect* points) const {
  // An image size read from a file may be 0 or negative: there is no area to cover.
  if (markedPoints.count() == 0 || (points && points->count() == 0) || imageW <= 0 || imageH <= 0) return 0;
  double lowX = imageW, lowY = imageH, highX = -1, highY = -1;
  bool any = false;
  for (int i = 0; i < markedPoints.count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints.idAt(i));
    if (points) {
      MODEL_ASSERT(mark, "mp");
      MODEL_ASSERT(mark->GetObjectPoint(), "mpOp");
      if (!points->containsSame(mark->GetObjectPoint())) continue;
    }
    const Point2DRandom p = mark->GetPosition();
    const double x = PixelIndex(p.x().GetValue()), y = PixelIndex(p.y().GetValue());
    lowX = std::min(lowX, x);
    highX = std::max(highX, x);
    lowY = std::min(lowY, y);
    highY = std::max(highY, y);
    any = true;
  }
  if (!any) return 0;
  const double percent = (highX - lowX + 1) * (highY - lowY + 1) / (static_cast<double>(imageW) * imageH) * 100;
  // Marks far outside the image can push the percentage beyond the range of int, where the
  // conversion would be undefined.
  return static_cast<int>(std::clamp(percent, -2147483648.0, 2147483647.0));
}

// More than 5 referenced points make the photograph ready, but non-zero flags demand control
// points instead: 4, plus one for each of the bits 2, 4 and 8 that is set. Flags of 6 need 6, so
// 10 referenced and 5 control points give ready 0. A camera with fiducials also needs at least 2
// fiducial marks; where fiducials do not apply, their count is -1.
void Photograph::GetMarkingStatus(int& referenced, int& control, int& fiducials, int& ready) const {
  referenced = control = 0;
  ready = 0;
  for (int i = 0; i < markedPoints.count(); ++i) {
    ObjectPoint* op = static_cast<MarkedPoint*>(markedPoints.idAt(i))->GetObjectPoint();
    if (!op) continue;
    if (op->IsReferenced()) ++referenced;
    if (op->IsControl()) ++control;
  }
  if (referenced > 5) ready = 1;
  int needed = 4;
  for (int bit : {2, 4, 8})
    if (flags & bit) ++needed;
  if (control >= needed)
    ready = 1;
  else if (flags != 0)
    ready = 0;
  if (UsesFiducials() && fiducialMarks) {
    fiducials = fiducialMarks->count();
    if (fiducials < 2) ready = 0;
  } else {
    fiducials = -1;
  }
}

int Photograph::CountCommonPoints(const Photograph* other) const {
  if (!other) return 0;
  int n = 0;
  for (int i = 0; i < markedPoints.count(); ++i) {
    ObjectPoint* op = static_cast<MarkedPoint*>(markedPoints.idAt(i))->GetObjectPoint();
    if (op && op->FindMarkedPoint(other)) ++n;
  }
  return n;
}

// Measures the distance in pixels, and equal distances keep the earlier mark. With no marks the
// result is null and distance stays at 1e50.
MarkedPoint* Photograph::FindNearestMark(const Point2DDouble& position, double& distance) const {
  MarkedPoint* best = nullptr;
  distance = 1e50;
  for (int i = 0; i < markedPoints.count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(markedPoints.idAt(i));
    const Point2DRandom p = mark->GetPosition();
    const double dx = p.x().GetValue() - position.x(), dy = p.y().GetValue() - position.y();
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < distance) {
      distance = d;
      best = mark;
    }
  }
  return best;
}

// --- geometry ---

int Photograph::GetPixelSize(double& width, double& height) const {
  // Without a known image size nothing can be converted yet.
  if (!camera || imageW <= 0 || imageH <= 0) return 0;
  Point2DRandom format;
  camera->GetFormatSize(format, 1);
  // The size of one pixel in the units of the camera format: a format 36 wide over 3600 columns
  // gives 0.01.
  width = format.x().GetValue() / imageW;
  height = format.y().GetValue() / imageH;
  return 1;
}

void Photograph::MakeTransformMatrices() {
  if (!imagePhotoRot) imagePhotoRot = std::make_unique<MatrixDouble>(2, 2);
  if (!imagePhotoTrans) imagePhotoTrans = std::make_unique<MatrixDouble>(2, 1);
  if (!photoImageRot) photoImageRot = std::make_unique<MatrixDouble>(2, 2);
  if (!photoImageTrans) photoImageTrans = std::make_unique<MatrixDouble>(2, 1);
  for (MatrixDouble* m : {imagePhotoRot.get(), photoImageRot.get()}) {
    m->zero();
    m->element(1, 1) = 1;
    m->element(2, 2) = 1;
  }
  imagePhotoTrans->zero();
  photoImageTrans->zero();
}

// Fits on demand and remembers success; a failure leaves transformValid at 0, so the next call
// tries again. More than 2 marks that are spread out give an affine fit, and exactly 2 marks on a
// camera with exactly 2 fiducials give a similarity. Other cases fail, for instance 3 marks
// crowded into one corner.
int Photograph::ComputeFiducialTransform() {
  if (transformValid) return 1;
  if (!UsesFiducials() || !fiducialMarks) return 0;
  MakeTransformMatrices();
  const int n = fiducialMarks->count();
  if (n <= 1 || !camera || !camera->GetFiducials()) return 0;
  const int m = camera->GetFiducials()->count();
  if (n > 2 && FiducialsSpread()) {
    if (!ComputeAffineTransform()) return 0;
  } else if (n == 2 && m == 2) {
    if (!ComputeSimilarityTransform()) return 0;
  } else {
    return 0;
  }
  transformValid = 1;
  return 1;
}

// The marks must span at least a third of the image in both directions: 1000 columns and 600 rows
// for 3000 by 1800. With marks closer together, small marking errors would swing the affine fit.
int Photograph::FiducialsSpread() const {
  if (imageW <= 0 || imageH <= 0) return 0;
  double highX = 0, highY = 0, lowX = imageW, lowY = imageH;
  for (int i = 0; i < fiducialMarks->count(); ++i) {
    const Point2DRandom p = static_cast<PhotoPoint*>(fiducialMarks->idAt(i))->GetPosition();
    highX = std::max(highX, p.x().GetValue());
    lowX = std::min(lowX, p.x().GetValue());
    highY = std::max(highY, p.y().GetValue());
    lowY = std::min(lowY, p.y().GetValue());
  }
  return !(imageW / 3.0 > highX - lowX || imageH / 3.0 > highY - lowY);
}

int Photograph::ComputeSimilarityTransform() {
  auto* m1 = dynamic_cast<FiducialPoint*>(fiducialMarks->idAt(0));
  auto* m2 = dynamic_cast<FiducialPoint*>(fiducialMarks->idAt(1));
  if (!m1 || !m2 || !m1->GetFiducial() || !m2->GetFiducial()) return 0;
  return SetFiducialTransform(FiducialFit::similarity);
}

int Photograph::ComputeAffineTransform() { return SetFiducialTransform(FiducialFit::affine); }

int Photograph::ComputeLeastSquaresSimilarity() {
  if (!fiducialMarks) return 0;
  MakeTransformMatrices();
  return SetFiducialTransform(FiducialFit::similarity);
}

// Needs the matrices from MakeTransformMatrices. The map holds two rows of three: x becomes map[0]
// * x + map[1] * y + map[2], and y uses entries 3 to 5 in the same way. An Exception raised by the
// fit or the inversion becomes a result of 0.
int Photograph::SetFiducialTransform(int kind) {
  try {
    FiducialMap map;
    if (!FitFiducialMap(FiducialMarkPairs(*this), static_cast<FiducialFit::Kind>(kind), map)) return 0;
    imagePhotoRot->element(1, 1) = map[0];
    imagePhotoRot->element(1, 2) = map[1];
    imagePhotoRot->element(2, 1) = map[3];
    imagePhotoRot->element(2, 2) = map[4];
    imagePhotoTrans->element(1, 1) = map[2];
    imagePhotoTrans->element(2, 1) = map[5];
    InvertFiducialTransform();
  } catch (const Exception&) {
    return 0;
  }
  return 1;
}

// Inverting p = R * x + t gives a shift of minus the inverse of R times t. If R scales by 0.01 and
// t is (2, 3), the inverse scales by 100 and the shift is (-200, -300). A singular matrix is
// reported by throwing.
void Photograph::InvertFiducialTransform() {
  photoImageRot->assign(*imagePhotoRot);
  if (!photoImageRot->invert()) throw MathException(0);
  for (int i = 1; i <= 2; ++i)
    photoImageTrans->element(i, 1) = -(photoImageRot->element(i, 1) * imagePhotoTrans->element(1, 1) +
                                       photoImageRot->element(i, 2) * imagePhotoTrans->element(2, 1));
}

// Turns a pixel position into photo coordinates centred on the principal point, with y pointing
// up. With pixels of 0.01 and the principal point at (18, 12), pixel (1900, 1100) becomes (19, 11)
// and then (1, 1). The point is written after the last failing return, so a result of 0 leaves it
// unchanged.
int Photograph::ImageToPhoto(Point2DRandom& point) {
  double pw = 0, ph = 0;
  if (!GetPixelSize(pw, ph)) return 0;
  double x = point.x().GetValue(), y = point.y().GetValue();
  if (UsesFiducials()) {
    if (!ComputeFiducialTransform()) return 0;
    const double fx = imagePhotoRot->element(1, 1) * x + imagePhotoRot->element(1, 2) * y + imagePhotoTrans->element(1, 1);
    const double fy = imagePhotoRot->element(2, 1) * x + imagePhotoRot->element(2, 2) * y + imagePhotoTrans->element(2, 1);
    x = fx * camera->GetPixelSquareness().GetValue();
    y = fy;
  } else {
    x *= pw;
    y *= ph;
  }
  Point2DRandom pp;
  camera->GetPrincipalPoint(pp, 1);
  point.x().Value() = x - pp.x().GetValue();
  point.y().Value() = -(y - pp.y().GetValue());
  // Variance scales with the square of the factor: 4 square pixels at 0.01 per pixel become
  // 0.0004.
  point.x().Variance() *= pw * pw;
  point.y().Variance() *= ph * ph;
  return 1;
}

int Photograph::PhotoToImage(Point2DRandom& point) {
  // Works on a copy: a failed conversion leaves the point as it was.
  if (!cameraStation || !camera) return 0;
  double pw = 0, ph = 0;
  if (!GetPixelSize(pw, ph)) return 0;
  Point2DRandom pp;
  camera->GetPrincipalPoint(pp, 1);
  // Undoes ImageToPhoto in reverse order, starting with the principal point and the flip of y. For
  // (1, 1) and a principal point of (18, 12) this gives (19, 11), and at 0.01 per pixel (1900,
  // 1100).
  double x = point.x().GetValue() + pp.x().GetValue();
  double y = -point.y().GetValue() + pp.y().GetValue();
  if (UsesFiducials()) {
    if (!ComputeFiducialTransform()) return 0;
    x /= camera->GetPixelSquareness().GetValue();
    const double ix = photoImageRot->element(1, 1) * x + photoImageRot->element(1, 2) * y + photoImageTrans->element(1, 1);
    const double iy = photoImageRot->element(2, 1) * x + photoImageRot->element(2, 2) * y + photoImageTrans->element(2, 1);
    x = ix;
    y = iy;
  } else {
    x /= pw;
    y /= ph;
  }
  point.x().Value() = x;
  point.y().Value() = y;
  point.x().Variance() /= pw * pw;
  point.y().Variance() /= ph * ph;
  return 1;
}

// Stops after the fiducial transform, without the squareness, principal point and flip of y that
// ImageToPhoto adds. A camera without fiducials has no such transform, so the call fails.
int Photograph::ImageToFilm(Point2DRandom& point) {
  double pw = 0, ph = 0;
  if (!UsesFiducials() || !GetPixelSize(pw, ph) || !ComputeFiducialTransform()) return 0;
  const double x = point.x().GetValue(), y = point.y().GetValue();
  point.x().Value() = imagePhotoRot->element(1, 1) * x + imagePhotoRot->element(1, 2) * y + imagePhotoTrans->element(1, 1);
  point.y().Value() = imagePhotoRot->element(2, 1) * x + imagePhotoRot->element(2, 2) * y + imagePhotoTrans->element(2, 1);
  point.x().Variance() *= pw * pw;
  point.y().Variance() *= ph * ph;
  return 1;
}

// Success depends on the camera, the image size and the fiducial fit, not on the point, so a probe
// at (1, 1) answers for the whole photograph.
int Photograph::CanConvertToPhoto() {
  Point2DRandom p(RandomVariable(1.0), RandomVariable(1.0));
  return ImageToPhoto(p);
}

// Divides the point by 1000, applies the radial terms k1 and k2 and the tangential terms p1 and
// p2, and turns the result into a ray from the station. With x = 20, y = 0, k1 = 50 and the rest
// 0, x is 0.02, r2 is 0.0004 and the corrected x 0.0204. photoPoint is overwritten in the divided
// scale, so passing it in again would divide it twice.
void Photograph::CorrectLensDistortion(Point2DRandom& photoPoint, Point3DRandom& origin, Point3DRandom& direction) {
  MODEL_ASSERT(camera && cameraStation, "camera && cameraStation");
  const double x = photoPoint.x().GetValue() / 1000, y = photoPoint.y().GetValue() / 1000;
  const double r2 = x * x + y * y, r4 = r2 * r2;
  VectorRandom k(4);
  camera->GetLensDistortion(k, 0);
  const double k1 = k.element(1).GetValue(), k2 = k.element(2).GetValue();
  const double p1 = k.element(3).GetValue(), p2 = k.element(4).GetValue();
  const double xc = x + x * (k1 * r2 + k2 * r4) + p1 * (r2 + 2 * x * x) + 2 * p2 * x * y;
  const double yc = y + y * (k1 * r2 + k2 * r4) + p2 * (r2 + 2 * y * y) + 2 * p1 * x * y;
  photoPoint = Point2DRandom(RandomVariable(xc), RandomVariable(yc));
  RandomVariable f;
  camera->GetFocalLength(f, 0);
  const MatrixDouble& m = *cameraStation->GetRotationMatrix();
  const double fv = f.GetValue();
  // Multiplies the row vector (x, y, -f) by the rotation matrix, which takes it from the camera's
  // axes to those of the station position. The view runs along negative z.
  direction = Point3DRandom(RandomVariable(xc * m.element(1, 1) + yc * m.element(2, 1) - fv * m.element(3, 1)),
                            RandomVariable(xc * m.element(1, 2) + yc * m.element(2, 2) - fv * m.element(3, 2)),
                            RandomVariable(xc * m.element(1, 3) + yc * m.element(2, 3) - fv * m.element(3, 3)));
  origin = cameraStation->GetPosition();
}

// Yields a position in space, not a direction: the station position plus the rotated (x, y, -f).
// Nothing is divided by 1000 or corrected for distortion here, so the point must be in the unit of
// the focal length. With an unrotated station at (5, 5, 10), a focal length of 0.05 and the point
// (0.01, 0), the result is (5.01, 5, 9.95).
Point3DDouble& Photograph::PhotoPointToRayPoint(Point3DDouble& out, const Point2DDouble& point) {
  MODEL_ASSERT(camera && cameraStation, "camera && cameraStation");
  RandomVariable f;
  camera->GetFocalLength(f, 0);
  const double p[3] = {point.x(), point.y(), -f.GetValue()};
  const MatrixDouble& m = *cameraStation->GetRotationMatrix();
  const Point3DRandom pos = cameraStation->GetPosition();
  for (int j = 1; j <= 3; ++j)
    out.element(j) = pos.element(j).GetValue() + p[0] * m.element(1, j) + p[1] * m.element(2, j) + p[2] * m.element(3, j);
  return out;
}

// --- check ---

int Photograph::CheckConsistency(Project*, VOrdCollect* msgs, int pass, int* deleteMe) {
  MODEL_ASSERT(msgs, "msgs");
  // Pass 0 reports, and the result drops to 0 there alone. The other passes repair: 1 the list
  // counts, 2 the marks' links to this photograph, 3 the camera's list and 4 the station's link. A
  // number below 1 is dealt with in each non-zero pass.
  int result = 1;
  *deleteMe = 0;
  if (pass == 0 || pass == 1) {
    struct Entry {
      ChangableCollection* list;
      int eId, rId;
    };
    Entry entries[3] = {{&markedPoints, 867, 868},
                        {UsesFiducials() ? fiducialMarks.get() : nullptr, 869, 871},
                        {&cylinderMarks, 1019, 1020}};
    for (const Entry& e : entries) {
      if (!e.list) continue;
      const int counted = CountItems(e.list);
      if (counted == e.list->count()) continue;
      if (pass == 0) {
        LogId(msgs, e.eId, number, counted, e.list->count());
        result = 0;
      } else {
        RebuildCollection(e.list);
        LogId(msgs, e.rId, number, e.list->count());
      }
    }
  }
  if ((pass == 0 || pass == 4) && cameraStation && cameraStation->GetPhotograph() != this) {
    if (pass == 0) {
      LogId(msgs, 870, number);
      result = 0;
    } else {
      cameraStation->SetPhotograph(this);
      LogId(msgs, 872, number);
    }
  }
  if ((pass == 0 || pass == 3) && camera &&
      (!camera->GetPhotographs() || !camera->GetPhotographs()->containsSame(this))) {
    if (pass == 0) {
      LogId(msgs, 877, number);
      result = 0;
    } else {
      camera->AddPhotograph(this);
      LogId(msgs, 878, number);
    }
  }
  if (pass == 2) {
    for (int i = 0; i < markedPoints.count(); ++i) {
      auto* mark = static_cast<PhotoPoint*>(markedPoints.idAt(i));
      if (mark->GetPhotograph() == this) continue;
      mark->SetPhotograph(this);
      LogId(msgs, 876, VString::fromId(873).gets());
    }
    if (UsesFiducials() && fiducialMarks) {
      for (int i = 0; i < fiducialMarks->count(); ++i) {
        auto* mark = static_cast<PhotoPoint*>(fiducialMarks->idAt(i));
        if (mark->GetPhotograph() == this) continue;
        mark->SetPhotograph(this);
        LogId(msgs, 876, VString::fromId(874).gets());
      }
    }
  }
  if (pass == 0 || pass == 2) {
    for (int i = 0; i < cylinderMarks.count(); ++i) {
      auto* mark = static_cast<CylinderMark*>(cylinderMarks.idAt(i));
      if (!mark || mark->GetPhotograph() == this) continue;
      if (pass == 0) {
        LogId(msgs, 1021);
        // Pass 0 ends at the first wrong cylinder mark, so the number is not tested in that case.
        return 0;
      }
      mark->SetPhotograph(this);
      LogId(msgs, 1022);
    }
  }
  if (number < 1) {
    if (pass == 0) {
      LogId(msgs, 1023);
      return 0;
    }
    // A photograph without a valid number is kept if it has marks. An empty one sets *deleteMe,
    // and PhotoCollection::CheckConsistency deletes it after its own loop.
    const bool inUse = GetNumberOfFiducialMarks() > 0 || markedPoints.count() > 0 || epipolarMarks.count() > 0 ||
                       surfaceMarks.count() > 0 || cylinderMarks.count() > 0;
    if (inUse) {
      LogId(msgs, 1024);
    } else {
      LogId(msgs, 1025);
      *deleteMe = 1;
    }
  }
  return result;
}

// --- archive ---

void Photograph::AssignOldFiducialMark(int upper, Fiducial* fiducial) {
  if (!fiducialMarks || fiducialMarks->count() == 0 || imageH <= 0) return;
  // Looks at the first two marks and links the first one in the requested half. Rows count
  // downwards, so with a height of 1000 and marks at rows 120 and 880, upper = 1 picks the first
  // mark and upper = 0 the second.
  for (int i = 0; i < 2 && i < fiducialMarks->count(); ++i) {
    auto* mark = static_cast<FiducialPoint*>(fiducialMarks->idAt(i));
    const double y = mark->GetPosition().y().GetValue();
    const bool inUpper = y < imageH / 2.0;
    if (inUpper == (upper != 0)) {
      mark->SetFiducial(fiducial);
      fiducial->AddMark(mark);
      return;
    }
  }
}

// The order has to match getFrom, which reads by position. Neither the image nor the fitted
// transform is stored; both are made again on demand.
void Photograph::putTo(VArchiver& a) const {
  a.putDouble(2.1);
  a.putObject(cameraStation, 0);
  a.putObject(&markedPoints, 0);
  a.putObject(&epipolarMarks, 0);
  a.putObject(&surfaceMarks, 0);
  a.putObject(&cylinderMarks, 0);
  a.putObject(fileName.get(), 0);
  a.putLong(quality);
  a.putLong(imageW);
  a.putLong(imageH);
  a.putObject(fiducialMarks.get(), 0);
  a.putObject(camera, 0);
  a.putLong(number);
  a.putLong(priority);
  a.putDouble(storedPoint.x());
  a.putDouble(storedPoint.y());
  a.putLong(flags);
  a.putLong(included);
}

void Photograph::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, PhotographCls, 1.0, 2.1);
  cameraStation = ModelArchive::Read<CameraStation>(a);
  if (cameraStation) cameraStation->SetPhotograph(this);
  if (ModelArchive::ReadInto(a, markedPoints)) ModelArchive::OwnedElementsAre<MarkedPoint>(a, &markedPoints);
  if (v >= 1.7) {
    if (ModelArchive::ReadInto(a, epipolarMarks)) ModelArchive::OwnedElementsAre<MarkedPoint>(a, &epipolarMarks);
    if (ModelArchive::ReadInto(a, surfaceMarks)) ModelArchive::OwnedElementsAre<MarkedPoint>(a, &surfaceMarks);
  }
  // Only cylinder marks can stand in this list: checked before any element is made.
  if (v >= 1.8 && a.getCollection(&cylinderMarks, CylinderMarkCls) != &cylinderMarks) {
    ModelArchive::Refuse(a);
  } else if (v >= 1.8) {
    ModelArchive::ClaimElements(a, &cylinderMarks);
  }
  fileName.reset(ModelArchive::ReadOwned<VString>(a));
  quality = static_cast<int>(ModelArchive::ReadLong(a));
  image.reset();
  if (v >= 1.4) {
    imageW = static_cast<int>(ModelArchive::ReadLong(a));
    imageH = static_cast<int>(ModelArchive::ReadLong(a));
  } else if (cameraStation && cameraStation->GetCamera()) {
    long w = 0, h = 0;
    // Records before 1.4 hold no image size, so it comes from the station's camera.
    // AssignOldFiducialMark needs the height further down.
    cameraStation->GetCamera()->GetOldImageSize(w, h);
    imageW = static_cast<int>(w);
    imageH = static_cast<int>(h);
  }
  if (v > 1.0) {
    // Plain photo points are converted below; later files hold fiducial marks only.
    if (ModelArchive::ReadInto(a, *fiducialMarks)) {
      if (v < 1.3)
        ModelArchive::OwnedElementsAre<PhotoPoint>(a, fiducialMarks.get());
      else
        ModelArchive::OwnedElementsAre<FiducialPoint>(a, fiducialMarks.get());
    }
  }
  // The value is read and dropped; leaving it unread would put the archive out of step for
  // whatever follows.
  if (v > 1.1 && v < 1.3) ModelArchive::ReadLong(a);
  transformValid = 0;
  if (v < 1.3) {
    for (int i = 0; i < markedPoints.count(); ++i) static_cast<MarkedPoint*>(markedPoints.idAt(i))->SetPhotograph(this);
    for (int i = 0; i < fiducialMarks->count(); ++i) {
      auto* old = static_cast<PhotoPoint*>(fiducialMarks->idAt(i));
      if (dynamic_cast<FiducialPoint*>(old)) continue;
      auto* mark = new FiducialPoint(*old);
      mark->SetPhotograph(this);
      fiducialMarks->replaceSame(old, mark);
      // The archiver has to forget the old point before it is deleted, or it would keep a pointer
      // to freed memory.
      a.forget(old);
      delete old;
    }
  }
  // The code below casts elements to FiducialPoint without a test, so a list holding something
  // else ends the read here.
  if (!ModelArchive::ElementsAre<FiducialPoint>(a, fiducialMarks.get())) return;
  if (v < 1.4 && fiducialMarks->count() > 0) {
    Camera* stationCamera = cameraStation ? cameraStation->GetCamera() : nullptr;
    // Without a station there is no camera whose fiducials the old marks could be linked to, so
    // they are discarded.
    if (!cameraStation) {
      for (int i = 0; i < fiducialMarks->count(); ++i) a.forget(fiducialMarks->idAt(i));
      fiducialMarks->deleteAll();
    } else if (stationCamera && stationCamera->HasFiducials() && stationCamera->GetFiducials()) {
      VOrdCollect* fids = stationCamera->GetFiducials();
      if (fids->count() > 0) AssignOldFiducialMark(1, static_cast<Fiducial*>(fids->idAt(0)));
      if (fids->count() > 1) AssignOldFiducialMark(0, static_cast<Fiducial*>(fids->idAt(1)));
    }
  }
  if (v > 1.4) {
    camera = ModelArchive::Read<Camera>(a);
    number = static_cast<int>(ModelArchive::ReadLong(a));
  } else if (cameraStation) {
    // Records up to 1.4 name no camera of their own. It is taken from the station, and SetCamera
    // also enters the photograph in the camera's list.
    SetCamera(cameraStation->GetCamera(), 0);
  }
  if (v >= 1.9) priority = static_cast<int>(ModelArchive::ReadLong(a));
  if (v >= 2.0) {
    storedPoint.x() = ModelArchive::ReadDouble(a);
    storedPoint.y() = ModelArchive::ReadDouble(a);
  }
  if (v >= 2.1) {
    flags = static_cast<int>(ModelArchive::ReadLong(a));
    included = static_cast<int>(ModelArchive::ReadLong(a));
  }
  if (camera && v < 1.6) camera->AddPhotograph(this);
}
