/*
 * Keeps the points of lines, surface elements and cylinders, and the links back from those points.
 * Features enter a global list of living ones when constructed and leave it when destroyed;
 * GetMembers, IsLive and the last repair pass of FeatureCollection read it. Adding, replacing and
 * destroying update the feature's list and the point's list together, so they must not be
 * bypassed. FeatureCollection swaps points across its features, merging those that become equal,
 * and restores the links to itself after reading.
 */
#include "Tarquil/model/Feature.h"

#include <algorithm>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/SurfaceElement.h"

VCLASS_DEFINE(Feature, VObject)
VCLASS_DEFINE(FeatureCollection, ChangableCollection)

namespace {

std::vector<Feature*>& Live() {
  // A local static exists from its first use on, even for a feature constructed during program
  // start.
  static std::vector<Feature*> live;
  return live;
}

void AppendMessage(VOrdCollect* messages, int id, int a = 0, int b = 0) {
  // Each message is a new string that the receiver of the list has to delete; a null list drops
  // it.
  if (messages) messages->add(new VString(FormatTextId(id, a, b).c_str()));
}

}  // namespace

// The other constructors delegate to this one, so a feature is registered exactly once.
Feature::Feature() : points(std::make_unique<VOrdCollect>()) { Live().push_back(this); }

Feature::Feature(int max) : Feature() { maxElements = max; }

Feature::Feature(ChangeAgent* agent, int max) : Feature(max) { changeAgent = agent; }

Feature::~Feature() {
  if (points) {
    for (int i = 0; i < points->count(); ++i) {
      auto* p = static_cast<ObjectPoint*>(points->idAt(i));
      // A point may have been destroyed before the feature, so it is looked up among the living
      // before it is called.
      if (ObjectPoint::IsLive(p)) p->RemoveFeature(this);
    }
  }
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::unique_ptr<VOrdCollect> Feature::GetMembers() {
  auto members = std::make_unique<VOrdCollect>();
  for (Feature* f : Live()) members->add(f);
  return members;
}

bool Feature::IsLive(const Feature* f) {
  const auto& live = Live();
  return std::find(live.begin(), live.end(), f) != live.end();
}

Colour Feature::GetColour(Project*) { return Colour(255, 255, 255); }

ObjectName* Feature::GetObjectName(int) { return objectName; }

void Feature::SetObjectName(ObjectName* name) {
  objectName = name;
  PropertyChange hint;
  registration.NotifyChange(this, &hint);
}

void Feature::SetMaterial(Material* m) {
  material = m;
  PropertyChange hint;
  registration.NotifyChange(this, &hint);
}

void Feature::AddPoint(ObjectPoint* point) {
  points->add(point);
  // Counts additions. RemovePoint does not lower it, so it can be larger than the list.
  ++numElements;
  point->AddFeature(this);
  MODEL_ASSERT(numElements <= maxElements, "numElements <= maxElements");
}

bool Feature::FindIndex(const ObjectPoint* point, int* index) const {
  const int i = points ? points->indexOfSame(point) : -1;
  if (index) *index = i;
  return i >= 0;
}

ObjectPoint* Feature::GetPoint(int index) const {
  MODEL_ASSERT(index <= maxElements, "index <= maxElements");
  if (!points || index < 0 || index >= points->count()) return nullptr;
  return static_cast<ObjectPoint*>(points->idAt(index));
}

void Feature::ReplacePoint(ObjectPoint* newPoint, int index) {
  MODEL_ASSERT(index <= maxElements, "index <= maxElements");
  ObjectPoint* old = GetPoint(index);
  MODEL_ASSERT(old, "badObjectPoint");
  if (changeAgent) {
    // The old point is recorded before it is replaced. Undoing goes back through ReplacePoint, so
    // with an agent set the undo submits a record of its own for the point it takes out.
    changeAgent->SubmitChange(new FeatureChange(
        index, old, this, [this](ChangeRecord* r) { return UndoPointChange(r); },
        [](ChangeRecord*) { return 1; }, [](ChangeRecord*, ChangeRecord*) { return 0; }));
  }
  points->replaceAt(index, newPoint);
  old->RemoveFeature(this);
  newPoint->AddFeature(this);
  registration.NotifyListeners(this);
}

void Feature::RemovePoint(ObjectPoint* point) {
  // Unlike ReplacePoint, this tells neither the point nor the listeners.
  if (points) points->removeSame(point);
}

int Feature::AllPointsSolved() const {
  if (!points) return 0;
  for (int i = 0; i < points->count(); ++i)
    if (!static_cast<ObjectPoint*>(points->idAt(i))->CanComputeApproximation(0)) return 0;
  // A feature with an empty list counts as solved; one without a list does not.
  return 1;
}

int Feature::UndoPointChange(ChangeRecord* record) {
  auto* change = dynamic_cast<FeatureChange*>(record);
  if (!change) return 0;
  ReplacePoint(change->GetObjectPoint<ObjectPoint>(), change->GetIndex());
  return 1;
}

bool Feature::isEqual(const VObject* other) const {
  auto* f = dynamic_cast<const Feature*>(other);
  if (!f || f->numElements != numElements || !points) return false;
  // Order does not matter: a line from A to B equals one from B to A. The lookup goes one way,
  // from this feature's points into the other's, so a feature holding A twice would match one
  // holding A and B.
  for (int i = 0; i < points->count(); ++i)
    if (!f->FindIndex(static_cast<ObjectPoint*>(points->idAt(i)), nullptr)) return false;
  return true;
}

int Feature::CheckConsistency(Project*, VOrdCollect* messages, int pass) {
  // Pass 0 reports and pass 1 repairs; other passes have nothing to do for a single feature.
  if (pass != 0 && pass != 1) return 1;
  if (!points) {
    AppendMessage(messages, 827);
    return 0;
  }
  // The items are counted by walking the list and compared with the count it stores.
  const int walked = CountItems(points.get());
  if (walked != points->count()) {
    if (pass == 0) {
      AppendMessage(messages, 828, walked, points->count());
      return 0;
    }
    RebuildCollection(points.get());
    AppendMessage(messages, 829, points->count());
  }
  return 1;
}

void Feature::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putLong(maxElements);
  a.putLong(numElements);
  a.putObject(points.get(), 0);
  a.putObject(material, 0);
  a.putObject(objectName, 0);
}

void Feature::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, FeatureCls, 1.0, 1.1);
  // Taken before the record overwrites it. A negative value means that the class sets no maximum,
  // and the comparison is skipped.
  const int classMax = maxElements;  // a line's 2, a surface element's 3, ...
  maxElements = static_cast<int>(ModelArchive::ReadLong(a));
  numElements = static_cast<int>(ModelArchive::ReadLong(a));
  points.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
  if (!points) points = std::make_unique<VOrdCollect>();
  ModelArchive::ElementsAre<ObjectPoint>(a, points.get());
  // Counts that do not fit the class are a damaged file. The count of points added may
  // exceed the list (a destroyed point leaves the list and not the count), never the
  // maximum.
  if ((classMax >= 0 && maxElements != classMax) || numElements < 0 || numElements > maxElements ||
      points->count() > maxElements) {
    // A line whose record says maximum 3 is refused, because its class says 2. A line with count 2
    // and one remaining point is accepted.
    ModelArchive::Refuse(a);
    maxElements = classMax;
    numElements = 0;
    // Points first written here would belong to nobody now.
    for (int i = points->count() - 1; i >= 0; --i)
      ModelArchive::Discard(a, points->idAt(i));
    // Emptied so that the destructor does not call points that have just been discarded.
    points->reset();
    return;
  }
  // Records before 1.1 end here, without material or name.
  if (v >= 1.1) {
    material = ModelArchive::Read<Material>(a);
    objectName = ModelArchive::ReadName(a, legacyName, this);
  }
  // Done last, so that a refused record leaves no point linked to this feature.
  for (int i = 0; i < points->count(); ++i) static_cast<ObjectPoint*>(points->idAt(i))->AddFeature(this);
}

FeatureCollection::~FeatureCollection() = default;

void FeatureCollection::SetChangeAgent(ChangeAgent* agent) {
  ChangableCollection::SetChangeAgent(agent);
  for (int i = 0; i < count(); ++i) static_cast<Feature*>(idAt(i))->SetChangeAgent(agent);
}

void FeatureCollection::replacePoint(ObjectPoint* oldPoint, ObjectPoint* newPoint) {
  for (int i = 0; i < count(); ++i) {
    auto* feature = static_cast<Feature*>(idAt(i));
    int k = -1;
    if (!feature || !feature->FindIndex(oldPoint, &k)) continue;
    // The probe is the feature as it would look after the exchange. It is compared with the others
    // before the real feature is changed, so a duplicate never enters the collection.
    std::unique_ptr<Feature> probe;
    if (feature->isA(LineCls))
      probe = std::make_unique<Line>();
    else if (feature->isA(SurfaceElementCls))
      probe = std::make_unique<SurfaceElement>();
    else  // a cylinder: a plain feature of its size
      probe = std::make_unique<Feature>(feature->GetMaxElements());
    for (int j = 0; j < feature->GetPoints()->count(); ++j)
      probe->AddPoint(j == k ? newPoint : static_cast<ObjectPoint*>(feature->GetPoints()->idAt(j)));
    // A feature that already holds the new point collapses: it is its own match. Its
    // probe holds a point twice and would also match other features that hold both.
    Feature* found = feature->FindIndex(newPoint, nullptr) ? feature : FindEqualFeature(probe.get(), 0);
    // Until it is destroyed, the probe stands in the list of living features and in the feature
    // lists of its points, so it goes before anything is changed.
    probe.reset();
    if (found) {
      if (found != feature && found->isA(SurfaceElementCls) && feature->isA(SurfaceElementCls))
        static_cast<SurfaceElement*>(found)->TakeSurfacePointsFrom(static_cast<SurfaceElement*>(feature));
      // A line from A to B collapses when B is replaced by A, and leaves the collection. The next
      // feature then moves into its place, hence the step back of i.
      removeSame(feature);
      --i;
    } else {
      feature->ReplacePoint(newPoint, k);
    }
  }
}

Feature* FeatureCollection::FindEqualFeature(Feature* probe, int start) const {
  for (int i = std::max(start, 0); i < count(); ++i) {
    auto* f = static_cast<Feature*>(idAt(i));
    if (f && probe->isEqual(f)) return f;
  }
  return nullptr;
}

int FeatureCollection::CheckConsistency(Project* project, VOrdCollect* messages, int pass) {
  if (pass == 3) {
    // Only this collection's features: probes and other projects' features stay out.
    VOrdCollect own;
    std::unique_ptr<VOrdCollect> members = Feature::GetMembers();
    for (int i = 0; i < members->count(); ++i)
      if (static_cast<Feature*>(members->idAt(i))->GetFeatureCollection() == this) own.add(members->idAt(i));
    if (own.count() != count()) {
      // Named with its class so that an override of reset is not called; the list alone is emptied
      // and filled again from the living features.
      VOrdCollect::reset();
      for (int i = 0; i < own.count(); ++i) add(own.idAt(i));
      AppendMessage(messages, 808, count());
    }
    return 1;
  }
  int result = 1;
  const int walked = CountItems(this);
  if (walked != count()) {
    if (pass == 0) {
      AppendMessage(messages, 809, walked, count());
      // An unrepaired difference makes the check fail, while a rebuilt list in pass 1 leaves the
      // result at 1.
      result = 0;
    } else if (pass == 1) {
      RebuildCollection(this);
      AppendMessage(messages, 810, count());
    }
  }
  // Runs backwards, so that a feature leaving the collection during its check would shift only
  // those already visited.
  for (int i = count() - 1; i >= 0; --i) {
    auto* f = static_cast<Feature*>(idAt(i));
    if (f && !f->CheckConsistency(project, messages, pass)) result = 0;
  }
  return result;
}

void FeatureCollection::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  ChangableCollection::putTo(a);
}

void FeatureCollection::getFrom(VArchiver& a) {
  ReadArchiveVersion(a, FeatureCollectionCls, 1.0, 1.0);
  ChangableCollection::getFrom(a);
  ModelArchive::ElementsAre<Feature>(a, this);
  // Features do not archive their collection, so the link is set again here. Pass 3 of the check
  // finds its members by this link.
  for (int i = 0; i < count(); ++i) static_cast<Feature*>(idAt(i))->SetFeatureCollection(this);
}
