// The project's part of the consistency check. Class-wide lists of live objects are
// narrowed to the objects of this project, so that clones, solved copies and saved
// copies inside undo records are neither checked nor moved here.

#include <memory>
#include <vector>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/BasicAffine.h"

namespace {

// The message is allocated here and handed to the list. The two numbers fill the places in the
// text and may be left out.
void Append(VOrdCollect* msgs, int id, int a = 0, int b = 0) { msgs->add(new VString(FormatTextId(id, a, b).c_str())); }

}  // namespace

// Without repair, a single pass numbered 0 reports and changes nothing in the project's
// collections. With repair, passes 1 to 4 all run, even after a failure, and the result is 0 if
// one of them found something it reports as an error. Messages of all passes gather in the same
// list.
int Project::CheckConsistency(VOrdCollect* msgs, int repair) {
  MODEL_ASSERT(msgs, "msgs");
  if (!repair) return CheckPass(msgs, 0);
  int result = 1;
  for (int pass = 1; pass <= 4; ++pass) {
    // Pending changes are committed before each pass, so that a pass starts from the state its
    // predecessor left.
    if (changeAgent) changeAgent->CommitChanges();
    if (!CheckPass(msgs, pass)) result = 0;
  }
  return result;
}

// Runs every check of one pass. Each call stands in its own condition so that a failure lowers the
// result without keeping the later checks from running.
int Project::CheckPass(VOrdCollect* msgs, int pass) {
  int result = 1;
  if (!CheckMarks(msgs, pass)) result = 0;
  if (!features.CheckConsistency(this, msgs, pass)) result = 0;
  if (!photographs.CheckConsistency(this, msgs, pass)) result = 0;
  if (!cameraLayout) {
    // The missing layout is not created here, so a repair adds this message in each of its four
    // passes.
    Append(msgs, 912);
    result = 0;
  } else if (!cameraLayout->Check(this, msgs, pass)) {
    result = 0;
  }
  if (!CheckObjectPoints(msgs, pass)) result = 0;
  if (!CheckProjectCameras(msgs, pass)) result = 0;
  if (!CheckFiducials(msgs, pass)) result = 0;
  if (BasicAffine* t = GetActiveTransform())
    if (!t->CheckConsistency(this, msgs, pass)) result = 0;
  return result;
}

// Marks are examined only in the reporting pass and in pass 3; the other passes count as
// successful.
int Project::CheckMarks(VOrdCollect* msgs, int pass) {
  if (pass != 0 && pass != 3) return 1;
  // A mark belongs to this project if it lies on one of its photographs or refers to a live point
  // owned by one of its three point collections. The second way catches marks that have lost their
  // photograph.
  auto ours = [this](PhotoPoint* mark) {
    if (mark->GetPhotograph() && photographs.GetPhotographs()->containsSame(mark->GetPhotograph())) return true;
    auto* marked = dynamic_cast<MarkedPoint*>(mark);
    ObjectPoint* point = marked ? marked->GetObjectPoint() : nullptr;
    // The point must be known to be live before its owner is read, since a mark may still refer to
    // a deleted one.
    return point && ObjectPoint::IsLive(point) &&
           (point->GetOwner() == &objectPoints || point->GetOwner() == &epipolarPoints ||
            point->GetOwner() == &surfacePoints);
  };
  int result = 1;
  {
    std::unique_ptr<VOrdCollect> marks(MarkedPoint::GetMembers());
    // Deletion waits until the loop is over. Liveness is tested again just before each delete,
    // because deleting one mark may already have taken another with it.
    std::vector<MarkedPoint*> doomed;
    for (int i = 0; i < marks->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
      // A repair may have deleted a later mark of the list.
      if (!MarkedPoint::IsLive(mark) || !ours(mark)) continue;
      int deleteMe = 0;
      if (!mark->CheckConsistency(nullptr, msgs, pass, &deleteMe)) result = 0;
      if (deleteMe) doomed.push_back(mark);
    }
    // The check pass only reports.
    if (pass != 0)
      for (MarkedPoint* m : doomed)
        if (MarkedPoint::IsLive(m)) delete m;
  }
  {
    // Same procedure for the fiducial marks, which have a class-wide list of their own.
    std::unique_ptr<VOrdCollect> marks(FiducialPoint::GetMembers());
    std::vector<FiducialPoint*> doomed;
    for (int i = 0; i < marks->count(); ++i) {
      auto* mark = static_cast<FiducialPoint*>(marks->idAt(i));
      if (!FiducialPoint::IsLive(mark) || !ours(mark)) continue;
      int deleteMe = 0;
      if (!mark->CheckConsistency(nullptr, msgs, pass, &deleteMe)) result = 0;
      if (deleteMe) doomed.push_back(mark);
    }
    if (pass != 0)
      for (FiducialPoint* m : doomed)
        if (FiducialPoint::IsLive(m)) delete m;
  }
  {
    // Cylinder marks do not go through the test above: they are ours by photograph or by a
    // cylinder among the project's features.
    std::unique_ptr<VOrdCollect> live = CylinderMark::GetMembers();
    std::vector<CylinderMark*> marks;
    for (int i = 0; i < live->count(); ++i) marks.push_back(static_cast<CylinderMark*>(live->idAt(i)));
    std::vector<CylinderMark*> doomed;
    for (CylinderMark* mark : marks) {
      if (!CylinderMark::IsLive(mark)) continue;
      const bool onOurs = mark->GetPhotograph() && photographs.GetPhotographs()->containsSame(mark->GetPhotograph());
      const bool ofOurs = mark->GetCylinder() && features.containsSame(mark->GetCylinder());
      if (!onOurs && !ofOurs) continue;
      int deleteMe = 0;
      if (!mark->CheckConsistency(this, msgs, pass, &deleteMe)) result = 0;
      if (deleteMe) doomed.push_back(mark);
    }
    if (pass != 0)
      for (CylinderMark* m : doomed)
        if (CylinderMark::IsLive(m)) delete m;
  }
  return result;
}

// Checks the collection's count in passes 0 and 1, the points themselves in every pass, and in
// pass 3 brings the collection into line with the points that name it as their owner.
int Project::CheckObjectPoints(VOrdCollect* msgs, int pass) {
  int result = 1;
  if (pass == 0 || pass == 1) {
    // Walking the items gives a count that does not depend on the stored one. If they differ, pass
    // 0 reports an error, while pass 1 rebuilds the collection and notes it without lowering the
    // result.
    const int walked = CountItems(&objectPoints);
    if (walked != objectPoints.count()) {
      if (pass == 0) {
        Append(msgs, 913, walked, objectPoints.count());
        result = 0;
      } else {
        RebuildCollection(&objectPoints);
        Append(msgs, 914, objectPoints.count());
      }
    }
  }
  // Plain object points of this project only: epipolar and surface points have their
  // own collections.
  std::vector<ObjectPoint*> own;
  {
    // Starts from the class-wide list and not from the collection, so that a point which names
    // this owner but is missing from the collection is checked too.
    std::unique_ptr<VOrdCollect> members = ObjectPoint::GetMembers();
    for (int i = 0; i < members->count(); ++i) {
      auto* p = static_cast<ObjectPoint*>(members->idAt(i));
      if (p->getClass() == ObjectPointCls && p->GetOwner() == &objectPoints) own.push_back(p);
    }
  }
  std::vector<ObjectPoint*> doomed;
  for (ObjectPoint* p : own) {
    int deleteMe = 0;
    if (!p->CheckConsistency(this, msgs, pass, &deleteMe)) result = 0;
    // Points are gathered first and removed after the loop, so own holds no deleted entry while it
    // is being walked.
    if (deleteMe && pass != 0) doomed.push_back(p);
  }
  for (ObjectPoint* p : doomed)
    if (!objectPoints.Remove(p)) delete p;
  // The removals are committed before pass 3 compares the numbers below.
  if (changeAgent && !doomed.empty()) changeAgent->CommitChanges();
  if (pass == 3) {
    // Listed afresh because own may contain points that were just removed.
    std::vector<ObjectPoint*> live;
    std::unique_ptr<VOrdCollect> members = ObjectPoint::GetMembers();
    for (int i = 0; i < members->count(); ++i) {
      auto* p = static_cast<ObjectPoint*>(members->idAt(i));
      if (p->getClass() == ObjectPointCls && p->GetOwner() == &objectPoints) live.push_back(p);
    }
    // For example, if ten live points name this owner and the collection holds nine, its contents
    // are replaced by the ten.
    if (static_cast<int>(live.size()) != objectPoints.count()) {
      VOrdCollect all;
      for (ObjectPoint* p : live) all.add(p);
      objectPoints.ReplaceContents(all);
      // The owner is set again after the replacement, because membership in this check is decided
      // by it.
      for (ObjectPoint* p : live) p->SetOwner(&objectPoints);
      Append(msgs, 915, objectPoints.count());
    }
  }
  return result;
}

// Collects the cameras reachable from the project's list, the layout, its stations and the
// photographs. The caller owns the returned list but not the cameras in it.
VOrdCollect* Project::GetOwnCameras() {
  std::unique_ptr<VOrdCollect> live(Camera::GetAllCameras());
  auto* own = new VOrdCollect;
  auto take = [&](Camera* c) {
    // Drops null pointers, cameras no longer in the class-wide list, and repeats, so a camera
    // shared by several photographs is checked once.
    if (c && live->containsSame(c) && !own->containsSame(c)) own->add(c);
  };
  if (projCameras)
    for (int i = 0; i < projCameras->count(); ++i) take(dynamic_cast<Camera*>(projCameras->idAt(i)));
  if (cameraLayout) {
    take(cameraLayout->GetCamera());
    if (ChangableCollection* stations = cameraLayout->GetStations())
      for (int i = 0; i < stations->count(); ++i)
        if (auto* s = dynamic_cast<CameraStation*>(stations->idAt(i))) take(s->GetCamera());
  }
  ChangableCollection* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i)
    if (auto* photo = dynamic_cast<Photograph*>(photos->idAt(i))) take(photo->GetCamera());
  return own;
}

int Project::CheckProjectCameras(VOrdCollect* msgs, int pass) {
  int result = 1;
  if (pass == 0 || pass == 1) {
    if (projCameras) {
      const int walked = CountItems(projCameras.get());
      if (walked != projCameras->count()) {
        if (pass == 0) {
          Append(msgs, 917, walked, projCameras->count());
          result = 0;
        } else {
          RebuildCollection(projCameras.get());
          Append(msgs, 918, projCameras->count());
        }
      }
    } else {
      // The message appears only in the reporting pass, but pass 1 also returns 0. A repair
      // therefore reports failure even though pass 3 creates the list.
      if (pass == 0) Append(msgs, 916);
      result = 0;
    }
  }
  std::unique_ptr<VOrdCollect> own(GetOwnCameras());
  for (int i = 0; i < own->count(); ++i)
    if (!static_cast<Camera*>(own->idAt(i))->Check(this, msgs, pass)) result = 0;
  // Cameras used by a station or photograph but absent from the project's list are added here,
  // since own covers all these sources.
  if (pass == 3) {
    if (!projCameras) projCameras = std::make_unique<VOrdCollect>();
    if (own->count() != projCameras->count()) {
      // This is the collection's own reset, reached through the arrow; a dot would call the one of
      // unique_ptr and destroy the list that is refilled next.
      projCameras->reset();
      for (int i = 0; i < own->count(); ++i) projCameras->add(own->idAt(i));
      Append(msgs, 919, projCameras->count());
    }
  }
  return result;
}

// The fiducials are gathered from all cameras before the first is checked, because a check may
// delete its fiducial and so alter the list it came from.
int Project::CheckFiducials(VOrdCollect* msgs, int pass) {
  std::unique_ptr<VOrdCollect> live(Fiducial::GetAllFiducials());
  std::unique_ptr<VOrdCollect> cameras(GetOwnCameras());
  std::vector<Fiducial*> own;
  for (int i = 0; i < cameras->count(); ++i) {
    VOrdCollect* list = static_cast<Camera*>(cameras->idAt(i))->GetFiducials();
    for (int j = 0; list && j < list->count(); ++j) {
      auto* f = dynamic_cast<Fiducial*>(list->idAt(j));
      // Cameras may share a fiducial, and checking it twice could touch one that the first check
      // had deleted.
      if (f && live->containsSame(f) && std::find(own.begin(), own.end(), f) == own.end()) own.push_back(f);
    }
  }
  int result = 1;
  for (Fiducial* f : own) {
    int deleted = 0;
    if (!f->Check(this, msgs, pass, &deleted)) result = 0;
    // A fiducial that deleted itself is gone.
    if (deleted) continue;
  }
  return result;
}
