/*
 * Maintains the bounding box as two corners plus an empty flag. The Include overloads for random
 * and 2-D points convert to a plain 3-D point and end in the same growing step. The flag decides
 * whether the corners mean anything, so GetBounds and GetDiagonalLength test it first, while
 * GetSize and GetCenter compute from the corners as they stand.
 */
#include "Tarquil/numerics/Extents.h"

VCLASS_DEFINE(Extents, VObject)

Extents::Extents() : empty(1) {}

Extents::Extents(const Point3DDouble& p) : empty(1) { Include(p); }

Extents::Extents(const Extents& other) : VObject(other), empty(other.empty), minimum(other.minimum), maximum(other.maximum) {}

Extents::~Extents() = default;

Extents& Extents::operator=(const Extents& other) {
  // Needed because Reset would otherwise wipe the source before it is copied.
  if (this == &other) return *this;
  Reset();
  minimum = other.minimum;
  maximum = other.maximum;
  empty = other.empty;
  return *this;
}

void Extents::Reset() {
  minimum = Point3DDouble(0.0, 0.0, 0.0);
  maximum = Point3DDouble(0.0, 0.0, 0.0);
  empty = 1;
}

void Extents::Include(const Point3DDouble& p) {
  // The first point becomes both corners. Growing from the zero corners instead would pull the
  // origin into the box: a first point (5, 5, 5) would give a minimum of 0.
  if (empty) {
    minimum = p;
    maximum = p;
    empty = 0;
    return;
  }
  for (int i = 1; i <= 3; ++i) {
    const double v = p.element(i);
    if (v > maximum.element(i)) maximum.element(i) = v;
    // Not "v < min": a component that is not a number replaces the minimum.
    if (!(v >= minimum.element(i))) minimum.element(i) = v;
  }
}

void Extents::Include(const Point3DRandom& p) {
  Include(Point3DDouble(p.x().GetValue(), p.y().GetValue(), p.z().GetValue()));
}

void Extents::Include(const Point2DDouble& p) { Include(Point3DDouble(p.x(), p.y(), 0.0)); }

int Extents::GetBounds(Point3DDouble& min, Point3DDouble& max) const {
  if (empty) return 0;
  min = minimum;
  max = maximum;
  return 1;
}

Point3DDouble Extents::GetSize() const { return maximum - minimum; }

Point3DDouble Extents::GetCenter() const {
  Point3DDouble c(maximum);
  c += minimum;
  c *= 0.5;
  return c;
}

void Extents::Scale(double factor) {
  minimum *= factor;
  maximum *= factor;
}

double Extents::GetDiagonalLength() const {
  if (empty) return 0.0;
  return (maximum - minimum).norm();
}
