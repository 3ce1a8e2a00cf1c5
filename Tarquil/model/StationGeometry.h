#pragma once

#include <array>

// Plain-double geometry of a camera station: the rotation convention, the
// conversions between angles, matrix and view direction, and the closed-form
// orientation from four control marks on a plane.
//
// Convention: M = R3(kappa) R2(phi) R1(omega) maps an object-space offset into
// the camera frame, (u, v, w) = M (X - P); the camera looks along -w, so the
// view direction is minus row 3 of M. Angles are radians. Indices are 0-based
// here (row r, column c of the 1-based tables is m[r-1][c-1]).
class StationGeometry {
 public:
  using Vec3 = std::array<double, 3>;
  using Mat3 = std::array<Vec3, 3>;

  // Rows of M for omega, phi, kappa.
  static Mat3 RotationFromAngles(const Vec3& angles);
  // Derivative of M with respect to phi.
  static Mat3 RotationDerivativePhi(const Vec3& angles);
  // omega, phi, kappa of a rotation; near phi = +-90 degrees the two
  // fall-backs keep kappa and omega defined.
  static Vec3 AnglesFromRotation(const Mat3& m);
  // Angles of the rotation whose view direction is d, whose first camera axis
  // is horizontal, turned by twist about the view direction.
  static Vec3 AnglesFromDirection(const Vec3& d, double twist);
  // Minus row 3 of M: (-sin phi, sin omega cos phi, -cos omega cos phi).
  static Vec3 DirectionFromAngles(const Vec3& angles);
  // The part of kappa that the horizontal-axis rotation of the same direction
  // does not have.
  static double TwistFromAngles(const Vec3& angles);

  // Inverse of a 3 x 3 matrix by Gauss-Jordan with full pivoting; false when
  // a pivot is below 1e-10 in magnitude (or not a number).
  static bool Invert(const Mat3& a, Mat3& inverse);

  // Planar resection. photo[k]: photo position of mark k in millimetres;
  // plane[k]: (u, v) plane coordinates of its control point; f focal length in
  // metres. Gives the height h above the plane and the in-plane position.
  // False when P3, O3 or H^T is singular.
  static bool PlanarResection(const std::array<std::array<double, 2>, 4>& photo,
                              const std::array<std::array<double, 2>, 4>& plane,
                              double f, double& u, double& v, double& h);
  // Station position from the resection for zeroPlane 1 (X = 0), 2 or 3.
  static Vec3 PositionOnPlane(int zeroPlane, double u, double v, double h);

  // Angles of a station at position from three marks: photo positions in
  // millimetres and their object points. f in metres.
  static Vec3 AnglesFromThreeRays(const Vec3& position,
                                  const std::array<std::array<double, 2>, 3>& photo,
                                  const std::array<Vec3, 3>& object, double f);

  static double Dot(const Vec3& a, const Vec3& b);
  static double Length(const Vec3& a);
};
