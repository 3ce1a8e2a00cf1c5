#pragma once

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Transform.h"

class CameraStation;
class Photograph;
class Plane3D;
class VOrdCollect;

// The epipolar line of a point marked on the first station's photograph: the plane
// through both camera centres and the point's ray, cut with each image plane and
// clipped to each photograph's frame. Output: four new Point2DDouble end points in
// photo millimetres (two on the first photograph, then two on the second).
class Epipolar : public Transform {
  VCLASS_DECLARE(Epipolar);

 public:
  Epipolar() = default;
  // photoPoint in metres of the first photograph.
  Epipolar(CameraStation* station1, CameraStation* station2, const Point2DDouble& photoPoint, VOrdCollect* output);

  void SetStations(CameraStation* station1, CameraStation* station2);
  void SetPhotoPoint(const Point2DDouble& p) { photoPoint = p; }
  // 1 with the output replaced; 0 leaves it as it was.
  int ComputeEpipolarLines();

  static int ImagePlane(const Point3DDouble& position, const Point3DDouble& target, double focal, Plane3D& out);
  static int ClipLineToPhotoFrame(Photograph* photo, const Point3DDouble& direction, const Point3DDouble& point,
                                  Point2DDouble& end1, Point2DDouble& end2);
  static int IntersectSegmentWithLine(const Point2DDouble& p, const Point2DDouble& d, const Point2DDouble& s0,
                                      const Point2DDouble& s1, Point2DDouble& out);

 private:
  int Compute();

  VOrdCollect* output = nullptr;
  Point3DDouble target2;
  Point3DDouble target1;
  double focal2 = 0;
  double focal1 = 0;
  Point3DDouble rayPoint;
  Point3DDouble position2;
  Point3DDouble position1;
  Point2DDouble photoPoint;
  CameraStation* station2 = nullptr;
  CameraStation* station1 = nullptr;
};
VCLASS_EXTERN(Epipolar);
