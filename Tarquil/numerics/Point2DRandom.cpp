/*
 * Keeps a vector of two random variables with a live-object count and a versioned archive record.
 * The arithmetic is passed to the base, so the point adds no rule of its own for variances or
 * flags.
 */
#include "Tarquil/numerics/Point2DRandom.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(Point2DRandom, VectorRandom)

int Point2DRandom::instances = 0;

Point2DRandom::Point2DRandom() : VectorRandom(2) { ++instances; }

Point2DRandom::Point2DRandom(const RandomVariable& xv, const RandomVariable& yv) : VectorRandom(2) {
  // Counted after the base is built: if that throws, no destructor runs for the point and the
  // count stays right.
  ++instances;
  x() = xv;
  y() = yv;
}

Point2DRandom::Point2DRandom(const Point2DRandom& other) : VectorRandom(other) { ++instances; }

Point2DRandom::~Point2DRandom() { --instances; }

Point2DRandom& Point2DRandom::operator=(const Point2DRandom& p) {
  VectorRandom::operator=(p);
  return *this;
}

Point2DRandom& Point2DRandom::operator+=(const Point2DRandom& p) {
  VectorRandom::operator+=(p);
  return *this;
}

Point2DRandom& Point2DRandom::operator-=(const Point2DRandom& p) {
  VectorRandom::operator-=(p);
  return *this;
}

Point2DRandom& Point2DRandom::operator*=(const RandomVariable& r) {
  VectorRandom::operator*=(r);
  return *this;
}

int Point2DRandom::liveCount() { return instances; }

void Point2DRandom::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  // The qualified call avoids virtual dispatch, which would lead straight back into this function.
  VectorRandom::putTo(a);
}

void Point2DRandom::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, Point2DRandomCls, 1.0, 1.0, version)) return;
  VectorRandom::getFrom(a);
}
