#pragma once

// Repaint requests of an image view collected while a pan is in progress: while
// deferring, refreshes and invalidations only grow one pending rectangle, which is
// performed once when deferring ends.
//
//   UpdateDeferral d;                       // deferring from the start
//   d.Invalidate(VRectangle(...));           // false: collected
//   std::optional<VRectangle> r = d.SetDeferUpdates(0);   // the union, once

#include <optional>

#include "platform/classlib/VRectangle.h"

class UpdateDeferral {
 public:
  bool IsDeferring() const { return deferUpdates != 0; }
  // The flag; ending the deferral hands out the pending rectangle (and forgets it).
  std::optional<VRectangle> SetDeferUpdates(int flag);
  // A request for the whole client area: true when it is to be performed now.
  bool Refresh(int clientWidth, int clientHeight);
  // A request for a rectangle: true when it is to be performed now. A rectangle of
  // zero width or height is ignored (false).
  bool Invalidate(const VRectangle& rect);
  const std::optional<VRectangle>& GetPending() const { return pendingRect; }

 private:
  int deferUpdates = 1;
  std::optional<VRectangle> pendingRect;
};
