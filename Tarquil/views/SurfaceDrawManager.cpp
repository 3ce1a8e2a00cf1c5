/*
 * Ties surface marks in a photograph window to the surface elements beneath them and maintains
 * each surface point's element and on-surface flag. During a run of marks lastElement is tried
 * first and the view's hit test second; ContinueFrom resumes a run from an existing mark. When a
 * corner moves or an element is added, the affected points are collected and retested by Reattach,
 * which borrows lastElement and leaves it null, ending the run. Positions are compared in window
 * pixels, so a view has to be set before marks are handled.
 */
#include "Tarquil/views/SurfaceDrawManager.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/views/SurfaceDrawView.h"
#include "platform/classlib/VOrdCollect.h"

VCLASS_DEFINE(SurfaceDrawManager, VObject)

#define SDM_ASSERT(expr) CALIB3_ASSERT_IN(expr, "Srfcdrwm")

void SurfaceDrawManager::SetView(SurfaceDrawView* v) {
  view = v;
  Reset();
}

Point2DDouble SurfaceDrawManager::WindowPosition(MarkedPoint* mark) {
  const Point2DRandom pos = mark->GetPosition();
  return view->LogicalToWindow(Point2DDouble(pos.x().Value(), pos.y().Value()));
}

// Gives the side of b seen from c along a, by the sign of a cross product. On one line it answers
// by order instead: with c at 0 and a at 1, b at -1 gives -1, b at 3 gives 1 and b at 1 gives 0.
int SurfaceDrawManager::Orientation(const Point2DDouble& a, const Point2DDouble& b, const Point2DDouble& c) {
  const double ux = a.x() - c.x(), uy = a.y() - c.y();
  const double vx = b.x() - c.x(), vy = b.y() - c.y();
  const double cross1 = ux * vy, cross2 = uy * vx;
  if (cross1 > cross2) return 1;
  if (cross1 < cross2) return -1;
  if (ux * vx < 0 || uy * vy < 0) return -1;
  return vx * vx + vy * vy > ux * ux + uy * uy ? 1 : 0;
}

int SurfaceDrawManager::IsInTriangle(const Point2DDouble corners[3], const VRectangle& box, const Point2DDouble& p) {
  // A cheap rejection on whole pixels; the edge test below uses the exact coordinates.
  if (!box.contains(static_cast<int>(p.x()), static_cast<int>(p.y()))) return 0;
  // By the side of p to each edge only: a point on an edge or a corner is inside
  // whichever way the corners turn (the collinear answers of Orientation would make
  // that depend on the winding).
  int negative = 0, positive = 0;
  for (int i = 0; i < 3; ++i) {
    const Point2DDouble& a = corners[i];
    const Point2DDouble& b = corners[(i + 1) % 3];
    const double cross = (a.x() - p.x()) * (b.y() - p.y()) - (a.y() - p.y()) * (b.x() - p.x());
    if (cross < 0) ++negative;
    if (cross > 0) ++positive;
  }
  // A zero product counts for neither side. For corners (0,0), (4,0), (0,4) and p (2,0) the
  // products are 0, 8 and 8, so negative stays 0 and p is inside.
  return negative == 0 || positive == 0 ? 1 : 0;
}

int SurfaceDrawManager::IsInside(const Point2DDouble& p) {
  SDM_ASSERT(lastElement && view);
  // The call below overwrites triangle and extent, so what they held before no longer counts as
  // valid.
  triangleValid = extentValid = 0;
  if (!view->GetElementTriangle(lastElement, triangle, extent)) return 0;
  return IsInTriangle(triangle, extent, p);
}

void SurfaceDrawManager::ForgetGoneElement() {
  if (!lastElement) return;
  // IsLive is asked before the pointer is followed, as the element may have been deleted. One that
  // is alive but no longer in its collection is dropped too.
  FeatureCollection* features = Feature::IsLive(lastElement) ? lastElement->GetFeatureCollection() : nullptr;
  if (!features || !features->containsSame(lastElement)) lastElement = nullptr;
}

int SurfaceDrawManager::AttachSurfaceMark(MarkedPoint* mark) {
  SDM_ASSERT(view);
  // The run's element may have been deleted or its making undone since the last point.
  ForgetGoneElement();
  auto* point = dynamic_cast<SurfacePoint*>(mark->GetObjectPoint());
  SDM_ASSERT(point);
  const Point2DDouble p = WindowPosition(mark);
  int onSurface = 1;
  if (lastElement) {
    // The run's element has priority where elements overlap. If p misses it and every other one,
    // the point still joins the run's element but is flagged off the surface; only a run without
    // an element returns 0 and leaves the point untouched.
    if (!IsInside(p)) {
      if (SurfaceElement* hit = view->HitTestElements(p))
        lastElement = hit;
      else
        onSurface = 0;
    }
  } else {
    lastElement = view->HitTestElements(p);
    if (!lastElement) return 0;
  }
  point->SetSurfaceElement(lastElement);
  point->SetOnSurface(onSurface);
  return 1;
}

void SurfaceDrawManager::ContinueFrom(MarkedPoint* mark) {
  CALIB3_ASSERT_TEXT(mark->GetType() == MarkedPoint::SurfaceMark, "mp->GetType() == MarkedPoint::SurfaceMark");
  auto* point = dynamic_cast<SurfacePoint*>(mark->GetObjectPoint());
  // With null here the next mark looks for its element by hit test alone.
  lastElement = point ? point->GetSurfaceElement() : nullptr;
}

void SurfaceDrawManager::CollectOffSurface(VOrdCollect& out) {
  ChangableCollection* marks = view->GetPhotograph()->GetSurfaceMarks();
  for (int i = 0; i < marks->count(); ++i) {
    auto* point = dynamic_cast<SurfacePoint*>(static_cast<MarkedPoint*>(marks->idAt(i))->GetObjectPoint());
    // Several marks can share one point, so duplicates are filtered out.
    if (point && !point->IsOnSurface() && !out.containsSame(point)) out.add(point);
  }
}

void SurfaceDrawManager::Reattach(VOrdCollect& points, SurfaceElement* element) {
  // IsInside tests against lastElement, so it is set for the loop and cleared at the end.
  lastElement = element;
  for (int i = 0; i < points.count(); ++i) {
    auto* point = static_cast<SurfacePoint*>(points.idAt(i));
    if (element->FindIndex(point, nullptr)) continue;
    VOrdCollect* marks = point->GetMarkedPoints();
    if (!marks || marks->count() == 0) continue;
    if (!IsInside(WindowPosition(static_cast<MarkedPoint*>(marks->idAt(0))))) continue;
    if (point->GetSurfaceElement() != element) point->SetSurfaceElement(element);
    point->SetOnSurface(1);
  }
  lastElement = nullptr;
}

// Handles two cases: a moved surface mark retests just its own point, while any other mark may be
// a corner, whose move changes the triangles of the elements using it and so affects the points on
// them.
void SurfaceDrawManager::SurfaceMarkMoved(MarkedPoint* mark) {
  SDM_ASSERT(view);
  if (mark->GetType() == MarkedPoint::SurfaceMark) {
    auto* point = dynamic_cast<SurfacePoint*>(mark->GetObjectPoint());
    if (!point) return;
    const Point2DDouble p = WindowPosition(mark);
    SurfaceElement* own = point->GetSurfaceElement();
    int on = 1;
    if (!own || !view->HitsElement(own, p)) {
      SurfaceElement* hit = view->HitTestElements(p);
      // Reached only when the point's own element misses, so an overlapping element cannot take
      // the point away. With no usable hit the point keeps its element and is only flagged off.
      if (hit && !hit->FindIndex(point, nullptr)) {
        if (hit != own) point->SetSurfaceElement(hit);
      } else {
        on = 0;
      }
    }
    // Still inside its own element: on the surface, like everywhere else here.
    if (point->IsOnSurface() != on) point->SetOnSurface(on);
    return;
  }
  ObjectPoint* corner = mark->GetObjectPoint();
  Photograph* photo = view->GetPhotograph();
  if (!corner || !corner->GetFeatureCollection()) return;
  VOrdCollect elements, points;
  VOrdCollect* features = corner->GetFeatureCollection();
  for (int i = 0; i < features->count(); ++i) {
    auto* f = static_cast<Feature*>(features->idAt(i));
    if (!f->isA(SurfaceElementCls)) continue;
    auto* e = static_cast<SurfaceElement*>(f);
    if (!e->IsMarkedIn(photo)) continue;
    elements.add(e);
    VOrdCollect* on = e->GetSurfacePoints();
    for (int k = 0; on && k < on->count(); ++k) {
      auto* sp = static_cast<SurfacePoint*>(on->idAt(k));
      if (sp->FindMarkedPoint(photo) && !points.containsSame(sp)) points.add(sp);
    }
  }
  // Each flag is cleared first, so a point ends up on the surface only if one of the elements
  // takes it back below.
  for (int i = 0; i < points.count(); ++i) static_cast<SurfacePoint*>(points.idAt(i))->SetOnSurface(0);
  for (int i = 0; i < elements.count(); ++i) Reattach(points, static_cast<SurfaceElement*>(elements.idAt(i)));
  VOrdCollect off;
  // The second round also offers the changed elements to points that were off the surface before
  // the move and may now be covered.
  CollectOffSurface(off);
  for (int i = 0; i < elements.count(); ++i) Reattach(off, static_cast<SurfaceElement*>(elements.idAt(i)));
}

// A new element can only gain points that lie off the surface; those already on another element
// stay there.
void SurfaceDrawManager::ElementAdded(SurfaceElement* element) {
  if (!view) return;
  VOrdCollect off;
  CollectOffSurface(off);
  Reattach(off, element);
}
