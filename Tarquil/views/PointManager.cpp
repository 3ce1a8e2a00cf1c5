/*
 * Turns marks made in photographs into points, lines, surface elements and cylinders of the
 * project, and joins or separates them again. SetProject supplies the collections that the rest
 * works on and clears any unfinished work. A marked point takes the object point chosen in the
 * ReferenceManager or gets a new one, and ContinueLine chains marks through lastMarkedPoint.
 * Joining redirects features, photographs and transforms from one point to the other, while
 * separating first removes the features that depend on the mark. Features are watched through
 * featureWatcher, whose FeatureChanged callback has the windows redrawn.
 */
#include "Tarquil/views/PointManager.h"

#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/EpipolarPoint.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/views/FiducialMarkingClient.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/MarkingWindows.h"
#include "Tarquil/views/ReferenceManager.h"
#include "Tarquil/views/SurfaceDrawManager.h"

VCLASS_DEFINE(PointManager, VObject)

#define PM_ASSERT(expr) CALIB3_ASSERT_IN(expr, "Pontmngr")

namespace {

// Message numbers for WarnUser; the arguments that follow them there fill in ids, numbers and the
// photograph.
constexpr int kMessageCannotReference = 332;
constexpr int kMessageSurfaceOutside = 725;
constexpr int kMessageCannotReferenceCylinders = 730;
constexpr int kStateSelected = 2;
// Numbers given to MarkingWindow::SetToolMode, so they have to agree with the tool modes of the
// views.
constexpr int kToolNone = 9;
constexpr int kToolMarkFiducial = 12;

}  // namespace

// The window list and the surface drawing manager may be null, and each use tests for it. The
// reference manager is asserted wherever points or cylinders are referenced; IsEpipolarCandidate
// and EndAction accept null.
PointManager::PointManager(MarkingWindows* photoManager, ReferenceManager* referenceManager,
                           SurfaceDrawManager* surfaceDrawManager)
    : photoManager(photoManager), referenceManager(referenceManager), surfaceDrawManager(surfaceDrawManager) {}

// Defined here, where RegisteredObject is a complete type, as destroying featureWatcher requires.
PointManager::~PointManager() = default;

// A null project is allowed and leaves all collections null. Pointers to marks and cylinders of
// the old project are dropped, and cylinderDone = 1 makes the next cylinder point start a new
// cylinder. The active view, change agent and marking mode stay as they are.
void PointManager::SetProject(Project* p) {
  project = p;
  photoCollection = p ? p->GetPhotoCollection() : nullptr;
  objectPointCollection = p ? p->GetObjectPointCollection() : nullptr;
  epipolarPointCollection = p ? p->GetEpipolarPointCollection() : nullptr;
  surfacePointCollection = p ? p->GetSurfacePointCollection() : nullptr;
  featureCollection = p ? p->GetFeatureCollection() : nullptr;
  lastMarkedPoint = nullptr;
  currentCylinderMark = nullptr;
  cylinderPointCount = 0;
  cylinderDone = 1;
  // The current fiducial belongs to the old project's camera.
  currentFiducial = nullptr;
  // Told last, so that a call from the dialog back into this object already finds the new
  // collections and no current fiducial.
  if (fiducialMarkingDlg) fiducialMarkingDlg->ProjectChanged();
  WatchFeatures();
}

// The surface drawing state is reset whenever the old mode was surface drawing, even if the same
// mode is set again.
void PointManager::SetMarkingMode(int mode) {
  if (markingMode == kSurfaceDrawing && surfaceDrawManager) surfaceDrawManager->Reset();
  markingMode = mode;
}

// Closes the running action, so that what follows is undone separately. Requires a change agent.
void PointManager::CommitChanges() {
  PM_ASSERT(changeAgent);
  changeAgent->CommitChanges();
}

// New points.

void PointManager::GiveProperties(ObjectPoint* point) {
  point->SetMaterial(project->GetCurrentMaterial());
  point->SetObjectName(project->GetCurrentObjectName());
}

void PointManager::GiveProperties(Feature* feature) {
  feature->SetMaterial(project->GetCurrentMaterial());
  feature->SetObjectName(project->GetCurrentObjectName());
}

namespace {

// Creates a point with a fresh id at the origin, with the given standard deviation on all three
// coordinates. The caller still has to give it properties and add it to its collection.
template <class P>
P* MakePoint(ChangableCollection* owner, Project* project, ChangeAgent* agent, double deviation, int invalidate) {
  PM_ASSERT(owner && project);
  auto* point = new P(owner, project->NewPointId(), agent);
  RandomVariable v(0.0);
  v.setStandardDeviation(deviation);
  point->SetApproximation(Point3DRandom(v, v, v));
  // Object and epipolar points pass 1, so their origin is a placeholder and not a usable position.
  // Surface points pass 0 and keep it as valid.
  if (invalidate) point->InvalidateApproximation();
  return point;
}

}  // namespace

ObjectPoint* PointManager::NewObjectPoint() {
  auto* p = MakePoint<ObjectPoint>(objectPointCollection, project, changeAgent, approximationDeviation, 1);
  // Done before the point is added, so the collection does not receive one without material and
  // object name.
  GiveProperties(p);
  objectPointCollection->add(p);
  return p;
}

SurfacePoint* PointManager::NewSurfacePoint() {
  auto* p = MakePoint<SurfacePoint>(surfacePointCollection, project, changeAgent, approximationDeviation, 0);
  GiveProperties(p);
  surfacePointCollection->add(p);
  return p;
}

EpipolarPoint* PointManager::NewEpipolarPoint() {
  auto* p = MakePoint<EpipolarPoint>(epipolarPointCollection, project, changeAgent, approximationDeviation, 1);
  GiveProperties(p);
  epipolarPointCollection->add(p);
  return p;
}

// Marks and referencing.

void PointManager::AssignObjectPoint(MarkedPoint* mark) {
  // A new point is created only when no reference point is chosen, so no id is used up needlessly.
  PM_ASSERT(referenceManager);
  ObjectPoint* ref = referenceManager->GetReferencePoint();
  mark->SetObjectPoint(ref ? ref : NewObjectPoint());
}

int PointManager::PointMarked(MarkedPoint* mark) {
  PM_ASSERT(referenceManager);
  if (!referenceManager->GetReferencePoint()) return 0;
  return referenceManager->ReferenceDone(mark, 0);
}

// Joins the point of an existing mark to the reference point, which survives. Returns the result
// of ReferenceDone after a join. If the join is refused, the active view may start neighbour lines
// from the reference point instead, and without an active view the result is 0.
int PointManager::ReferenceMark(MarkedPoint* mark) {
  PM_ASSERT(referenceManager);
  // Comes before the test for a reference point, because drawing continues from the mark whether
  // or not one is chosen.
  if (markingMode == kSurfaceDrawing && surfaceDrawManager) surfaceDrawManager->ContinueFrom(mark);
  ObjectPoint* ref = referenceManager->GetReferencePoint();
  if (!ref) return 0;
  PM_ASSERT(mark->GetObjectPoint() != ref);
  // Joining is an action of its own, so that Undo takes back only the join.
  CommitChanges();
  if (ReferencePoints(mark->GetObjectPoint(), ref)) return referenceManager->ReferenceDone(mark, 0);
  return activeView ? activeView->StartNeighbourLines(ref) : 0;
}

// The transforms keep their own pointers to object points, so they would go on using `a` after a
// join if they were not redirected too.
void PointManager::ReplaceInTransforms(ObjectPoint* a, ObjectPoint* b) {
  if (Affine* axes = project->GetAffineAxesTransform()) axes->ReplaceObjectPoint(a, b);
  if (Affine3Point* three = project->GetAffine3PointTransform()) three->ReplaceObjectPoint(a, b);
}

// Replaces `a` by `b` everywhere and returns 1. A 0 from FindCommonPhotograph refuses the join:
// the user is told both ids and the photograph's number, and 0 is returned. The check precedes the
// first replacement, so a refusal leaves nothing half joined.
int PointManager::ReferencePoints(ObjectPoint* a, ObjectPoint* b) {
  PM_ASSERT(photoCollection && featureCollection);
  int number = 0;
  if (photoCollection->FindCommonPhotograph(a, b, &number) == 0) {
    WarnUser(kMessageCannotReference, a->GetId(), b->GetId(), number);
    return 0;
  }
  featureCollection->replacePoint(a, b);
  photoCollection->ReplaceObjectPoint(a, b);
  ReplaceInTransforms(a, b);
  return 1;
}

// The watcher is detached through the feature's own registration, so this has to happen while the
// feature is still in the collection.
void PointManager::RemoveFeature(Feature* feature) {
  if (featureWatcher) featureWatcher->DetachFrom(feature->GetRegistration());
  featureCollection->removeSame(feature);
}

// Accepts null. The list itself is neither changed nor deleted here, so it stays with the caller.
void PointManager::RemoveFeatures(VOrdCollect* features) {
  if (!features) return;
  for (int i = 0; i < features->count(); ++i) RemoveFeature(static_cast<Feature*>(features->idAt(i)));
}

// Searches again from the start after each removal, since removing shifts the indices. It ends
// because each feature found leaves the collection.
void PointManager::RemoveFeaturesOf(MarkedPoint* mark, Photograph* photograph) {
  while (Feature* f = FindFeature(mark, photograph)) RemoveFeature(f);
}

void PointManager::UnreferenceMark(MarkedPoint* mark, Photograph* photograph) {
  ObjectPoint* point = mark->GetObjectPoint();
  // A point seen in fewer than two photographs has nothing to be separated from.
  if (!point || point->GetNumberOfPhotographs(0) < 2) return;
  // Must come before the mark gets its new point: the search goes by the mark's current object
  // point and would find nothing afterwards.
  RemoveFeaturesOf(mark, photograph);
  mark->SetObjectPoint(NewObjectPoint());
}

// Which features depend on a mark.

int PointManager::FeatureNeedsMark(Feature* feature, ObjectPoint* point, Photograph* photograph) {
  if (!feature->FindIndex(point, nullptr)) return 0;
  if (point->GetNumberOfPhotographs(0) == 1) return 1;
  const int n = feature->GetNumberOfPoints();
  for (int i = 0; i < n; ++i) {
    ObjectPoint* other = feature->GetPoint(i);
    // Looks for another point of the feature whose single photograph is this one. Say a line joins
    // points 7 and 9, with 7 in photographs 1 and 2 and 9 in photograph 1 alone: for the mark of 7
    // in photograph 1 the answer is 1, because no other photograph shows both ends.
    if (!other || other == point || other->GetNumberOfPhotographs(0) != 1) continue;
    if (other->FindMarkedPoint(photograph)) return 1;
  }
  ChangableCollection* photos = photoCollection->GetPhotographs();
  for (int k = 0; k < photos->count(); ++k) {
    auto* photo = static_cast<Photograph*>(photos->idAt(k));
    int marked = 0;
    for (int i = 0; i < n; ++i)
      if (ObjectPoint* p = feature->GetPoint(i); p && p->FindMarkedPoint(photo)) ++marked;
    if (marked == n) return 0;
  }
  return 1;
}

// Returns the first match in collection order, or null if there is none or the mark has no object
// point.
Feature* PointManager::FindFeature(MarkedPoint* mark, Photograph* photograph) {
  ObjectPoint* point = mark->GetObjectPoint();
  if (!point || !featureCollection) return nullptr;
  for (int i = 0; i < featureCollection->count(); ++i) {
    auto* f = static_cast<Feature*>(featureCollection->idAt(i));
    if (FeatureNeedsMark(f, point, photograph)) return f;
  }
  return nullptr;
}

// Collects all matches without removing them. The list is new on every call and never null, and
// the caller has to delete it.
VOrdCollect* PointManager::FindFeatures(MarkedPoint* mark, Photograph* photograph) {
  auto* found = new VOrdCollect;
  ObjectPoint* point = mark->GetObjectPoint();
  if (!point || !featureCollection) return found;
  for (int i = 0; i < featureCollection->count(); ++i) {
    auto* f = static_cast<Feature*>(featureCollection->idAt(i));
    if (FeatureNeedsMark(f, point, photograph)) found->add(f);
  }
  return found;
}

// Lines and surface elements.

void PointManager::Watch(Feature* feature) {
  // There is no watcher until SetProject has run once.
  if (featureWatcher) featureWatcher->AttachTo(feature->GetRegistration());
}

// The first mark only sets the start. Marks A, B, C give the lines A-B and B-C, and the chain
// moves on even when a line turns out to exist already.
void PointManager::ContinueLine(MarkedPoint* mark) {
  if (lastMarkedPoint) AddLine(mark);
  lastMarkedPoint = mark;
}

void PointManager::AddLine(MarkedPoint* mark) {
  PM_ASSERT(lastMarkedPoint && featureCollection);
  auto* line = new Line(changeAgent, markingMode == kSurfaceDrawing ? 1 : 0);
  line->AddPoint(lastMarkedPoint->GetObjectPoint());
  line->AddPoint(mark->GetObjectPoint());
  // The comparison needs both end points, so the line is built first and deleted again if an equal
  // one is in the collection.
  if (featureCollection->FindEqualFeature(line, 0)) {
    delete line;
    return;
  }
  GiveProperties(line);
  featureCollection->add(line);
  line->SetFeatureCollection(featureCollection);
  Watch(line);
}

// Takes over the element. A duplicate is deleted here, so the caller must not use the pointer
// afterwards without knowing that it was accepted.
void PointManager::AddSurfaceElement(SurfaceElement* element) {
  PM_ASSERT(featureCollection);
  if (featureCollection->FindEqualFeature(element, 0)) {
    delete element;
    return;
  }
  featureCollection->add(element);
  element->SetFeatureCollection(featureCollection);
  element->SetChangeAgent(changeAgent);
  Watch(element);
  if (surfaceDrawManager) surfaceDrawManager->ElementAdded(element);
  GiveProperties(element);
}

// Epipolar points.

int PointManager::IsEpipolarCandidate() {
  ObjectPoint* ref = referenceManager ? referenceManager->GetReferencePoint() : nullptr;
  // The reference point must have exactly one mark; the new mark then becomes the second of the
  // pair.
  return ref && ref->GetMarkedPoints() && ref->GetMarkedPoints()->count() == 1 ? 1 : 0;
}

// Turns the single-marked reference point and a new mark into an epipolar point with one mark in
// each photograph. Returns 0 and changes nothing if the reference point does not qualify.
// Otherwise the new point becomes the reference and takes over the old one's features, photographs
// and transforms.
int PointManager::MarkEpipolarPoint(MarkedPoint* newMark) {
  if (!IsEpipolarCandidate()) return 0;
  PM_ASSERT(activeView);
  ObjectPoint* ref = referenceManager->GetReferencePoint();
  auto* single = static_cast<MarkedPoint*>(ref->GetMarkedPoints()->idAt(0));
  Photograph* refPhoto = single->GetPhotograph();
  MarkingWindow* refView = nullptr;
  if (photoManager)
    for (int i = 0; i < photoManager->CountWindows(); ++i)
      if (MarkingWindow* w = photoManager->GetWindow(i); w && referenceManager->IsReferenceView(w)) refView = w;
  activeView->SuspendRedraw();
  // If both photographs are shown in the same view it must be suspended once only, to match the
  // single resume below.
  if (refView && refView != activeView) refView->SuspendRedraw();

  EpipolarPoint* epi = NewEpipolarPoint();
  referenceManager->SetReferencePoint(epi);
  // The new point has no marks of its own yet, so the two points cannot meet in a photograph. That
  // is why the new mark is attached only afterwards.
  ReferencePoints(ref, epi);
  newMark->SetObjectPoint(epi);
  // Copied before the original is removed from its photograph, because `single` is not to be used
  // after that.
  auto* copy = new MarkedPoint(*single);
  copy->SetType(MarkedPoint::EpipolarMark);
  refPhoto->RemovePhotoPoint(single);
  activeView->GetPhotograph()->AddEpipolarMark(newMark);
  refPhoto->AddEpipolarMark(copy);

  activeView->ResumeRedraw();
  if (refView && refView != activeView) refView->ResumeRedraw();
  if (refView) refView->SetPointState(epi, kStateSelected);
  return 1;
}

// Puts an ordinary mark with a new point where the old mark was. The position is read first, since
// the old mark is then removed from the photograph. Returns the new point.
ObjectPoint* PointManager::ReplaceByNewPoint(MarkedPoint* old, Photograph* photograph) {
  auto* mark = new MarkedPoint(old->GetPosition(), changeAgent, MarkedPoint::OrdinaryMark);
  ObjectPoint* point = NewObjectPoint();
  photograph->RemovePhotoPoint(old);
  photograph->AddMarkedPoint(mark);
  mark->SetObjectPoint(point);
  // The result is not used. The call comes last, when the mark already has its photograph and its
  // object point.
  mark->GetRayDirection();
  return point;
}

// Separates an epipolar point into two ordinary points, one for each mark. Features that depend on
// the given mark are removed; the remaining ones and the transforms go to the new point of the
// other mark. Nothing happens if the point is not referenced.
void PointManager::SplitEpipolarPoint(MarkedPoint* mark, Photograph* photograph) {
  ObjectPoint* point = mark->GetObjectPoint();
  if (!point || !point->IsReferenced()) return;
  RemoveFeaturesOf(mark, photograph);
  MarkedPoint* other = nullptr;
  // Has to be found now, because replacing the first mark takes it out of its photograph.
  for (int i = 0; i < point->GetMarkedPoints()->count() && !other; ++i)
    if (auto* m = static_cast<MarkedPoint*>(point->GetMarkedPoints()->idAt(i)); m != mark) other = m;
  ObjectPoint* first = ReplaceByNewPoint(mark, photograph);
  if (other) {
    Photograph* otherPhoto = other->GetPhotograph();
    auto* mark2 = new MarkedPoint(other->GetPosition(), changeAgent, MarkedPoint::OrdinaryMark);
    ObjectPoint* second = NewObjectPoint();
    // This redirection is why the second mark is not handled by ReplaceByNewPoint, which would
    // create a point but leave features and transforms on the old one.
    featureCollection->replacePoint(point, second);
    ReplaceInTransforms(point, second);
    otherPhoto->RemovePhotoPoint(other);
    otherPhoto->AddMarkedPoint(mark2);
    mark2->SetObjectPoint(second);
    mark2->GetRayDirection();
  }
  if (activeView) activeView->SetPointState(first, kStateSelected);
}

// Removes one mark of the pair, and the one left becomes an ordinary mark with its own new point.
// It is looked up before the removal, while the point's list is still complete.
void PointManager::DeleteEpipolarMark(MarkedPoint* mark, Photograph* photograph) {
  ObjectPoint* point = mark->GetObjectPoint();
  PM_ASSERT(point && point->IsReferenced());
  MarkedPoint* other = nullptr;
  for (int i = 0; i < point->GetMarkedPoints()->count() && !other; ++i)
    if (auto* m = static_cast<MarkedPoint*>(point->GetMarkedPoints()->idAt(i)); m != mark) other = m;
  photograph->RemovePhotoPoint(mark);
  if (other) ReplaceByNewPoint(other, other->GetPhotograph());
}

// Surface points.

int PointManager::MarkSurfacePoint(MarkedPoint* newMark) {
  // Returns 1 if the mark landed on a surface. Otherwise the mark is deleted and 0 is returned, so
  // the caller must not touch it again. Without a surface drawing manager the second case applies.
  SurfacePoint* point = NewSurfacePoint();
  newMark->SetObjectPoint(point);
  if (surfaceDrawManager && surfaceDrawManager->AttachSurfaceMark(newMark)) return 1;
  // The links are cut in both directions before the mark is deleted, so that the point does not
  // keep a pointer to it.
  point->RemoveMarkedPoint(newMark);
  newMark->ForgetObjectPoint();
  delete newMark;
  CommitChanges();
  WarnUser(kMessageSurfaceOutside);
  return 0;
}

void PointManager::SurfaceMarkMoved(MarkedPoint* mark) {
  if (surfaceDrawManager) surfaceDrawManager->SurfaceMarkMoved(mark);
}

void PointManager::EndSurfaceDrawing() {
  if (surfaceDrawManager) surfaceDrawManager->Reset();
}

// Gathers each surface point once, from two sources: all points of the given surface elements,
// and, for the given marks, the points of the elements that use them. The second source counts
// only points marked in the photograph. Either list may be null, and the caller deletes the
// result.
VOrdCollect* PointManager::FindSurfacePoints(VOrdCollect* features, VOrdCollect* marks, Photograph* photograph) {
  auto* found = new VOrdCollect;
  auto take = [found](SurfaceElement* e, Photograph* on) {
    VOrdCollect* points = e->GetSurfacePoints();
    for (int i = 0; points && i < points->count(); ++i) {
      auto* p = static_cast<SurfacePoint*>(points->idAt(i));
      // A null photograph switches this filter off, as for elements that were given directly.
      if (on && !p->FindMarkedPoint(on)) continue;
      if (!found->containsSame(p)) found->add(p);
    }
  };
  for (int i = 0; features && i < features->count(); ++i)
    if (auto* f = static_cast<Feature*>(features->idAt(i)); f && f->isA(SurfaceElementCls))
      take(static_cast<SurfaceElement*>(f), nullptr);
  for (int i = 0; marks && featureCollection && i < marks->count(); ++i) {
    ObjectPoint* point = static_cast<MarkedPoint*>(marks->idAt(i))->GetObjectPoint();
    if (!point) continue;
    for (int k = 0; k < featureCollection->count(); ++k)
      if (auto* f = static_cast<Feature*>(featureCollection->idAt(k));
          f->isA(SurfaceElementCls) && f->FindIndex(point, nullptr))
        take(static_cast<SurfaceElement*>(f), photograph);
  }
  return found;
}

void PointManager::DeleteSurfacePoints(VOrdCollect* points) {
  for (int i = 0; points && i < points->count(); ++i) {
    auto* p = static_cast<ObjectPoint*>(points->idAt(i));
    // Points without marks are passed over, since the photograph is reached through the first
    // mark.
    if (!p->GetMarkedPoints() || p->GetMarkedPoints()->count() == 0) continue;
    auto* mark = static_cast<MarkedPoint*>(p->GetMarkedPoints()->idAt(0));
    // Read before the features are removed, and tested for null before use.
    Photograph* photo = mark->GetPhotograph();
    RemoveFeaturesOf(mark, photo);
    if (photo) photo->RemovePhotoPoint(mark);
  }
}

// Cylinders.

CylinderMark* PointManager::AddCylinderPoint(CylinderPoint* point, Photograph* photograph, int& startsEdge) {
  // Collects four points, two for each edge. The first creates the mark and its cylinder, the
  // others fill slots 1 to 3. startsEdge becomes 1, 0, 1, 0 for the four calls, so the caller
  // knows when a new edge begins. Returns the mark in progress, or null if no point was given.
  startsEdge = 0;
  if (!point) return nullptr;
  PM_ASSERT(featureCollection && photograph);
  if (cylinderDone) {
    currentCylinderMark = nullptr;
    cylinderPointCount = 0;
    cylinderDone = 0;
    // Commits what came before, so that the new cylinder begins an action of its own.
    CommitChanges();
  }
  PM_ASSERT(cylinderPointCount < 4);
  if (!currentCylinderMark) {
    PM_ASSERT(cylinderPointCount == 0);
    currentCylinderMark = new CylinderMark;
    currentCylinderMark->SetPoint(0, point);
    photograph->AddCylinderMark(currentCylinderMark);
    auto* cylinder = new Cylinder(project, changeAgent);
    currentCylinderMark->SetCylinder(cylinder);
    GiveProperties(cylinder);
    featureCollection->add(cylinder);
    cylinder->SetFeatureCollection(featureCollection);
  } else {
    // The count is raised only afterwards, so here it is the index of the free slot: the second
    // point finds 1.
    currentCylinderMark->SetPoint(cylinderPointCount, point);
  }
  ++cylinderPointCount;
  if (cylinderPointCount == 1 || cylinderPointCount == 3) startsEdge = 1;
  if (cylinderPointCount == 4) {
    cylinderDone = 1;
    // Watched only from the fourth point on, so changes to an unfinished cylinder cause no redraw
    // through FeatureChanged.
    if (Cylinder* c = currentCylinderMark->GetCylinder()) Watch(c);
  }
  return currentCylinderMark;
}

// Applies only to an unfinished cylinder; a completed one is left alone. The cylinder joined the
// collection with its first point, so it has to be taken out again along with its mark.
void PointManager::CancelCylinder(Photograph* photograph) {
  if (cylinderDone || !photograph) return;
  if (currentCylinderMark) {
    if (Cylinder* c = currentCylinderMark->GetCylinder()) {
      if (featureWatcher) featureWatcher->DetachFrom(c->GetRegistration());
      featureCollection->removeSame(c);
      photograph->RemoveCylinderMark(c);
    }
  }
  CommitChanges();
  currentCylinderMark = nullptr;
  cylinderPointCount = 0;
  cylinderDone = 1;
}

// Returns the cylinder to go on with: the reference cylinder after a successful join, otherwise
// the one passed in.
Cylinder* PointManager::ReferenceCylinder(Cylinder* c) {
  PM_ASSERT(referenceManager);
  Cylinder* r = referenceManager->GetReferenceCylinder();
  if (!r || c == r || !ReferenceCylinders(c, r)) return c;
  referenceManager->CylinderDone(0);
  return r;
}

int PointManager::ReferenceCylinders(Cylinder* a, Cylinder* b) {
  PM_ASSERT(photoCollection);
  int number = 0;
  // As with points, a refusal is reported before anything has changed.
  if (photoCollection->FindCommonCylinderPhotograph(a, b, &number) == 0) {
    WarnUser(kMessageCannotReferenceCylinders, static_cast<long>(a->GetNumber()), static_cast<long>(b->GetNumber()),
             number);
    return 0;
  }
  // Both stay suspended until all marks have moved, so that neither is refitted to a half-moved
  // set.
  a->SuspendRefit();
  b->SuspendRefit();
  photoCollection->ReplaceCylinder(a, b);
  a->ResumeRefit();
  b->ResumeRefit();
  if (photoManager) {
    photoManager->RedrawFeature(a);
    photoManager->RedrawFeature(b);
  }
  return 1;
}

// Gives the mark in this photograph a new cylinder with the current properties. The mark must
// exist; the old cylinder is not changed directly.
void PointManager::UnreferenceCylinder(Cylinder* c, Photograph* photograph) {
  CylinderMark* mark = photograph->FindCylinderMark(c);
  PM_ASSERT(mark);
  auto* cylinder = new Cylinder(project, changeAgent);
  mark->SetCylinder(cylinder);
  GiveProperties(cylinder);
  featureCollection->add(cylinder);
  cylinder->SetFeatureCollection(featureCollection);
}

// Views and dialogs.

void PointManager::ActivePV(MarkingWindow* window) {
  PM_ASSERT(referenceManager);
  try {
    referenceManager->ActivePV(window);
  } catch (const Exception&) {
    ShowWarning("rm::ActivePV");
  } catch (const std::bad_alloc&) {
    ShowWarning("rm::ActivePV");
  }
  activeView = window;
  // Breaks the chain, so that the next line does not start at a mark in the previous window.
  lastMarkedPoint = nullptr;
  // Surfaces are drawn in the active window.
  if (surfaceDrawManager) surfaceDrawManager->SetView(window ? window->GetSurfaceDrawView() : nullptr);
  if (fiducialMarkingDlg && window) {
    try {
      fiducialMarkingDlg->ActivePV(window->GetPhotograph());
    } catch (const Exception&) {
      ShowWarning("fmd::ActivePV");
    } catch (const std::bad_alloc&) {
      ShowWarning("fmd::ActivePV");
    }
  }
}

// A new dialog hears of the active photograph at once, or through ActivePV later if no window is
// active. Removing the dialog also ends fiducial marking.
void PointManager::SetFiducialMarkingDlg(FiducialMarkingClient* dialog) {
  fiducialMarkingDlg = dialog;
  if (dialog && activeView)
    dialog->ActivePV(activeView->GetPhotograph());
  else if (!dialog)
    SetCurrentFiducial(nullptr);
}

void PointManager::SetCurrentFiducial(Fiducial* fiducial) {
  currentFiducial = fiducial;
  // Without an active view the fiducial is still remembered, but no tool changes.
  if (!activeView) return;
  activeView->SetToolMode(fiducial ? kToolMarkFiducial : kToolNone);
  IdleOtherViews(activeView);
}

// With a null view all windows are set to no tool.
void PointManager::IdleOtherViews(MarkingWindow* view) {
  if (!photoManager) return;
  for (int i = 0; i < photoManager->CountWindows(); ++i)
    if (MarkingWindow* w = photoManager->GetWindow(i); w && w != view) w->SetToolMode(kToolNone);
}

void PointManager::ReferenceViewUsed(MarkingWindow* view) {
  PM_ASSERT(referenceManager);
  if (referenceManager->IsReferenceView(view)) IdleOtherViews(view);
}

void PointManager::RefreshReference() {
  PM_ASSERT(referenceManager);
  // Sends the same view again. Unlike in ActivePV, exceptions go on to the caller.
  referenceManager->ActivePV(activeView);
}

void PointManager::EndAction() {
  lastMarkedPoint = nullptr;
  // Called with no mark and 1, where a completed reference passes its mark and 0.
  if (referenceManager) referenceManager->ReferenceDone(nullptr, 1);
  if (fiducialMarkingDlg) fiducialMarkingDlg->SelectNextFiducial();
}

// Feature watching.

void PointManager::WatchFeatures() {
  // Starts with a fresh watcher and attaches the features already in the collection; later ones
  // are attached one by one through Watch.
  featureWatcher = std::make_unique<RegisteredObject>(&PointManager::FeatureChanged, this);
  if (!featureCollection) return;
  for (int i = 0; i < featureCollection->count(); ++i)
    featureWatcher->AttachTo(static_cast<Feature*>(featureCollection->idAt(i))->GetRegistration());
}

// Returns 1 if the change was handled. Property changes are skipped, while a change without a hint
// counts as one that needs a redraw.
int PointManager::FeatureChanged(VObject* sender, RegisteredChange* hint) {
  if (!sender || !sender->isA(FeatureCls)) return 0;
  if (hint && hint->isA(PropertyChangeCls)) return 0;
  if (photoManager) photoManager->RedrawFeature(static_cast<Feature*>(sender));
  return 1;
}
