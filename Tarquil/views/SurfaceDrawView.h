#pragma once

// What the surface draw manager needs of the marking view it draws in: the image
// view's coordinate conversion and the surface-element displays of its display list.
// Window positions are window pixels.

#include "Tarquil/numerics/Point2DDouble.h"

class Photograph;
class SurfaceElement;
class VRectangle;

class SurfaceDrawView {
 public:
  virtual ~SurfaceDrawView() = default;

  virtual Photograph* GetPhotograph() = 0;
  // A logical (full-resolution image) position in window pixels.
  virtual Point2DDouble LogicalToWindow(const Point2DDouble& logical) = 0;
  // The element of the surface-element display under the window position (the display
  // list's hit test with request 0x020), or null.
  virtual SurfaceElement* HitTestElements(const Point2DDouble& window) = 0;
  // The window corners and the extent of the element's display; 0 when it has none.
  virtual int GetElementTriangle(SurfaceElement* element, Point2DDouble corners[3], VRectangle& extent) = 0;
  // The element display's own hit test at the window position.
  virtual int HitsElement(SurfaceElement* element, const Point2DDouble& window) = 0;
};
