#pragma once

#include "Tarquil/numerics/VectorRandom.h"

// 3-D point of random variables: always a 1 x 3 vector, zeros by default. When the triple
// holds rotation angles, omega, phi and kappa name elements 1, 2 and 3.
class Point3DRandom : public VectorRandom {
  VCLASS_DECLARE(Point3DRandom);

 public:
  Point3DRandom();
  Point3DRandom(const RandomVariable& x, const RandomVariable& y, const RandomVariable& z);
  Point3DRandom(const Point3DRandom& other);
  ~Point3DRandom() override;

  using VectorRandom::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  Point3DRandom& operator=(const Point3DRandom& p);

  RandomVariable& x() { return element(1); }
  const RandomVariable& x() const { return element(1); }
  RandomVariable& y() { return element(2); }
  const RandomVariable& y() const { return element(2); }
  RandomVariable& z() { return element(3); }
  const RandomVariable& z() const { return element(3); }
  RandomVariable& omega() { return element(1); }
  const RandomVariable& omega() const { return element(1); }
  RandomVariable& phi() { return element(2); }
  const RandomVariable& phi() const { return element(2); }
  RandomVariable& kappa() { return element(3); }
  const RandomVariable& kappa() const { return element(3); }

  // this x v in random-variable arithmetic: each component is fixed only when all four of
  // its factors are.
  Point3DRandom cross(const Point3DRandom& v) const;
  // Exchanges the y and z random variables whole.
  void swapYZ();

  Point3DRandom& operator+=(const Point3DRandom& p);
  Point3DRandom& operator-=(const Point3DRandom& p);
  Point3DRandom& operator*=(const RandomVariable& r);

  static int liveCount();

 private:
  static int instances;
};

// The three random-variable differences.
Point3DRandom operator-(const Point3DRandom& a, const Point3DRandom& b);

VCLASS_EXTERN(Point3DRandom);
