/*
 * Implements the rectangle's conversions, its set operations and the VObject copy and compare
 * hooks. The position is stored as four edges; corner-and-size and centre-and-size forms are
 * turned into edges by set() and derived again by get(), so no separate size can go stale.
 * Operations that return a rectangle build a new one and leave both operands as they were.
 */
#include "platform/classlib/VRectangle.h"

#include <algorithm>


VCLASS_DEFINE(VRectangle, VObject)

VRectangle::~VRectangle() = default;

// An unlisted form leaves the edges unchanged.
void VRectangle::set(Form form, int a, int bb, int c, int d) {
  switch (form) {
    case Corners:
      l = a; t = bb; r = c; b = d;
      break;
    case CornerDim:
      l = a; t = bb; r = a + c; b = bb + d;
      break;
    case CenterDim:
      // Left and top must be assigned first, since right and bottom add the full size to them.
      // With centre 10 and width 5, left is 10 - 2 = 8 and right 8 + 5 = 13, so an odd width is
      // kept.
      l = a - c / 2; t = bb - d / 2; r = l + c; b = t + d;
      break;
  }
}

void VRectangle::get(Form form, int* a, int* bb, int* c, int* d) const {
  int v[4];
  switch (form) {
    case Corners: v[0] = l; v[1] = t; v[2] = r; v[3] = b; break;
    case CornerDim: v[0] = l; v[1] = t; v[2] = width(); v[3] = height(); break;
    case CenterDim: v[0] = centreX(); v[1] = centreY(); v[2] = width(); v[3] = height(); break;
    default: v[0] = v[1] = v[2] = v[3] = 0; break;
  }
  // A null pointer skips that value, so a caller can ask for just the ones it needs.
  if (a) *a = v[0];
  if (bb) *bb = v[1];
  if (c) *c = v[2];
  if (d) *d = v[3];
}

VRectangle VRectangle::normalized() const {
  return VRectangle(Corners, std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
}

VRectangle VRectangle::unionWith(const VRectangle& o) const {
  // When both are empty, this rectangle comes back with its own edges, not zeros.
  if (o.isEmpty()) return *this;
  if (isEmpty()) return o;
  return VRectangle(Corners, std::min(l, o.l), std::min(t, o.t), std::max(r, o.r), std::max(b, o.b));
}

VRectangle VRectangle::intersection(const VRectangle& o) const {
  VRectangle x(Corners, std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b));
  // Spans 0..10 and 50..60 give left 50 and right 10, which isEmpty() catches; such crossed edges
  // are replaced by zeros.
  return x.isEmpty() ? VRectangle() : x;
}

bool VRectangle::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VRectangle*>(other);
  return o && *o == *this;
}

bool VRectangle::copyFrom(const VObject* other) {
  // The cast gives null for a null pointer or another type, and the edges then stay as they were.
  auto* o = dynamic_cast<const VRectangle*>(other);
  if (!o) return false;
  l = o->l; t = o->t; r = o->r; b = o->b;
  return true;
}

bool VRectangle::copyTo(VObject* other) const {
  auto* o = dynamic_cast<VRectangle*>(other);
  return o && o->copyFrom(this);
}
