// Project-wide queries over the points, cameras, stations and features.

#include <algorithm>
#include <cstring>
#include <memory>

#include "Tarquil/framework/Progress.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/BasicAffine.h"

namespace {

ObjectPoint* PointAt(ChangableCollection* c, int i) { return static_cast<ObjectPoint*>(c->idAt(i)); }

}  // namespace

// A nonzero flag resumes refitting and zero suspends it, for every cylinder among the features;
// other features are passed over.
void Project::EnableCylinderRefits(int flag) {
  for (int i = 0; i < features.count(); ++i) {
    auto* c = dynamic_cast<Cylinder*>(features.idAt(i));
    if (!c) continue;
    if (flag)
      c->ResumeRefit();
    else
      c->SuspendRefit();
  }
}

// Returns the names as an array closed by a null pointer, or null if there are no cameras. The
// caller must free each string and then the array, both with delete[].
char** Project::GetProjectCameraNames() {
  if (!projCameras || projCameras->count() == 0) return nullptr;
  const int n = projCameras->count();
  auto** names = new char*[n + 1];
  for (int i = 0; i < n; ++i) {
    auto* camera = dynamic_cast<Camera*>(projCameras->idAt(i));
    // An entry that is not a camera yields an empty name, so positions still match the project's
    // list. The local string keeps the characters available while they are copied.
    const VString name = camera ? camera->GetName() : VString();
    const char* text = name.gets();
    names[i] = new char[std::strlen(text) + 1];
    std::strcpy(names[i], text);
  }
  names[n] = nullptr;
  return names;
}

// Stops at the first point that can be computed, looking through the object, epipolar and surface
// points in that order.
int Project::AnyPointComputable() {
  for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints})
    for (int i = 0; i < c->count(); ++i)
      if (PointAt(c, i)->CanComputeApproximation(0)) return 1;
  return 0;
}

// The two counts do not overlap: a fixed point is not tested for computability. Either result
// pointer may be null.
void Project::CountFixedPoints(int* fixedCount, int* computableCount) {
  int fixedPoints = 0, computable = 0;
  for (int i = 0; i < objectPoints.count(); ++i) {
    ObjectPoint* p = PointAt(&objectPoints, i);
    if (p->IsFixed())
      ++fixedPoints;
    else if (p->CanComputeApproximation(0))
      ++computable;
  }
  if (fixedCount) *fixedCount = fixedPoints;
  if (computableCount) *computableCount = computable;
}

int Project::CountImagedControlPoints() {
  int n = 0;
  for (int i = 0; i < objectPoints.count(); ++i) {
    ObjectPoint* p = PointAt(&objectPoints, i);
    // The ray test is the one CountImagedPoints uses, so these points are a subset of those.
    if (p->IsControl() && p->GetNumberOfPhotographs(4) >= 1) ++n;
  }
  return n;
}

double Project::GetLargestStationCoordinate() {
  MODEL_ASSERT(cameraLayout, "cameraLayout");
  double largest = 0;
  // Without a layout or stations the loop does not run and the result is 0.
  ChangableCollection* stations = cameraLayout ? cameraLayout->GetStations() : nullptr;
  for (int i = 0; stations && i < stations->count(); ++i) {
    const Point3DRandom p = static_cast<CameraStation*>(stations->idAt(i))->GetPosition();
    largest = std::max({largest, p.x().GetValue(), p.y().GetValue(), p.z().GetValue()});
  }
  return largest;
}

// Builds a box around all points with a known position, mapped by the transform if one is given.
// The points themselves are not changed, as the transform works on a local copy.
Extents Project::GetPointExtents(BasicAffine* transform) {
  Extents box;
  const int total = objectPoints.count() + epipolarPoints.count() + surfacePoints.count();
  Progress progress(33, 0, total - 1);
  // Runs on across the three collections, so that progress climbs once to the total instead of
  // restarting with each.
  int step = 0;
  for (ChangableCollection* c : {&objectPoints, &epipolarPoints, &surfacePoints}) {
    for (int i = 0; i < c->count(); ++i, ++step) {
      ObjectPoint* op = PointAt(c, i);
      Point3DDouble p;
      bool known = false;
      // A control point takes its given coordinates, or its stored position if it has none. Other
      // points need an approximation and are left out without one.
      if (c == &objectPoints && op->IsControl()) {
        const GeomPoint* g = op->GetControlPoint();
        const Point3DDouble* at = g ? g->GetPoint() : nullptr;
        const Point3DRandom stored = op->GetPosition();
        p = at ? *at : Point3DDouble(stored.x().GetValue(), stored.y().GetValue(), stored.z().GetValue());
        known = true;
      } else {
        Point3DRandom a;
        if (op->GetApproximation(a)) {
          p = Point3DDouble(a.x().GetValue(), a.y().GetValue(), a.z().GetValue());
          known = true;
        }
      }
      // A point without a position, or one the transform cannot map, has no place.
      if (known && (!transform || transform->TransformPoint(p))) box.Include(p);
      progress.SetValue(step);
    }
  }
  return box;
}

// Lets the photographs that mark an element vote on which way it should face, and flips it if more
// of them see its back.
void Project::OrientSurfaceElements() {
  for (int i = 0; i < features.count(); ++i) {
    auto* e = dynamic_cast<SurfaceElement*>(features.idAt(i));
    if (!e) continue;
    std::unique_ptr<VOrdCollect> photos(photographs.GetPhotographsMarking(e));
    int facing = 0, away = 0;
    for (int k = 0; photos && k < photos->count(); ++k) {
      int notMarked = 0;
      const int faces = e->FacesPhotograph(static_cast<Photograph*>(photos->idAt(k)), &notMarked);
      // A photograph reported as not marking the element has no vote.
      if (notMarked) continue;
      if (faces)
        ++facing;
      else
        ++away;
    }
    // One facing and two away flips the element. A tie, including no votes at all, leaves it as it
    // is.
    if (facing < away) e->Flip();
  }
}
