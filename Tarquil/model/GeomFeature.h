#pragma once

#include <memory>

#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

class Extents;

// A face, line or point of an imported shape: a colour code and a list of points
// (the list is owned; inside a shape the points belong to the shape's vertex list).
class GeomFeature : public VObject {
  VCLASS_DECLARE(GeomFeature);

 public:
  GeomFeature() = default;
  GeomFeature(const GeomFeature&) = delete;
  GeomFeature& operator=(const GeomFeature&) = delete;
  ~GeomFeature() override;

  VObject* AddPoint(Point3DDouble* point);
  Point3DDouble* GetPoint(int index) const;
  int GetNumberOfPoints() const { return points ? points->count() : 0; }
  VOrdCollect* GetPoints() const { return points.get(); }
  // Replaces the point at the index, deleting the old one.
  void ReplacePoint(int index, Point3DDouble* point);
  void SetColourCode(int code) { colourCode = code; }
  int GetColourCode() const { return colourCode; }
  Extents GetExtents() const;

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 protected:
  void ReadFeaturePart(VArchiver& a);

  int colourCode = 4;
  std::unique_ptr<VOrdCollect> points;
};
VCLASS_EXTERN(GeomFeature);
