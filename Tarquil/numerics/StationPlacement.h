#pragma once

// A camera station as AffineStation carries it through a transform: its position,
// target point and rotation matrix, and a copy of itself. The model's camera station
// implements it.

class MatrixDouble;
class Point3DDouble;
class Point3DRandom;

class StationPlacement {
 public:
  virtual ~StationPlacement() = default;

  // A new copy of the station; the caller owns it.
  virtual StationPlacement* CopyPlacement() const = 0;
  virtual Point3DRandom GetPosition() const = 0;
  // reaim 0 keeps the orientation.
  virtual void SetPosition(const Point3DRandom& position, int reaim) = 0;
  virtual Point3DDouble GetTargetPoint() = 0;
  virtual void SetTargetPoint(const Point3DDouble& target) = 0;
  // The station's matrix M (object offsets into the camera frame); owned by the station.
  virtual MatrixDouble* GetRotationMatrix() = 0;
  virtual void SetRotationMatrix(const MatrixDouble& matrix) = 0;
};
