#pragma once

// Stand-ins of an object point and a camera station for the coordinate-transform tests:
// a fixed position with a use count, and a bare placement. The point is archivable
// (class "FakeReferencePoint") so that transforms can be written with their references.

#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/ReferencePoint.h"
#include "Tarquil/numerics/StationPlacement.h"
#include "platform/classlib/VObject.h"

class FakeReferencePoint : public VObject, public ReferencePoint {
  VCLASS_DECLARE(FakeReferencePoint);

 public:
  FakeReferencePoint() = default;
  FakeReferencePoint(double x, double y, double z) : position(x, y, z), hasPosition(true) {}

  int GetApproximation(Point3DRandom& out) override;
  void ChangeUseCount(int add) override { uses += add ? 1 : -1; }

  using VObject::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

  Point3DDouble position;
  bool hasPosition = false;
  int uses = 0;
};
VCLASS_EXTERN(FakeReferencePoint);

class FakeStation : public VObject, public StationPlacement {
 public:
  FakeStation() : rotation(3, 3) {
    for (int i = 1; i <= 3; ++i) rotation.element(i, i) = 1.0;
  }
  FakeStation(const FakeStation& other) = default;

  StationPlacement* CopyPlacement() const override { return new FakeStation(*this); }
  Point3DRandom GetPosition() const override { return position; }
  void SetPosition(const Point3DRandom& p, int reaim) override {
    position = p;
    lastReaim = reaim;
  }
  Point3DDouble GetTargetPoint() override { return target; }
  void SetTargetPoint(const Point3DDouble& t) override { target = t; }
  MatrixDouble* GetRotationMatrix() override { return &rotation; }
  void SetRotationMatrix(const MatrixDouble& m) override { rotation = m; }

  Point3DRandom position;
  Point3DDouble target;
  MatrixDouble rotation;
  int lastReaim = -1;
};
