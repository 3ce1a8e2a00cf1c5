/*
 * Owns the model: the camera layout, photographs, cameras, features, three lists of points,
 * materials, names and transforms, and hands one change agent to those that record edits. These
 * objects name one another by plain pointers, so much of the code settles who frees what and in
 * which order. Reading follows the order of putTo, with branches for older versions, and then
 * repairs what those lack: names, ids, owners and the project size. A read that fails leaves a
 * flag set, and the destructor then searches for objects that no list of the project holds.
 */
#include "Tarquil/model/Project.h"
#include "Tarquil/model/ThreeDShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(Project, VObject)

namespace {

// The version putTo writes and the highest one getFrom accepts. A new field needs a higher number
// here and a test for it in getFrom.
constexpr double kVersion = 2.4;

// Empties the list before it deletes, working from a copy, so that a destructor which looks into
// the list finds neither itself nor a freed neighbour there.
void DeleteContents(VOrdCollect& list) {
  VOrdCollect copy(list);
  // The qualified call skips any override in a derived collection, so this counts as plain
  // emptying and not as an edit.
  list.VOrdCollect::reset();
  for (int i = 0; i < copy.count(); ++i) delete copy.idAt(i);
}

}  // namespace

Project::Project() : description(std::make_unique<VString>()) {
  SetCameraLayout(new CameraLayout);
  // One name and one material exist from the start, the same rule that GetObjectNames and
  // GetMaterials restore later.
  objectNames.add(new ObjectName);
  materials.add(new Material);
  // GetTightnessPercent divides by this size, so it must not start at 0.
  projectSize = 1.0;
}

Project::~Project() {
  // Tearing down is not an edit: nothing may reach the undo list of an agent that outlives us.
  if (changeAgent) SetChangeAgent(nullptr);
  std::vector<CameraStation*> orphans;
  std::vector<ObjectPoint*> orphanPoints;
  std::vector<Camera*> orphanCameras;
  std::vector<Photograph*> orphanPhotos;
  // The searches walk the layout, the photographs and the features, so they have to run before any
  // of these is freed.
  if (readIncomplete) {
    orphanPhotos = OrphanPhotographs();
    orphans = OrphanStations();
    orphanPoints = OrphanPoints();
    orphanCameras = OrphanCameras();
  }
  // Plain-string names are reached through the features and points that hold them, so they go
  // while those still exist.
  DropLegacyNames(nullptr);
  description.reset();
  cameraLayout.reset();
  affine3PointTransform.reset();
  affineAxesTransform.reset();
  // Features go before the points they are built on.
  DeleteContents(features);
  // Asked again just before the delete, since freeing the features may have taken a point along.
  for (ObjectPoint* p : orphanPoints)
    if (ObjectPoint::IsLive(p)) delete p;
  {
    VOrdCollect photos(*photographs.GetPhotographs());
    photographs.GetPhotographs()->VOrdCollect::reset();
    for (int i = 0; i < photos.count(); ++i) delete photos.idAt(i);
  }
  for (Photograph* p : orphanPhotos)
    if (Photograph::IsLive(p)) delete p;
  for (CameraStation* s : orphans)
    if (CameraStation::IsLive(s)) delete s;
  DeleteContents(objectPoints);
  DeleteContents(epipolarPoints);
  DeleteContents(surfacePoints);
  DeleteContents(materials);
  DeleteContents(objectNames);
  if (projCameras) DeleteContents(*projCameras);
  projCameras.reset();
  if (!orphanCameras.empty()) {
    // For cameras, liveness is looked up by address in the list of existing ones, so a camera that
    // was freed with the layout or the project list is not touched again.
    std::unique_ptr<VOrdCollect> live(Camera::GetAllCameras());
    for (Camera* c : orphanCameras)
      if (live->containsSame(c)) delete c;
  }
  // Comes last, when the point lists are empty and the features are gone.
  ObjectPoint::DeleteRetired();
}

std::vector<Photograph*> Project::OrphanPhotographs() {
  // A camera lists its photographs before the photograph collection is read.
  std::vector<Camera*> cameras;
  // Cameras are gathered from the layout, its stations and the project's own list. One may turn up
  // several times; the search in the result keeps its photographs from being taken twice.
  if (cameraLayout) {
    cameras.push_back(cameraLayout->GetCamera());
    if (ChangableCollection* stations = cameraLayout->GetStations())
      for (int i = 0; i < stations->count(); ++i)
        if (auto* s = dynamic_cast<CameraStation*>(stations->idAt(i)); s && CameraStation::IsLive(s))
          cameras.push_back(s->GetCamera());
  }
  // A camera that a failed read already freed may still be named here: only live ones
  // are looked into, told by their address before any cast.
  std::unique_ptr<VOrdCollect> live(Camera::GetAllCameras());
  if (projCameras)
    for (int i = 0; i < projCameras->count(); ++i)
      if (VObject* o = projCameras->idAt(i); o && live->containsSame(o)) cameras.push_back(static_cast<Camera*>(o));
  std::vector<Photograph*> out;
  for (Camera* c : cameras) {
    if (!c || !live->containsSame(c)) continue;
    VOrdCollect* list = c->GetPhotographs();
    for (int i = 0; list && i < list->count(); ++i) {
      auto* p = dynamic_cast<Photograph*>(list->idAt(i));
      // Two cameras may list the same photograph, and the destructor deletes each entry, so a
      // second entry would mean a second delete.
      if (p && Photograph::IsLive(p) && !photographs.GetPhotographs()->containsSame(p) &&
          std::find(out.begin(), out.end(), p) == out.end())
        out.push_back(p);
    }
  }
  return out;
}

// The starting point for finding stray stations and cameras: the photographs of the collection
// and, after an unfinished read, those that just a camera lists. The two groups do not overlap,
// because OrphanPhotographs leaves out what the collection holds.
std::vector<Photograph*> Project::ReachedPhotographs() {
  std::vector<Photograph*> out;
  VOrdCollect* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i)
    if (auto* p = dynamic_cast<Photograph*>(photos->idAt(i))) out.push_back(p);
  if (readIncomplete)
    for (Photograph* p : OrphanPhotographs()) out.push_back(p);
  return out;
}

// A station counts as stray when a photograph names it but the layout does not hold it. Without a
// layout, each live station that a photograph names counts.
std::vector<CameraStation*> Project::OrphanStations() {
  std::vector<CameraStation*> out;
  const ChangableCollection* held = cameraLayout ? cameraLayout->GetStations() : nullptr;
  for (Photograph* photo : ReachedPhotographs()) {
    CameraStation* s = photo ? photo->GetCameraStation() : nullptr;
    if (!s || !CameraStation::IsLive(s) || (held && held->containsSame(s))) continue;
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

// Unlike the other searches, this one can return cameras that are already freed: it compares
// addresses only, and the destructor checks them against the live cameras before it deletes.
std::vector<Camera*> Project::OrphanCameras() {
  std::vector<Camera*> out;
  auto take = [&](Camera* c) {
    if (c && !(projCameras && projCameras->containsSame(c)) && std::find(out.begin(), out.end(), c) == out.end())
      out.push_back(c);
  };
  auto stationCamera = [&](VObject* o) {
    // The station is looked into for its camera, so it has to be live, while the camera's address
    // is just passed on.
    if (auto* s = dynamic_cast<CameraStation*>(o); s && CameraStation::IsLive(s)) take(s->GetCamera());
  };
  if (cameraLayout) {
    take(cameraLayout->GetCamera());
    if (ChangableCollection* stations = cameraLayout->GetStations())
      for (int i = 0; i < stations->count(); ++i) stationCamera(stations->idAt(i));
  }
  for (Photograph* photo : ReachedPhotographs()) {
    take(photo->GetCamera());
    stationCamera(photo->GetCameraStation());
  }
  return out;
}

// Collects points that a feature uses although none of the three point lists holds them, each one
// once.
std::vector<ObjectPoint*> Project::OrphanPoints() {
  std::vector<ObjectPoint*> out;
  auto held = [&](ObjectPoint* p) {
    for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints})
      if (c->containsSame(p)) return true;
    return false;
  };
  for (int i = 0; i < features.count(); ++i) {
    auto* f = dynamic_cast<Feature*>(features.idAt(i));
    VOrdCollect* points = f ? f->GetPoints() : nullptr;
    for (int k = 0; points && k < points->count(); ++k) {
      auto* p = dynamic_cast<ObjectPoint*>(points->idAt(k));
      if (p && !held(p) && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
  }
  return out;
}

namespace {

// Every live feature and point, also those no list of the project reaches (a mark's point
// in a damaged file): during a read, plain-string names belong to nothing but the read.
template <class F>
void ForEachLiveNamed(F f) {
  // Both lists are made for this call and freed with it; their elements stay. The callback
  // receives Feature and ObjectPoint pointers, so it has to accept both types.
  std::unique_ptr<VOrdCollect> features(Feature::GetMembers());
  for (int i = 0; i < features->count(); ++i) f(static_cast<Feature*>(features->idAt(i)));
  std::unique_ptr<VOrdCollect> points(ObjectPoint::GetMembers());
  for (int i = 0; i < points->count(); ++i) f(static_cast<ObjectPoint*>(points->idAt(i)));
}

}  // namespace

// Turns plain-string names into ObjectName objects in passes: refuse strings that cannot be
// claimed, make one name for each string, move the users over, then swap the list entries. The
// strings are freed in the last pass because their addresses are the lookup keys until then.
void Project::ConvertLegacyNames(VArchiver& a, VString* legacyCurrent) {
  // Only a string this read made and nobody owns is converted and freed; one claimed
  // already (listed twice) or read into another object (the description) is refused.
  for (int index = 0; index < objectNames.count(); ++index) {
    auto* old = dynamic_cast<VString*>(objectNames.idAt(index));
    if (!old || (a.isLoose(old) && a.claim(old))) continue;
    // The next element moves into this place, so the index steps back to visit it.
    objectNames.removeAt(index--);
    ModelArchive::Refuse(a);
  }
  std::unordered_map<const VString*, ObjectName*> names;
  for (int index = 0; index < objectNames.count(); ++index)
    if (auto* old = dynamic_cast<VString*>(objectNames.idAt(index))) names[old] = new ObjectName(old->c_str());
  if (names.empty()) return;
  // One pass over the features and points for all the names.
  ForEachLiveNamed([&](auto* named) {
    // Names are matched by address, not by text: two equal strings in the list become two separate
    // names.
    auto it = names.find(named->GetLegacyName());
    if (it == names.end()) return;
    // The feature or point must let go of the string, which is freed further down.
    named->ClearLegacyName();
    named->SetObjectName(it->second);
  });
  for (int index = 0; index < objectNames.count(); ++index) {
    auto* old = dynamic_cast<VString*>(objectNames.idAt(index));
    if (!old) continue;
    // The lookup cannot fail: each string still in the list got its entry in the second pass.
    ObjectName* name = names.at(old);
    if (legacyCurrent == old) currentObjectName = name;
    objectNames.replaceAt(index, name);
    // The archiver has to forget the string before it is freed, or a later reference back to it
    // would hand out a freed object.
    a.forget(old);
    delete old;
  }
}

// Removes plain-string names that did not become ObjectName objects and answers 1 if there were
// any, which getFrom counts as a damaged file. During a read it visits the live features and
// points at large; the destructor passes no archiver, and then just those in this project's lists
// are visited.
int Project::DropLegacyNames(VArchiver* a, VString* current) {
  std::vector<VString*> left;
  auto take = [&](VString* s) {
    // Strings still in objectNames are left out, since they are freed with that list. Several
    // users may share one string, so it is noted once.
    if (s && !objectNames.containsSame(s) && std::find(left.begin(), left.end(), s) == left.end()) left.push_back(s);
  };
  take(current);
  auto drop = [&](auto* named) {
    // The string is noted before the link is cleared, as this pointer may be the last one to it.
    take(named->GetLegacyName());
    named->ClearLegacyName();
  };
  if (a) {
    ForEachLiveNamed(drop);
  } else {
    for (int i = 0; i < features.count(); ++i)
      if (auto* f = dynamic_cast<Feature*>(features.idAt(i))) drop(f);
    ForEachPoint(drop);
  }
  // During a read only what the read made and nobody owns is freed (never the
  // description, a string another object owns or one a failed list freed already); no
  // feature or point keeps it, however many named it.
  for (VString* s : left) {
    if (a) {
      if (a->isLoose(s) && a->claim(s)) delete s;
    } else if (s != description.get()) {
      delete s;
    }
  }
  return left.empty() ? 0 : 1;
}

// Deals with control points that a point names but nobody owns after the read. First the points
// let go of them, then the strays are emptied and freed, and the file is refused if there were
// any.
void Project::DropStrayControlPoints(VArchiver& a) {
  std::vector<GeomPoint*> strays;
  std::unique_ptr<VOrdCollect> points(ObjectPoint::GetMembers());
  for (int i = 0; i < points->count(); ++i) {
    auto* p = static_cast<ObjectPoint*>(points->idAt(i));
    GeomPoint* g = p->StoredControlPoint();
    if (!g || !a.isLoose(g)) continue;
    p->ForgetControlPoint();
    // Several points may name the same stray, so it is noted once and freed once.
    if (std::find(strays.begin(), strays.end(), g) == strays.end()) strays.push_back(g);
  }
  for (GeomPoint* g : strays) {
    if (VOrdCollect* own = g->GetPoints()) {
      // Runs from the end so that a removal does not shift the entries still to come. The elements
      // leave the list before they are discarded, so g holds none of them when it is freed.
      for (int i = own->count() - 1; i >= 0; --i) {
        VObject* o = own->idAt(i);
        own->removeAt(i);
        ModelArchive::Discard(a, o);
      }
    }
    // No point names it any more, however many did.
    if (a.claim(g)) delete g;
  }
  if (!strays.empty()) ModelArchive::Refuse(a);
}

// A name in use that the list does not hold is added to it, so that it is freed with the project.
// One that another object has claimed cannot get a second owner, and the file is refused.
void Project::AdoptStrayNames(VArchiver& a) {
  auto adopt = [&](ObjectName* name) {
    if (!name || objectNames.containsSame(name)) return;
    if (a.claim(name)) {
      objectNames.add(name);
    } else {
      ModelArchive::Refuse(a);
    }
  };
  adopt(currentObjectName);
  for (int i = 0; i < features.count(); ++i)
    if (auto* f = dynamic_cast<Feature*>(features.idAt(i))) adopt(f->GetObjectName(0));
  ForEachPoint([&](ObjectPoint* p) { adopt(p->GetObjectName()); });
}

// Takes ownership and frees the previous layout at once, so pointers to the old one must not be
// used afterwards.
void Project::SetCameraLayout(CameraLayout* layout) {
  cameraLayout.reset(layout);
  if (cameraLayout) cameraLayout->SetChangeAgent(changeAgent);
}

Camera* Project::GetCamera() const {
  MODEL_ASSERT(cameraLayout, "cameraLayout");
  return cameraLayout ? cameraLayout->GetCamera() : nullptr;
}

// The layout's camera belongs in the project's list as well. The answer is 1 when it was added
// there, and 0 when it was null or listed already.
int Project::SetCamera(Camera* camera) {
  if (cameraLayout) cameraLayout->SetCamera(camera);
  return AddProjectCamera(camera);
}

// Moves the photographs and stations to one camera and then deletes the others in the project's
// list. The order matters: deleting first would leave photographs and stations with pointers to
// freed cameras.
void Project::ApplyCamera(Camera* camera) {
  ChangableCollection* photos = photographs.GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) static_cast<Photograph*>(photos->idAt(i))->SetCamera(camera, 0);
  if (cameraLayout && cameraLayout->GetStations()) {
    ChangableCollection* stations = cameraLayout->GetStations();
    for (int i = 0; i < stations->count(); ++i) static_cast<CameraStation*>(stations->idAt(i))->SetCamera(camera);
  }
  if (projCameras) {
    // If the camera is in the list already, it has to come out before the contents are deleted;
    // SetCamera below puts it back.
    projCameras->removeSame(camera);
    DeleteContents(*projCameras);
  }
  SetCamera(camera);
}

// The caller frees the list but not the points, which stay with their own collections.
VOrdCollect* Project::GetAllObjectPoints() {
  auto* all = new VOrdCollect;
  for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints})
    for (int i = 0; i < c->count(); ++i) all->add(c->idAt(i));
  return all;
}

// Goes through the object, epipolar and surface points in that order and skips elements of another
// class. The callback must not remove points, or the loop would step over the one that moves up.
template <class F>
void Project::ForEachPoint(F f) {
  for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints})
    for (int i = 0; i < c->count(); ++i)
      if (auto* p = dynamic_cast<ObjectPoint*>(c->idAt(i))) f(p);
}

void Project::SetDescription(const VString& text) { description = std::make_unique<VString>(text); }

void Project::SetUnits(const Units& u) {
  units = u;
  registration.NotifyChange(this, nullptr);
}

// Takes ownership. The replaced transform is parked, not freed, so pointers to it that are still
// around stay valid. Setting the current one again changes no ownership but still notifies.
void Project::SetAffineAxesTransform(Affine* t) {
  if (affineAxesTransform.get() != t) {
    if (affineAxesTransform) retiredTransforms.push_back(std::move(affineAxesTransform));
    affineAxesTransform.reset(t);
  }
  if (t) t->SetChangeAgent(changeAgent);
  registration.NotifyChange(this, nullptr);
}

void Project::SetAffine3PointTransform(Affine3Point* t) {
  if (affine3PointTransform.get() != t) {
    if (affine3PointTransform) retiredTransforms.push_back(std::move(affine3PointTransform));
    affine3PointTransform.reset(t);
  }
  if (t) t->SetChangeAgent(changeAgent);
  registration.NotifyChange(this, nullptr);
}

// The mode of the axes transform decides if there is one, otherwise that of the three-point
// transform. No transform or mode 0 gives null, mode 3 prefers the three-point one, and other
// modes prefer the axes one. With mode 3 and just an axes transform, that one is returned.
BasicAffine* Project::GetActiveTransform() const {
  BasicAffine* first = affineAxesTransform ? static_cast<BasicAffine*>(affineAxesTransform.get())
                                           : static_cast<BasicAffine*>(affine3PointTransform.get());
  if (!first || first->GetMode() == 0) return nullptr;
  // The one that exists answers when the other is missing.
  if (first->GetMode() == 3) return affine3PointTransform ? affine3PointTransform.get() : first;
  return affineAxesTransform ? affineAxesTransform.get() : first;
}

// Later additions get the current agent as they come in, for example in AddProjectCamera and the
// transform setters. Null detaches the project, which the destructor does before it frees
// anything.
void Project::SetChangeAgent(ChangeAgent* agent) {
  changeAgent = agent;
  if (cameraLayout) cameraLayout->SetChangeAgent(agent);
  photographs.SetChangeAgent(agent);
  features.SetChangeAgent(agent);
  objectPoints.SetChangeAgent(agent);
  epipolarPoints.SetChangeAgent(agent);
  surfacePoints.SetChangeAgent(agent);
  if (projCameras)
    for (int i = 0; i < projCameras->count(); ++i) static_cast<Camera*>(projCameras->idAt(i))->SetChangeAgent(agent);
  ForEachPoint([agent](ObjectPoint* p) { p->SetChangeAgent(agent); });
  if (affineAxesTransform) affineAxesTransform->SetChangeAgent(agent);
  if (affine3PointTransform) affine3PointTransform->SetChangeAgent(agent);
}

// Ids count from 1, so lower values match nothing. The visit cannot stop early; the test on found
// keeps the first match if an id occurs twice.
ObjectPoint* Project::FindPointById(long id) {
  if (id < 1) return nullptr;
  ObjectPoint* found = nullptr;
  ForEachPoint([&](ObjectPoint* p) {
    if (!found && p->GetId() == id) found = p;
  });
  return found;
}

// With propagate at 0 just the flag changes. Otherwise object points become fixed and stations
// oriented where the flag is set and the quality, for a station that of its photograph, is 2; the
// rest are cleared. Epipolar and surface points are left alone.
void Project::SetProcessed(int flag, int propagate) {
  processed = flag;
  if (!propagate) return;
  for (int i = 0; i < objectPoints.count(); ++i) {
    auto* p = static_cast<ObjectPoint*>(objectPoints.idAt(i));
    p->SetFixed(flag && p->GetQuality() == 2 ? 1 : 0);
  }
  if (cameraLayout && cameraLayout->GetStations()) {
    ChangableCollection* stations = cameraLayout->GetStations();
    for (int i = 0; i < stations->count(); ++i) {
      auto* s = static_cast<CameraStation*>(stations->idAt(i));
      s->SetOriented(flag && s->GetPhotograph() && s->GetPhotograph()->GetQuality() == 2 ? 1 : 0);
    }
  }
}

// Reading can leave the list empty, so a default is put back here and callers find at least one
// entry.
VOrdCollect* Project::GetMaterials() {
  if (materials.count() == 0) materials.add(new Material);
  return &materials;
}

VOrdCollect* Project::GetObjectNames() {
  if (objectNames.count() == 0) objectNames.add(new ObjectName);
  return &objectNames;
}

// Moves the users of a name over and nothing more: the name list and the current name stay as they
// are, and the old name is not freed.
void Project::ReplaceObjectName(ObjectName* oldName, ObjectName* newName) {
  for (int i = 0; i < features.count(); ++i) {
    auto* f = static_cast<Feature*>(features.idAt(i));
    if (f->GetObjectName(0) == oldName) f->SetObjectName(newName);
  }
  ForEachPoint([&](ObjectPoint* p) {
    if (p->GetObjectName() == oldName) p->SetObjectName(newName);
  });
}

void Project::ReplaceMaterial(Material* oldMaterial, Material* newMaterial) {
  for (int i = 0; i < features.count(); ++i) {
    auto* f = static_cast<Feature*>(features.idAt(i));
    if (f->GetMaterial() == oldMaterial) f->SetMaterial(newMaterial);
  }
  ForEachPoint([&](ObjectPoint* p) {
    if (p->GetMaterial() == oldMaterial) p->SetMaterial(newMaterial);
  });
}

// Either output list may be null to leave that kind out. Matches are appended, so earlier contents
// stay.
void Project::FindUsersOfObjectName(ObjectName* name, VOrdCollect* points, VOrdCollect* featuresOut) {
  for (int i = 0; i < features.count(); ++i) {
    auto* f = static_cast<Feature*>(features.idAt(i));
    if (featuresOut && f->GetObjectName(0) == name) featuresOut->add(f);
  }
  ForEachPoint([&](ObjectPoint* p) {
    if (points && p->GetObjectName() == name) points->add(p);
  });
}

VOrdCollect* Project::GetProjectCameras() {
  if (!projCameras) projCameras = std::make_unique<VOrdCollect>();
  return projCameras.get();
}

// From here on the list owns the camera, because the destructor deletes what the list holds. Null
// or a camera already listed gives 0, which also prevents a double delete.
int Project::AddProjectCamera(Camera* camera) {
  if (!camera || (projCameras && projCameras->containsSame(camera))) return 0;
  GetProjectCameras()->add(camera);
  camera->SetChangeAgent(changeAgent);
  return 1;
}

// Answers null, not an empty list, when no station uses the camera, so callers can test the
// pointer alone. The caller frees the list.
VOrdCollect* Project::GetStationsUsingCamera(Camera* camera) {
  if (!cameraLayout || !cameraLayout->GetStations()) return nullptr;
  auto list = std::make_unique<VOrdCollect>();
  ChangableCollection* stations = cameraLayout->GetStations();
  for (int i = 0; i < stations->count(); ++i) {
    auto* s = static_cast<CameraStation*>(stations->idAt(i));
    if (s->GetCamera() == camera) list->add(s);
  }
  return list->count() ? list.release() : nullptr;
}

// Refuses as long as a station or the layout uses the camera. A removed camera is not deleted, so
// it passes to the caller.
int Project::RemoveProjectCamera(Camera* camera) {
  if (!camera || !projCameras) return 0;
  std::unique_ptr<VOrdCollect> users(GetStationsUsingCamera(camera));
  if (users || (cameraLayout && cameraLayout->GetCamera() == camera)) return 0;
  return projCameras->removeSame(camera) ? 1 : 0;
}

// Moves stations and photographs to the replacement, puts it in the same place of the list and, if
// needed, into the layout. The camera that was replaced is not freed here.
int Project::ReplaceProjectCamera(Camera* orig, Camera* replacement) {
  if (!orig || !projCameras || !projCameras->containsSame(orig)) return 0;
  if (std::unique_ptr<VOrdCollect> users{GetStationsUsingCamera(orig)})
    for (int i = 0; i < users->count(); ++i) static_cast<CameraStation*>(users->idAt(i))->SetCamera(replacement);
  if (VOrdCollect* list = orig->GetPhotographs()) {
    // A copy is walked because SetCamera takes the photograph off the old camera's list.
    VOrdCollect copy(*list);
    for (int i = 0; i < copy.count(); ++i) static_cast<Photograph*>(copy.idAt(i))->SetCamera(replacement, 1);
  }
  const int index = projCameras->indexOfSame(orig);
  // The exchange itself happens inside the assertion, so the macro has to evaluate its condition
  // in every build.
  MODEL_ASSERT(projCameras->replaceAt(index, replacement) == orig, "projCameras->replaceSame( orig, replacement ) == orig");
  // The replacement is in the list by now, so SetCamera does not add a second entry.
  if (cameraLayout && cameraLayout->GetCamera() == orig) SetCamera(replacement);
  if (replacement) replacement->SetChangeAgent(changeAgent);
  return 1;
}

// Builds the camera list from the layout and the photographs' stations, for versions before 1.6,
// which store none. It needs both of them read already, and without photographs it changes
// nothing.
void Project::RebuildProjectCameras() {
  ChangableCollection* photos = photographs.GetPhotographs();
  if (photos->count() == 0) return;
  projCameras = std::make_unique<VOrdCollect>();
  if (cameraLayout) AddProjectCamera(cameraLayout->GetCamera());
  int counter = 1;
  for (int i = 0; i < photos->count(); ++i) {
    auto* p = static_cast<Photograph*>(photos->idAt(i));
    CameraStation* s = p->GetCameraStation();
    if (!s) continue;
    if (Camera* c = s->GetCamera()) {
      c->SetNumberedName(counter);
      AddProjectCamera(c);
    }
    // The count goes on for each photograph that has a station, even if the camera is shared or
    // absent, so the numbers follow the photographs and not the cameras.
    ++counter;
  }
}

// A negative tightness means that there is none and comes back as exactly -1, not as a percentage.
// Otherwise 0.02 in a project of size 4 gives 0.5 percent.
double Project::GetTightnessPercent(ObjectPoint* point, int* behind) {
  MODEL_ASSERT(point, "opp");
  const double t = point->GetTightness(behind);
  if (t < 0) return -1.0;
  return t / projectSize * 100.0;
}

int Project::GetMaxRayAngle(ObjectPoint* point, int* behind) {
  MODEL_ASSERT(point, "opp");
  return point->GetMaxRayAngle(behind);
}

// The approximations end up in a scratch variable and are dropped; the calls are made for what
// they do to the points. Object points take part only with quality 2 and when they are not control
// points, the other two kinds without a condition.
void Project::RefreshApproximations() {
  Point3DRandom p;
  for (int i = 0; i < objectPoints.count(); ++i) {
    auto* op = static_cast<ObjectPoint*>(objectPoints.idAt(i));
    if (op->GetQuality() == 2 && !op->IsControl()) op->GetApproximation(p);
  }
  for (ChangableCollection* c : {&epipolarPoints, &surfacePoints})
    for (int i = 0; i < c->count(); ++i) static_cast<ObjectPoint*>(c->idAt(i))->GetApproximation(p);
}

int Project::HasControlPoints() {
  for (int i = 0; i < objectPoints.count(); ++i)
    if (static_cast<ObjectPoint*>(objectPoints.idAt(i))->IsControl()) return 1;
  return 0;
}

// Tells each point which of the three lists holds it; getFrom runs this once the lists are filled.
void Project::SetPointOwners() {
  for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints})
    for (int i = 0; i < c->count(); ++i)
      if (auto* p = dynamic_cast<ObjectPoint*>(c->idAt(i))) p->SetOwner(c);
}

// The order of these calls is the file format: getFrom expects the same sequence, so a new field
// belongs at the end.
void Project::putTo(VArchiver& a) const {
  a.putDouble(kVersion);
  a.putObject(description.get(), 0);
  a.putObject(cameraLayout.get(), 0);
  a.putObject(&features, 0);
  a.putObject(&objectPoints, 0);
  a.putObject(&epipolarPoints, 0);
  a.putObject(&surfacePoints, 0);
  a.putObject(&photographs, 0);
  a.putObject(&units, 0);
  a.putObject(affineAxesTransform.get(), 0);
  a.putObject(affine3PointTransform.get(), 0);
  a.putLong(processed);
  a.putLong(lastPointId);
  a.putLong(extraSetting1);
  a.putObject(projCameras.get(), 1);
  a.putLong(extraSetting2);
  a.putLong(nextCylinderId);
  a.putObject(&materials, 0);
  a.putObject(&objectNames, 0);
  a.putObject(currentMaterial, 0);
  a.putObject(currentObjectName, 0);
  a.putDouble(projectSize);
  a.putLong(nextBackupNumber);
}

void Project::getFrom(VArchiver& a) {
  // Set before the first byte is read and cleared in the last step if there was no error, so a
  // read that breaks off anywhere leaves it set for the destructor.
  readIncomplete = true;
  const double v = ReadArchiveVersion(a, ProjectCls, 1.0, kVersion);
  if (v > 1.0) ModelArchive::ReadInto(a, *description);
  cameraLayout.reset(ModelArchive::ReadOwned<CameraLayout>(a));
  if (ModelArchive::ReadInto(a, features)) ModelArchive::ClaimElements(a, &features);
  if (v < 1.5) {
    std::unique_ptr<VOrdCollect> old(ModelArchive::ReadOwned<VOrdCollect>(a));
    if (old) {
      ModelArchive::ElementsAre<ObjectPoint>(a, old.get());
      // The old list was a plain one. Its points pass to objectPoints through the base class add,
      // which skips any override, and the empty shell is freed at the end of the block.
      for (int i = 0; i < old->count(); ++i) objectPoints.VOrdCollect::add(old->idAt(i));
    }
  } else {
    ModelArchive::ReadInto(a, objectPoints);
  }
  ModelArchive::OwnedElementsAre<ObjectPoint>(a, &objectPoints);
  if (v >= 1.8) {
    ModelArchive::ReadInto(a, epipolarPoints);
    ModelArchive::OwnedElementsAre<ObjectPoint>(a, &epipolarPoints);
    ModelArchive::ReadInto(a, surfacePoints);
    ModelArchive::OwnedElementsAre<ObjectPoint>(a, &surfacePoints);
  }
  ModelArchive::ReadInto(a, photographs);
  // Version 1.0 has its description here, later ones have it at the start.
  if (v < 1.1) ModelArchive::ReadInto(a, *description);
  ModelArchive::ReadInto(a, units);
  affineAxesTransform.reset(ModelArchive::ReadOwned<Affine>(a));
  if (v >= 1.3) {
    affine3PointTransform.reset(ModelArchive::ReadOwned<Affine3Point>(a));
  } else if (affineAxesTransform) {
    Point3DDouble origin;
    ReferencePoint *o = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;
    int mode = 0;
    affineAxesTransform->GetOrigin(origin, o);
    affineAxesTransform->GetAxes(mode, x, y, z);
    // Before 1.3 the mode has to be derived: 2 if an origin or axis reference point is set,
    // otherwise 1. The coordinates and the mode fetched above are not used.
    affineAxesTransform->SetMode(o || x || y || z ? 2 : 1);
  }
  processed = static_cast<int>(ModelArchive::ReadLong(a));
  if (v >= 1.2) lastPointId = ModelArchive::ReadLong(a);
  if (v >= 1.4) extraSetting1 = static_cast<int>(ModelArchive::ReadLong(a));
  if (v >= 1.6) {
    if (projCameras) projCameras.reset();
    projCameras.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
    ModelArchive::OwnedElementsAre<Camera>(a, projCameras.get());
  } else {
    // Relies on the layout and the photographs, which are read by now.
    RebuildProjectCameras();
  }
  extraSetting2 = v >= 1.7 ? static_cast<int>(ModelArchive::ReadLong(a)) : 0;
  nextCylinderId = v >= 1.9 ? static_cast<int>(ModelArchive::ReadLong(a)) : 1;
  VString* legacyCurrent = nullptr;
  if (v >= 2.0) {
    // The default entries from the constructor go first, so that they do not mix with what the
    // file brings.
    DeleteContents(materials);
    DeleteContents(objectNames);
    ModelArchive::ReadInto(a, materials);
    ModelArchive::OwnedElementsAre<Material>(a, &materials);
    ModelArchive::ReadInto(a, objectNames);
    // In 2.0 the elements are still strings, so the check for ObjectName has to wait until they
    // are converted.
    if (v != 2.0) ModelArchive::ElementsAre<ObjectName>(a, &objectNames);
    currentMaterial = ModelArchive::Read<Material>(a);
    currentObjectName = ModelArchive::ReadName(a, legacyCurrent, this);
    // Object names were plain strings in 2.0, also where features and points name them.
    if (v == 2.0) {
      ConvertLegacyNames(a, legacyCurrent);
      // The string behind the current name was freed in the conversion, so it must not reach
      // DropLegacyNames.
      if (currentObjectName) legacyCurrent = nullptr;
    }
    ModelArchive::OwnedElementsAre<ObjectName>(a, &objectNames);
  }
  // A plain-string name that is not in the name list (or in a file of another version).
  if (DropLegacyNames(&a, legacyCurrent)) ModelArchive::Refuse(a);
  DropStrayControlPoints(a);
  // After a failure the archiver may have freed such a name; ReadLeftovers takes the rest.
  if (a.errorCode() == 0) AdoptStrayNames(a);
  if (v == 2.2) {
    const long size = ModelArchive::ReadLong(a);
    // Version 2.2 stored a whole number. A size of 0 becomes 0.1, because tightness is divided by
    // it.
    projectSize = size != 0 ? static_cast<double>(size) : 0.1;
  } else if (v >= 2.3) {
    projectSize = ModelArchive::ReadDouble(a);
  } else if (cameraLayout && cameraLayout->GetWorldObject() && cameraLayout->GetWorldObject()->GetShape()) {
    // Older files: the size of the world shape; 1.0 stays when there is none (or it is a point).
    const double diagonal = cameraLayout->GetWorldObject()->GetShape()->GetExtents().GetDiagonalLength();
    if (diagonal > 0) projectSize = diagonal;
  }
  nextBackupNumber = v >= 2.4 ? static_cast<int>(ModelArchive::ReadLong(a)) : 1;
  SetPointOwners();
  if (v < 1.2) {
    // These versions stored no last id, so the object points are numbered afresh in list order.
    for (int i = 0; i < objectPoints.count(); ++i)
      static_cast<ObjectPoint*>(objectPoints.idAt(i))->SetId(NewPointId());
  }
  // A stored last id below a point's id would hand out that id again.
  for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints})
    for (int i = 0; i < c->count(); ++i)
      if (auto* p = dynamic_cast<ObjectPoint*>(c->idAt(i))) ReservePointId(p->GetId());
  if (v < 1.5) OrientSurfaceElements();
  if (a.errorCode() == 0) readIncomplete = false;
}

// Fetches the description from the head of a file without reading the project. A header that does
// not name a Project gives an empty string, and so does version 1.0, where the description comes
// after the photographs.
VString Project::ReadDescription(VArchiver& a) {
  // At most 50 characters go into 64 zeroed bytes, so the text stays terminated.
  char line[64] = {};
  a.readLine(line, 50);
  // The first letter tells a text archive from a binary one, and the class name starts at the
  // third character.
  const bool text = line[0] == 'A';
  // The length is tested first, so that line + 2 does not point past the text.
  if (std::strlen(line) < 3 || std::strcmp(line + 2, "Project") != 0) return VString();
  a.setTextMode(text);
  char marker = 0;
  a.getChar(marker);
  double version = 0;
  a.getDouble(version);
  // Compared as float, because a stored 1.1 with a tiny rounding error could otherwise fall below
  // the limit.
  if (static_cast<float>(version) < 1.1f) return VString();
  VString description;
  a.getObject(&description);
  return description;
}
