#pragma once

#include "Tarquil/numerics/Point2DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VRectangle.h"

class MarkedPoint;
class SurfaceDrawView;
class SurfaceElement;
class SurfacePoint;
class VOrdCollect;

// Decides on which surface element a surface point lies while the user draws on
// surfaces: a mark lies on the element whose displayed triangle holds its window
// position (edges and corners count as inside). The element of the last point is
// kept so that a drawing run stays on it.
class SurfaceDrawManager : public VObject {
  VCLASS_DECLARE(SurfaceDrawManager);

 public:
  SurfaceDrawManager() = default;
  SurfaceDrawManager(const SurfaceDrawManager&) = delete;
  SurfaceDrawManager& operator=(const SurfaceDrawManager&) = delete;
  ~SurfaceDrawManager() override = default;

  void SetView(SurfaceDrawView* view);
  SurfaceDrawView* GetView() const { return view; }
  // The next surface point starts a new run.
  void Reset() { lastElement = nullptr; }
  // Attaches a new surface mark's point; 0 when no element can be found.
  int AttachSurfaceMark(MarkedPoint* mark);
  // Continues the run on the element of an existing surface mark.
  void ContinueFrom(MarkedPoint* mark);
  void SurfaceMarkMoved(MarkedPoint* mark);
  // Off-surface points inside the new element join it.
  void ElementAdded(SurfaceElement* element);

  // Whether the window position lies in the last element's triangle.
  int IsInside(const Point2DDouble& p);
  // +1 or -1 by the side of c relative to the line a-b; for collinear points -1 when c
  // lies between a and b, else +1 when b is farther from c than a, else 0.
  static int Orientation(const Point2DDouble& a, const Point2DDouble& b, const Point2DDouble& c);
  // The same test on a given triangle and extent.
  static int IsInTriangle(const Point2DDouble corners[3], const VRectangle& extent, const Point2DDouble& p);

  // The element of the run, as last used (it may have gone since).
  SurfaceElement* GetLastElement() const { return lastElement; }

 private:
  Point2DDouble WindowPosition(MarkedPoint* mark);
  // Drops the last element when it is no longer in the project.
  void ForgetGoneElement();
  // Surface points of the view photograph's surface marks that are off the surface.
  void CollectOffSurface(VOrdCollect& out);
  void Reattach(VOrdCollect& points, SurfaceElement* element);

  Point2DDouble triangle[3];
  VRectangle extent;
  int triangleValid = 0;
  int extentValid = 0;
  SurfaceDrawView* view = nullptr;
  SurfaceElement* lastElement = nullptr;
};
VCLASS_EXTERN(SurfaceDrawManager);
