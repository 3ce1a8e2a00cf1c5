#pragma once

#include "Tarquil/model/Feature.h"

class BasicAffine;
class OwningOrdCollect;
class Point3DDouble;

// A straight segment between two object points, of kind 0 or 1.
class Line : public Feature {
  VCLASS_DECLARE(Line);

 public:
  Line();
  Line(ChangeAgent* agent, int kind);
  ~Line() override;

  int GetLineKind() const { return lineKind; }
  // A material of a kind other than 0 is stored as null.
  void SetMaterial(Material* m) override;

  // The end points (transformed, scaled, z flipped on request) and, for sides > 0, two
  // new circles of sides points around the ends. 0, with no collections, on failure.
  int BuildWireframe(int sides, OwningOrdCollect** starts, OwningOrdCollect** ends, Point3DDouble endPoints[2],
                     double radius, BasicAffine* transform, double scale, int flipZ);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  int lineKind = 0;
};
VCLASS_EXTERN(Line);

// The wireframe of a tube of the radius from e0 to e1, as Line::BuildWireframe gives it
// (lines and cylinders share it).
int BuildWireframeTube(const Point3DDouble& e0, const Point3DDouble& e1, int sides, OwningOrdCollect** starts,
                       OwningOrdCollect** ends, Point3DDouble endPoints[2], double radius, BasicAffine* transform,
                       double scale, int flipZ);
