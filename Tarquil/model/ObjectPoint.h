#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "Tarquil/numerics/Point3DRandom.h"

class MarkedPoint;
class Photograph;

// A 3-D point of the project, seen through its marks on the photographs.
// Only what the marks and photographs rely on is here so far: the list of
// marks and the approximate position.
class ObjectPoint : public VObject {
  VCLASS_DECLARE(ObjectPoint);

 public:
  ObjectPoint();
  ~ObjectPoint() override;

  VOrdCollect* GetMarkedPoints() const { return markedPoints.get(); }
  // Adds unless present (identity).
  void AddMarkedPoint(MarkedPoint* mark);
  // Drops the mark; the point is not deleted here.
  void RemoveMarkedPoint(MarkedPoint* mark);
  // The mark of this point on that photograph, or null.
  MarkedPoint* FindMarkedPoint(const Photograph* photograph) const;
  // Marked on more than one photograph.
  int IsReferenced() const;
  int IsControl() const { return control; }
  void SetControlFlag(int flag) { control = flag; }

  void SetApproximation(const Point3DRandom& p);
  // Forgets the computed position (a control point keeps it).
  void InvalidateApproximation();
  // 1 and the position when there is one.
  int GetApproximation(Point3DRandom& out) const;

 private:
  std::unique_ptr<VOrdCollect> markedPoints;
  Point3DRandom approximation;
  int approximationValid = 0;
  int control = 0;
};
VCLASS_EXTERN(ObjectPoint);
