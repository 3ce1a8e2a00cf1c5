/*
 * Names the two elements of a random-variable vector x and y and counts the live points; the data
 * itself stays in the base.
 */
#pragma once

#include "Tarquil/numerics/VectorRandom.h"

// 2-D point of random variables: always a 1 x 2 vector, zeros by default.
class Point2DRandom : public VectorRandom {
  VCLASS_DECLARE(Point2DRandom);

 public:
  Point2DRandom();
  // Both copied whole (value, variance, flag).
  Point2DRandom(const RandomVariable& x, const RandomVariable& y);
  Point2DRandom(const Point2DRandom& other);
  ~Point2DRandom() override;

  using VectorRandom::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  Point2DRandom& operator=(const Point2DRandom& p);

  // Hands out the element itself, so a caller can change its value, variance or flag in place.
  RandomVariable& x() { return element(1); }
  const RandomVariable& x() const { return element(1); }
  RandomVariable& y() { return element(2); }
  const RandomVariable& y() const { return element(2); }

  Point2DRandom& operator+=(const Point2DRandom& p);
  Point2DRandom& operator-=(const Point2DRandom& p);
  Point2DRandom& operator*=(const RandomVariable& r);

  static int liveCount();

 private:
  // Shared by all points: raised by each constructor, lowered by the destructor and untouched by
  // assignment.
  static int instances;
};

VCLASS_EXTERN(Point2DRandom);
