#pragma once

#include "Tarquil/numerics/VectorDouble.h"

// Plain 3-D point: always a 1 x 3 vector; (0, 0, 0) by default. When the triple holds
// rotation angles, omega, phi and kappa name elements 1, 2 and 3.
class Point3DDouble : public VectorDouble {
  VCLASS_DECLARE(Point3DDouble);

 public:
  Point3DDouble();
  Point3DDouble(double x, double y, double z);
  Point3DDouble(const Point3DDouble& other);
  ~Point3DDouble() override;

  using VectorDouble::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  Point3DDouble& operator=(const Point3DDouble& p);

  double& x() { return element(1); }
  double x() const { return element(1); }
  double& y() { return element(2); }
  double y() const { return element(2); }
  double& z() { return element(3); }
  double z() const { return element(3); }
  double& omega() { return element(1); }
  double omega() const { return element(1); }
  double& phi() { return element(2); }
  double phi() const { return element(2); }
  double& kappa() { return element(3); }
  double kappa() const { return element(3); }

  // this x v.
  Point3DDouble cross(const Point3DDouble& v) const;
  // Exchanges y and z in place.
  void swapYZ();

  Point3DDouble& operator+=(const Point3DDouble& p);
  Point3DDouble& operator-=(const Point3DDouble& p);
  Point3DDouble& operator*=(double f);

  static int liveCount();

 private:
  static int instances;
};

// Element-wise difference.
Point3DDouble operator-(const Point3DDouble& a, const Point3DDouble& b);

VCLASS_EXTERN(Point3DDouble);
