/*
 * Keeps a fiducial mark, its fiducial's list of marks and its photograph in step over the mark's
 * life. Each constructor enters the mark in one shared live list and the destructor takes it out,
 * so a stale pointer can be told from a live one before it is followed. A new fiducial or position
 * makes the photograph's transform stale, and CheckConsistency reports or mends links that
 * disagree.
 */
#include "Tarquil/model/FiducialPoint.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/Photograph.h"

VCLASS_DEFINE(FiducialPoint, PhotoPoint)

namespace {

// Built at the first call, so a mark constructed during static initialisation finds the list
// ready.
LiveList<FiducialPoint>& Members() {
  static LiveList<FiducialPoint> members;
  return members;
}

void Log(VOrdCollect* log, int id) {
  if (log) log->add(new VString(VString::fromId(id)));
}

}  // namespace

FiducialPoint::FiducialPoint() { Members().Add(this); }

FiducialPoint::FiducialPoint(const Point2DRandom& p, Fiducial* f, ChangeAgent* agent)
    : PhotoPoint(p, agent), fiducial(f) {
  if (fiducial) fiducial->AddMark(this);
  Members().Add(this);
}

FiducialPoint::FiducialPoint(const PhotoPoint& point) : PhotoPoint(point) { Members().Add(this); }

FiducialPoint::~FiducialPoint() {
  // The fiducial may have been destroyed first, so its live list is asked before the pointer is
  // followed.
  if (fiducial && Fiducial::IsLive(fiducial)) fiducial->RemoveMark(this);
  // A fiducial that lists this mark without being its fiducial (a damaged file) keeps
  // no pointer to it either.
  for (Fiducial* f : Fiducial::LiveFiducials())
    if (f != fiducial) f->RemoveMark(this);
  MODEL_ASSERT(Members().Remove(this), "members.removeSame( this )");
}

bool FiducialPoint::IsLive(const FiducialPoint* mark) { return Members().Contains(mark); }
const std::vector<FiducialPoint*>& FiducialPoint::LiveMarks() { return Members().Items(); }
std::unique_ptr<VOrdCollect> FiducialPoint::GetMembers() { return Members().Copy(); }

void FiducialPoint::SetFiducial(Fiducial* f) {
  fiducial = f;
  InvalidatePhotographTransform();
}

void FiducialPoint::DetachFiducial() {
  fiducial = nullptr;
  if (photograph && Photograph::IsLive(photograph)) photograph->InvalidateFiducialTransform(0);
}

void FiducialPoint::InvalidatePhotographTransform() {
  if (photograph) photograph->InvalidateFiducialTransform(1);
}

void FiducialPoint::SetPosition(const Point2DRandom& p) {
  PhotoPoint::SetPosition(p);
  if (photograph) photograph->InvalidateFiducialTransform(1);
}

// Returns 0 only for a fault found with repair off; a repaired mark gives 1, even with deleteMe
// set. A mark with neither fiducial nor photograph logs 811 and 815 without repair, but just 812
// with it.
int FiducialPoint::CheckConsistency(Project*, VOrdCollect* messages, int repair, int* deleteMe) {
  *deleteMe = 0;
  int result = 1;
  // A stale pointer counts as no fiducial.
  Fiducial* f = fiducial && Fiducial::IsLive(fiducial) ? fiducial : nullptr;
  if (!f) {
    if (!repair) {
      Log(messages, 811);
      result = 0;
    } else {
      // The caller deletes the mark; its photograph must not delete it too.
      if (photograph) photograph->ReleasePhotoPoint(this);
      *deleteMe = 1;
      Log(messages, 812);
    }
  } else if (!f->GetMarks() || !f->GetMarks()->containsSame(this)) {
    if (!repair) {
      Log(messages, 813);
      result = 0;
    } else {
      // The mark's own pointer decides; the fiducial's list is brought into line with it.
      f->AddMark(this);
      Log(messages, 814);
    }
  }
  // A mark about to be deleted must not reach the photograph step, which could list it there
  // again.
  if (*deleteMe) return result;
  if (!photograph) {
    if (!repair) {
      Log(messages, 815);
      result = 0;
    } else {
      if (f) f->RemoveMark(this);
      *deleteMe = 1;
      Log(messages, 816);
    }
  } else if (!photograph->GetFiducialMarks() || !photograph->GetFiducialMarks()->containsSame(this)) {
    if (!repair) {
      Log(messages, 818);
      result = 0;
    } else {
      photograph->AddFiducialPoint(this, 1);
      Log(messages, 817);
    }
  }
  return result;
}

void FiducialPoint::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  PhotoPoint::putTo(a);
  a.putObject(fiducial, 0);
}

void FiducialPoint::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, FiducialPointCls, 1.0, 1.1);
  PhotoPoint::getFrom(a);
  // Version 1.0 data ends before the fiducial; the member then keeps its value, null in a new
  // mark.
  if (v >= 1.1) fiducial = ModelArchive::Read<Fiducial>(a);
}
