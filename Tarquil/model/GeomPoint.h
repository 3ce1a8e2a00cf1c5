#pragma once

#include "Tarquil/model/GeomFeature.h"

// A named point of an imported shape; its location is its first (only) point.
// Control points take their coordinates from one.
class GeomPoint : public GeomFeature {
  VCLASS_DECLARE(GeomPoint);

 public:
  GeomPoint();
  explicit GeomPoint(Point3DDouble* point);
  // A new copy of the other's point, its name and its precision.
  explicit GeomPoint(const GeomPoint& other);
  ~GeomPoint() override;

  Point3DDouble* GetPoint() const { return GeomFeature::GetPoint(0); }
  void SetName(const VString& text) { name = text; }
  const VString& GetName() const { return name; }
  void SetPrecision(double p) { precision = p; }
  double GetPrecision() const { return precision; }

  // Equal to a GeomPoint on the very same point object.
  bool isEqual(const VObject* other) const override;

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  double precision = 0.0;
  VString name;
};
VCLASS_EXTERN(GeomPoint);
