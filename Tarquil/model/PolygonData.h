#pragma once

#include <memory>

#include "Tarquil/model/GeomFeature.h"

// A face of an imported shape, with the features drawn inside it (not owned).
class PolygonData : public GeomFeature {
  VCLASS_DECLARE(PolygonData);

 public:
  PolygonData();
  ~PolygonData() override;

  void AddInnerFeature(GeomFeature* feature);
  VOrdCollect* GetInnerFeatures() const { return innerFeatures.get(); }
  // Unit normal of the first three points (unnormalised when degenerate).
  Point3DDouble GetNormal() const;
  // A new list: the own points, then the inner features' points not yet in it (by value).
  VOrdCollect* GetAllPoints() const;
  // Moves the face along the axis it is perpendicular to; others are left alone.
  void OffsetAlongNormal(const Point3DDouble& offset);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  std::unique_ptr<VOrdCollect> innerFeatures;
};
VCLASS_EXTERN(PolygonData);
