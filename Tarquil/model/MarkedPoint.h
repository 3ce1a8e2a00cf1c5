#pragma once

#include <memory>
#include <vector>

#include "Tarquil/model/PhotoPoint.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"

class ObjectPoint;
class Project;
class VOrdCollect;

// The image of a 3-D object point on a photograph: an ordinary mark (type 0),
// an epipolar mark (1) or a surface mark (2). Caches its photo position and the
// object-space direction of its ray.
class MarkedPoint : public PhotoPoint {
  VCLASS_DECLARE(MarkedPoint);

 public:
  enum { OrdinaryMark = 0, EpipolarMark = 1, SurfaceMark = 2 };

  MarkedPoint();
  MarkedPoint(const Point2DRandom& position, ChangeAgent* changeAgent, int type);
  // Copies position, photograph, tags, caches and type, and joins the same
  // object point; no change agent.
  MarkedPoint(const MarkedPoint& other);
  // Leaves its object point. The photograph must have released it first.
  ~MarkedPoint() override;

  ObjectPoint* GetObjectPoint() const { return objectPoint; }
  int IsMarkOf(const ObjectPoint* p) const { return objectPoint == p; }
  // Links to p (not null); a re-link is recorded for undo.
  void SetObjectPoint(ObjectPoint* p);
  void RecordObjectPointChange();
  // Forgets a point that is going away, without telling it.
  void ForgetObjectPoint() { objectPoint = nullptr; rayValid = 0; }
  int UndoChange(ChangeRecord* record) override;
  void SetPosition(const Point2DRandom& p) override;
  void SetPhotograph(Photograph* photo) override;
  int DiscardChange(ChangeRecord*) override { return 1; }

  int GetType() const { return type; }
  void SetType(int t) { type = t; }
  void InvalidateRay(int notify);
  void ClearCaches();

  // Photo position in millimetres. A failed conversion answers the last good
  // one; ok (when given) tells whether this call converted.
  Point2DRandom GetPhotoPosition(int* ok = nullptr);
  // Object-space direction of the ray; the photograph must have a camera and a
  // camera station.
  Point3DDouble* GetRayDirection();
  Point2DDouble GetRelativeImagePosition() const;
  Point2DRandom GetConvertedPhotoPosition();
  void SetPositionVariances(const Point2DRandom& p);

  int GetTag1() const { return tag1; }
  void SetTag1(int t) { tag1 = t; }
  int GetTag2() const { return tag2; }
  void SetTag2(int t) { tag2 = t; }

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetMembers();
  static bool IsLive(const MarkedPoint* mark);
  static const std::vector<MarkedPoint*>& LiveMarks();

  int CheckConsistency(Project* project, VOrdCollect* messages, int repair, int* deleteMe);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  int type = OrdinaryMark;
  Point2DRandom photoPosition;
  int photoPositionValid = 0;
  int rayValid = 0;
  std::unique_ptr<Point3DDouble> rayDirection;
  int tag1 = 0;
  int tag2 = 0;
  ObjectPoint* objectPoint = nullptr;
};
VCLASS_EXTERN(MarkedPoint);
