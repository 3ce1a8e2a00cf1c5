#pragma once

// The project's coordinate system: a similarity transform derived from reference object
// points. Two points and their known distance give the scale; an origin point and the
// coordinates it is to receive give the translation; the origin and two axis points give
// the rotation:
//   axis mode 0: X axis towards the X point, the Y point in the XY plane (+Y side)
//   axis mode 1: Y axis towards the Y point, the Z point in the YZ plane (+Z side)
//   axis mode 2: Z axis towards the Z point, the X point in the ZX plane (+X side)
// The parameters are derived lazily on the next Apply after a change of the references;
// missing points leave the scale or translations as they were and make the rotation the
// identity.
//
// Roles of SetObjectPoint and of undo records: 0 scalePoint1, 1 scalePoint2,
// 2 originPoint, 3 xAxisPoint, 4 yAxisPoint, 5 zAxisPoint. The references are not owned.

#include "Tarquil/numerics/BasicAffine.h"

class Affine : public BasicAffine {
  VCLASS_DECLARE(Affine);

 public:
  Affine();
  Affine(const Affine& other);
  ~Affine() override;

  // Defaults here and in the similarity part.
  void Reset();

  using BasicAffine::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

  // These six store references only: no use counts, no undo records.
  void SetScaleDistance(double distance, ReferencePoint* point1, ReferencePoint* point2);
  void GetScaleDistance(double& distance, ReferencePoint*& point1, ReferencePoint*& point2) const;
  void SetAxes(int axisMode, ReferencePoint* xPoint, ReferencePoint* yPoint, ReferencePoint* zPoint);
  void GetAxes(int& axisMode, ReferencePoint*& xPoint, ReferencePoint*& yPoint, ReferencePoint*& zPoint) const;
  void SetOrigin(const Point3DDouble& coordinates, ReferencePoint* point);
  void GetOrigin(Point3DDouble& coordinates, ReferencePoint*& point) const;

  // Records the old reference for undo, moves the use count, stores; not dirty.
  // Every role holding oldPoint takes newPoint (use counts, undo); dirty when any did.
  // Derives the parameters when dirty, then transforms the working point.
  int Apply() override;

  int ComputeScale();
  int ComputeOrigin();
  int ComputeRotation();

  int IsDirty() const { return dirty; }

 protected:
  void MarkDirty() override { dirty = 1; }
  ReferencePoint** RoleSlot(int role) override;

 private:

  int dirty = 1;
  ReferencePoint* zAxisPoint = nullptr;
  ReferencePoint* yAxisPoint = nullptr;
  ReferencePoint* xAxisPoint = nullptr;
  ReferencePoint* originPoint = nullptr;
  ReferencePoint* scalePoint2 = nullptr;
  ReferencePoint* scalePoint1 = nullptr;
  int axisMode = 0;
  Point3DDouble originCoordinates;
  double scaleDistance = 1.0;
};

VCLASS_EXTERN(Affine);
