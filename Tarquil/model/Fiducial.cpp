/*
 * Keeps the link between a fiducial and its marks in step on both sides: the fiducial lists marks
 * it does not own, and each mark refers back to a fiducial. Constructors enter the object in a
 * shared list of live instances and the destructor takes it out, so that a pointer can be tested
 * before it is followed. Copying and loading change only this object's list, so the marks' back
 * references have to be set separately. Check compares both sides, reports or repairs differences,
 * and may end by deleting the object.
 */
#include "Tarquil/model/Fiducial.h"

#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"

VCLASS_DEFINE(Fiducial, VObject)

namespace {

// The list is created on first call, so a fiducial constructed during static initialisation still
// finds it.
LiveList<Fiducial>& Members() {
  static LiveList<Fiducial> members;
  return members;
}

void Log(VOrdCollect* log, const VString& text) {
  if (log) log->add(new VString(text));
}

}  // namespace

Fiducial::Fiducial() { Members().Add(this); }

// Until RelinkMarks runs, the listed marks refer to the source. Destroying such a copy leaves them
// attached there, since unlinking tests the back reference first.
Fiducial::Fiducial(const Fiducial& other)
    : VObject(other), number(other.number), position(other.position), name(other.name) {
  if (other.marks) marks = std::make_unique<VOrdCollect>(*other.marks);
  Members().Add(this);
}

Fiducial::~Fiducial() {
  UnlinkOwnMarks();
  // Marks that name this fiducial without being in its list (a damaged file) forget it too.
  const std::vector<FiducialPoint*> live = FiducialPoint::LiveMarks();
  for (FiducialPoint* mark : live)
    if (mark->GetFiducial() == this) mark->DetachFiducial();
  marks.reset();
  // The removal is itself the asserted expression, so the macro must evaluate it in every build,
  // or the list would keep a dangling pointer.
  MODEL_ASSERT(Members().Remove(this), "members.removeSame( this )");
}

void Fiducial::UnlinkOwnMarks() {
  if (!marks) return;
  // Detaching a mark can call back into RemoveMark and shift the list, so the loop walks a copy.
  VOrdCollect copy(*marks);
  for (int i = 0; i < copy.count(); ++i) {
    auto* mark = static_cast<FiducialPoint*>(copy.idAt(i));
    if (FiducialPoint::IsLive(mark) && mark->GetFiducial() == this) mark->DetachFiducial();
  }
  // This is the collection's own reset, not the unique_ptr's: the list object stays, and marks is
  // not null afterwards.
  marks->reset();
}

bool Fiducial::IsLive(const Fiducial* f) { return Members().Contains(f); }

std::unique_ptr<VOrdCollect> Fiducial::GetAllFiducials() { return Members().Copy(); }

const std::vector<Fiducial*>& Fiducial::LiveFiducials() { return Members().Items(); }

void Fiducial::SetPosition(const Point2DDouble& p) {
  position = p;
  if (!marks) return;
  for (int i = 0; i < marks->count(); ++i)
    static_cast<FiducialPoint*>(marks->idAt(i))->InvalidatePhotographTransform();
}

void Fiducial::TakeValuesOf(const Fiducial& other) {
  name = other.name;
  number = other.number;
  const Point2DDouble p = other.GetPosition();
  // An unchanged position is not stored again, so a new name or number alone leaves the
  // photographs' transforms valid.
  if (!(p == position)) SetPosition(p);
}

void Fiducial::AddMark(FiducialPoint* mark) {
  if (!marks) marks = std::make_unique<VOrdCollect>();
  if (!marks->containsSame(mark)) marks->add(mark);
}

int Fiducial::RemoveMark(FiducialPoint* mark) {
  if (!marks) return 0;
  // Every time it is listed: a damaged file may list a mark twice.
  int removed = 0;
  while (marks->removeSame(mark)) removed = 1;
  return removed;
}

void Fiducial::ClearMarks() { marks.reset(); }

void Fiducial::RelinkMarks() {
  if (!marks) return;
  for (int i = 0; i < marks->count(); ++i)
    static_cast<FiducialPoint*>(marks->idAt(i))->SetFiducial(this);
}

void Fiducial::RemoveFromAllCameras() {
  std::unique_ptr<VOrdCollect> cameras(Camera::GetAllCameras());
  for (int i = 0; i < cameras->count(); ++i)
    static_cast<Camera*>(cameras->idAt(i))->RemoveFiducial(this);
}

// Pass 0 only reports, pass 1 drops dead entries, and pass 2 repairs back references. The result
// is 0 only when pass 0 finds an error. After *deleted is set to 1 the caller must not touch the
// object.
int Fiducial::Check(VObject*, VOrdCollect* log, int pass, int* deleted) {
  if (deleted) *deleted = 0;
  if (!marks) return 1;
  int result = 1;
  VString text;
  if (pass == 0 || pass == 1) {
    // Entries that are no live mark count as missing.
    int found = 0;
    for (int i = 0; i < marks->count(); ++i)
      if (FiducialPoint::IsLive(static_cast<FiducialPoint*>(marks->idAt(i)))) ++found;
    if (found != marks->count()) {
      if (pass == 0) {
        Log(log, text.prints("e Fiducial <%s> points to %d marks but reports %d", name.gets(), found,
                             marks->count()));
        result = 0;
      } else {
        // Going backwards keeps the indexes of unvisited entries valid after a removal.
        for (int i = marks->count() - 1; i >= 0; --i)
          if (!FiducialPoint::IsLive(static_cast<FiducialPoint*>(marks->idAt(i)))) marks->removeAt(i);
        Log(log, text.prints("r Fiducial <%s> reset to %d marks.", name.gets(), marks->count()));
      }
    }
  }
  if (pass != 0 && pass != 2) return result;
  bool deleteMe = false;
  VOrdCollect copy(*marks);
  for (int i = 0; i < copy.count(); ++i) {
    auto* mark = static_cast<FiducialPoint*>(copy.idAt(i));
    if (!FiducialPoint::IsLive(mark)) continue;
    Fiducial* f = mark->GetFiducial();
    if (f == this) continue;
    // If the other fiducial is live and lists the mark too, this list is taken to be wrong;
    // otherwise the mark's back reference is.
    if (f && IsLive(f) && f->marks && f->marks->containsSame(mark)) {
      if (pass == 0) {
        Log(log, text.prints("e Fiducial %s incorrectly points to a FiducialMark.", name.gets()));
        result = 0;
        continue;
      }
      // Only a fiducial that no mark measures is deleted; otherwise it just
      // lets go of the other fiducial's mark.
      bool inUse = false;
      for (FiducialPoint* m : FiducialPoint::LiveMarks())
        if (m->GetFiducial() == this) inUse = true;
      if (!inUse) {
        Log(log, text.prints("r Fiducial %s will be deleted.", name.gets()));
        deleteMe = true;
        break;
      }
      RemoveMark(mark);
      Log(log, text.prints("r Fiducial <%s> no longer lists a mark of another Fiducial.", name.gets()));
    } else if (pass == 0) {
      Log(log, text.prints("e Fiducial <%s> points to a mark with incorrect back pointer.", name.gets()));
      result = 0;
    } else {
      // The mark is taken off its photograph while its fiducial changes, and put back afterwards.
      Photograph* photo = mark->GetPhotograph();
      mark->SetPhotograph(nullptr);
      if (f && IsLive(f)) f->RemoveMark(mark);
      mark->SetFiducial(this);
      mark->SetPhotograph(photo);
      Log(log, text.prints("r Fiducial Mark's back pointer to Fiducial <%s> has been repaired.",
                           name.gets()));
    }
  }
  // Deletion waits until the loop is over, and the cameras let go first so that none lists a
  // deleted fiducial.
  if (deleteMe) {
    RemoveFromAllCameras();
    if (deleted) *deleted = 1;
    delete this;
    return 1;
  }
  return result;
}

void Fiducial::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  a.putObject(&name, 0);
  a.putObject(&position, 0);
  a.putObject(marks.get(), 0);
}

// The reading order must match putTo: version, name, position, marks. The number is not archived.
void Fiducial::getFrom(VArchiver& a) {
  ReadArchiveVersion(a, FiducialCls, 1.0, 1.0);
  ModelArchive::ReadInto(a, name);
  if (ModelArchive::ReadInto(a, position) && !(position.rows() == 1 && position.cols() == 2))
    ModelArchive::Refuse(a);
  // Marks of the present list are detached before it is replaced, or they would refer to a
  // fiducial that no longer lists them.
  UnlinkOwnMarks();
  marks.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
  if (!ModelArchive::ElementsAre<FiducialPoint>(a, marks.get())) marks.reset();
}
