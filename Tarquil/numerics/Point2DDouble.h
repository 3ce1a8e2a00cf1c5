/*
 * Gives a two-element vector named coordinates and a count of live objects, with the coordinates
 * kept in the base's elements.
 */
#pragma once

#include "Tarquil/numerics/VectorDouble.h"

// Plain 2-D point: always a 1 x 2 vector; (0, 0) by default.
class Point2DDouble : public VectorDouble {
  VCLASS_DECLARE(Point2DDouble);

 public:
  Point2DDouble();
  Point2DDouble(double x, double y);
  Point2DDouble(const Point2DDouble& other);
  ~Point2DDouble() override;

  using VectorDouble::getFrom;
  // The using-declaration keeps the base's other getFrom overloads visible, which this override
  // would otherwise hide.
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  Point2DDouble& operator=(const Point2DDouble& p);

  // Element indices start at 1.
  double& x() { return element(1); }
  double x() const { return element(1); }
  double& y() { return element(2); }
  double y() const { return element(2); }

  Point2DDouble& operator+=(const Point2DDouble& p);
  Point2DDouble& operator-=(const Point2DDouble& p);
  Point2DDouble& operator*=(double f);

  static int liveCount();

 private:
  static int instances;
};

VCLASS_EXTERN(Point2DDouble);
