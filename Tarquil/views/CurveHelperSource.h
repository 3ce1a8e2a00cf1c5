#pragma once

// A reference manager that has a curve-helper flag (the modal one). While the flag is
// set, the active marking view draws the epipolar line of the reference point and
// makes epipolar marks in the point and curve-helper reference modes; with any other
// reference manager the curve helper is off.

class CurveHelperSource {
 public:
  virtual ~CurveHelperSource() = default;
  virtual int GetCurveHelper() const = 0;
};
