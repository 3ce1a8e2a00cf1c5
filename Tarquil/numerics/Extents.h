#pragma once

#include "platform/classlib/VObject.h"

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"

// Axis-aligned 3-D bounding box that grows point by point. While empty both corners are
// (0, 0, 0) and carry no meaning. Never archived.
class Extents : public VObject {
  VCLASS_DECLARE(Extents);

 public:
  Extents();
  explicit Extents(const Point3DDouble& p);
  Extents(const Extents& other);
  ~Extents() override;
  // Reset, then copies the corners and the empty flag.
  Extents& operator=(const Extents& other);

  void Reset();
  void Include(const Point3DDouble& p);
  // The values of x, y and z.
  void Include(const Point3DRandom& p);
  // (x, y, 0).
  void Include(const Point2DDouble& p);

  // 0 when empty (outputs untouched), else 1 and copies of the corners.
  int GetBounds(Point3DDouble& min, Point3DDouble& max) const;
  // maximum - minimum.
  Point3DDouble GetSize() const;
  // (maximum + minimum) * 0.5.
  Point3DDouble GetCenter() const;
  // Multiplies both corners as they are.
  void Scale(double factor);
  // Length of maximum - minimum; 0 when empty.
  double GetDiagonalLength() const;

 private:
  int empty;
  Point3DDouble minimum;
  Point3DDouble maximum;
};

VCLASS_EXTERN(Extents);
