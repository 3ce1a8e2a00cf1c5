#pragma once

// A similarity transform fixed by three object points and the three positions they are
// to take: P1 goes onto T1, the direction P1 -> P2 onto T1 -> T2 (the distance ratio is
// the scale) and the plane of P1, P2, P3 onto the plane of T1, T2, T3, with P3 on the
// side of T3. Either triple collinear (|cos| above 0.9999) makes no transform.
//
// Roles of SetObjectPoint and of undo records: 0 origin point, 1 x-axis point,
// 2 plane point. The references are not owned.

#include "Tarquil/numerics/BasicAffine.h"

class Affine3Point : public BasicAffine {
  VCLASS_DECLARE(Affine3Point);

 public:
  Affine3Point();
  Affine3Point(const Affine3Point& other);
  ~Affine3Point() override;

  using BasicAffine::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

  // Store references only (no use counts, no undo).
  void SetPoints(ReferencePoint* origin, ReferencePoint* xAxis, ReferencePoint* plane);
  void GetPoints(ReferencePoint*& origin, ReferencePoint*& xAxis, ReferencePoint*& plane) const;
  void SetTargets(const Point3DDouble& origin, const Point3DDouble& xAxis, const Point3DDouble& plane);
  void GetTargets(Point3DDouble& origin, Point3DDouble& xAxis, Point3DDouble& plane) const;

  // Records the old reference for undo, moves the use count, stores; not dirty.
  // Every role holding oldPoint takes newPoint (use counts, undo); dirty when any did.
  // Derives the parameters when dirty, then transforms the working point.
  int Apply() override;

  int ComputeScale();
  int ComputeTranslation();
  int ComputeRotation();

  // Whether the points are collinear: a repeated point, or |cos| of the two directions
  // from a above 0.9999.
  static int IsCollinear(const Point3DDouble& a, const Point3DDouble& b, const Point3DDouble& c);
  // The rotation taking unit vector u onto unit vector v (for row vectors, u x M = v).
  static void RotationBetween(const Point3DDouble& u, const Point3DDouble& v, MatrixDouble& out);
  // The right-handed turn by theta (radians) about a unit axis, for row vectors.
  static void RotationAboutAxis(double theta, const Point3DDouble& axis, MatrixDouble* out);
  // p = p x m.
  static void RotatePoint(const MatrixDouble& m, Point3DDouble& p);
  // p times the scale (when set), plus the translation before the rotation (when set).
  void ScaleAndShift(Point3DDouble& p) const;

  int IsDirty() const { return dirty; }

 protected:
  void MarkDirty() override { dirty = 1; }
  ReferencePoint** RoleSlot(int role) override;

 private:

  ReferencePoint* originPoint = nullptr;
  Point3DDouble planeTarget;
  Point3DDouble xAxisTarget;
  Point3DDouble originTarget;
  ReferencePoint* planePoint = nullptr;
  ReferencePoint* xAxisPoint = nullptr;
  int dirty = 1;
};

VCLASS_EXTERN(Affine3Point);
