#pragma once

#include <memory>
#include <vector>

#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Regression.h"

class Cylinder;
class CylinderMark;
class Photograph;
class Plane3D;
class PhotoPoint;
class VOrdCollect;

// Fits a cylinder's axis and radius to the viewing rays of its marks' outline
// points: each ray touches the cylinder. Parameters: axis elevation and azimuth,
// two coordinates of an axis point (the third, solveFor, held at 0), radius.
class FitCylinder : public Regression {
  VCLASS_DECLARE(FitCylinder);

 public:
  FitCylinder() = default;
  explicit FitCylinder(Cylinder* c);
  ~FitCylinder() override;

  // 1 with the axis end points and radius written to the cylinder; 0 leaves it alone.
  int Run();
  void SetLeftOut(int index) { leftOut = index; }
  int GetSolveFor() const { return solveFor; }

  void CylinderResiduals(const double* x, double* f, int& code);
  void CylinderJacobian(const double* x, double* jacobian, int& code);

  // New planes, owned by the caller; null when they cannot be made.
  Plane3D* PlaneThroughStation(Photograph* photo, const Point2DRandom& a, const Point2DRandom& b);
  Plane3D* MidPlane(CylinderMark* m);
  Plane3D* SidePlane(int side, CylinderMark* m);

  // Appends, for every mark of the working list (the cylinder's marks before a run), the
  // mark and its two side planes (new, owned by the caller); a mark whose planes cannot
  // both be made is left out.
  void CollectPlanes(VOrdCollect* list);
  // Intersects the two planes; each mark's station adds its distance from that line to
  // sum and, when nearer than best, makes the line the best one. 0 when the planes do
  // not meet or a mark has no station.
  static int BestAxisFromPlanes(const Plane3D& a, const Plane3D& b, CylinderMark* m1, CylinderMark* m2, double* best,
                                Point3DDouble& linePoint, Point3DDouble& lineDirection, double* sum);

  // The lens-corrected viewing ray of an image position: 0 when it cannot be formed.
  static int ViewingRay(Photograph* photo, const Point2DRandom& pixel, Point3DDouble& origin, Point3DDouble& direction);

 private:
  int BuildRays();
  int PrepareStart(int* m);
  void AxisPoint(const double* x, Point3DDouble& p) const;
  void AxisEnds(Point3DDouble ends[2]);

  int solveFor = -1;
  int leftOut = -1;
  Cylinder* cylinder = nullptr;
  std::vector<Point3DDouble> rayOrigins;
  std::vector<Point3DDouble> rayDirections;
  std::vector<CylinderMark*> cmarks;
};
VCLASS_EXTERN(FitCylinder);
