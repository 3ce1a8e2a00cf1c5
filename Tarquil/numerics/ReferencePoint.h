#pragma once

// An object point as the coordinate transforms see it: a position and a count of the
// transforms that refer to it. The model's object point implements it; the transforms
// keep references to points they do not own.

class Point3DRandom;

class ReferencePoint {
 public:
  // 1 and the position (computed when needed) when the point has one, else 0 with
  // `out` unchanged.
  virtual int GetApproximation(Point3DRandom& out) = 0;
  // One more use when add is nonzero, one less otherwise.
  virtual void ChangeUseCount(int add) = 0;

 protected:
  ~ReferencePoint() = default;
};
