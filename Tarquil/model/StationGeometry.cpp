/*
 * Converts between angles, rotation matrix and view direction, and recovers a camera station from
 * marks, all in static functions without shared state. For a station, PlanarResection comes first
 * and gives the place over the plane, PositionOnPlane turns that into object coordinates, and
 * AnglesFromThreeRays needs that position to find the angles. Photo coordinates arrive in
 * millimetres and are divided by 1000 to match f in metres.
 */
#include "Tarquil/model/StationGeometry.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

using Vec3 = StationGeometry::Vec3;
using Mat3 = StationGeometry::Mat3;

Mat3 Multiply(const Mat3& a, const Mat3& b) {
  // Starts at zero because the loops only add to it.
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Mat3 Transpose(const Mat3& a) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
  return r;
}

// Row vector times matrix.
Vec3 RowTimes(const Vec3& v, const Mat3& m) {
  Vec3 r{};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) r[j] += v[k] * m[k][j];
  return r;
}

double Det(const Mat3& a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

}  // namespace

double StationGeometry::Dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double StationGeometry::Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

Mat3 StationGeometry::RotationFromAngles(const Vec3& angles) {
  const double co = std::cos(angles[0]), so = std::sin(angles[0]);
  const double cp = std::cos(angles[1]), sp = std::sin(angles[1]);
  const double ck = std::cos(angles[2]), sk = std::sin(angles[2]);
  Mat3 m;
  m[0] = {cp * ck, co * sk + so * sp * ck, so * sk - co * sp * ck};
  m[1] = {-cp * sk, co * ck - so * sp * sk, so * ck + co * sp * sk};
  m[2] = {sp, -so * cp, co * cp};
  return m;
}

// Differentiates RotationFromAngles entry by entry, so a sign changed there has to change here
// too. Terms without phi, such as co * sk, drop out.
Mat3 StationGeometry::RotationDerivativePhi(const Vec3& angles) {
  const double co = std::cos(angles[0]), so = std::sin(angles[0]);
  const double cp = std::cos(angles[1]), sp = std::sin(angles[1]);
  const double ck = std::cos(angles[2]), sk = std::sin(angles[2]);
  Mat3 m;
  m[0] = {-sp * ck, so * cp * ck, -co * cp * ck};
  m[1] = {sp * sk, -so * cp * sk, co * cp * sk};
  m[2] = {cp, so * sp, -co * sp};
  return m;
}

// Reads phi from m[2][0] = sin phi. The other two angles come from quotients in which cos phi
// cancels, which holds because phi is taken between -90 and 90 degrees, where the cosine is not
// negative.
Vec3 StationGeometry::AnglesFromRotation(const Mat3& m) {
  const double s = m[2][0];
  double omega, phi, kappa;
  if (s >= -0.998999 && s <= 0.998999) {
    phi = std::asin(s);
    kappa = std::atan2(-m[1][0], m[0][0]);
    omega = std::atan2(-m[2][1], m[2][2]);
  } else {
    // Near 90 degrees the sine is almost flat and asin loses digits, so phi comes from its cosine,
    // the length of the first two entries of column 0. For s = 0.999 that is about 0.0447.
    const double c = std::sqrt(m[1][0] * m[1][0] + m[0][0] * m[0][0]);
    if (c > 0.003725) {
      phi = std::acos(c);
      if (s < 0) phi = -phi;
      kappa = std::atan2(-m[1][0], m[0][0]);
      omega = std::atan2(-m[2][1], m[2][2]);
    } else {
      // With cos phi practically zero, omega and kappa turn about the same axis and cannot be told
      // apart. Kappa is set to 0 and omega takes the whole turn: m[1][2] and m[1][1] are then its
      // sine and cosine.
      phi = s > 0 ? kPi / 2 : -kPi / 2;
      kappa = 0;
      omega = std::atan2(m[1][2], m[1][1]);
    }
  }
  return {omega, phi, kappa};
}

// Builds the matrix from an azimuth a and a tilt b measured from straight down, then reads the
// angles off it. A vertical d has no azimuth, so a stays 0. d needs a non-zero length, since it is
// divided by it.
Vec3 StationGeometry::AnglesFromDirection(const Vec3& d, double twist) {
  double a = 0;
  if (!(std::fabs(d[0]) < 1e-10 && std::fabs(d[1]) < 1e-10)) a = std::atan2(-d[0], d[1]);
  double cosB = -d[2] / Length(d);
  // Rounding may push a unit component just past 1.
  if (cosB > 1) cosB = 1;
  if (cosB < -1) cosB = -1;
  const double b = std::acos(cosB);
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  Mat3 n;
  n[0] = {ca, sa, 0};
  n[1] = {-cb * sa, cb * ca, sb};
  n[2] = {sb * sa, -sb * ca, cb};
  Vec3 angles = AnglesFromRotation(n);
  // Kappa is the last rotation, about the viewing axis, so adding to it leaves the direction
  // alone. The sum is not wrapped back into +-pi.
  angles[2] += twist;
  return angles;
}

Vec3 StationGeometry::DirectionFromAngles(const Vec3& angles) {
  const double co = std::cos(angles[0]), so = std::sin(angles[0]);
  const double cp = std::cos(angles[1]), sp = std::sin(angles[1]);
  return {-sp, so * cp, -co * cp};
}

// The first camera axis is horizontal when so * sin(kappa) - co * sp * cos(kappa) is zero, which
// gives kappa = atan2(co * sp, so). What remains of the actual kappa is the twist.
double StationGeometry::TwistFromAngles(const Vec3& angles) {
  const double co = std::cos(angles[0]), so = std::sin(angles[0]);
  const double sp = std::sin(angles[1]);
  return angles[2] - std::atan2(co * sp, so);
}

bool StationGeometry::Invert(const Mat3& in, Mat3& inverse) {
  Mat3 a = in;
  int used[3] = {0, 0, 0};
  int rowOf[3], colOf[3];
  for (int step = 0; step < 3; ++step) {
    double big = 0;
    int pr = -1, pc = -1;
    for (int j = 0; j < 3; ++j) {
      if (used[j] == 1) continue;
      for (int k = 0; k < 3; ++k) {
        // Comparing with >= lets an all-zero remainder still choose a pivot, which the threshold
        // below then rejects. Only NaN entries leave pr at -1.
        if (used[k] == 0 && std::fabs(a[j][k]) >= big) {
          big = std::fabs(a[j][k]);
          pr = j;
          pc = k;
        }
      }
    }
    if (pr < 0) return false;
    ++used[pc];
    if (pr != pc) std::swap(a[pr], a[pc]);
    rowOf[step] = pr;
    colOf[step] = pc;
    if (!(std::fabs(a[pc][pc]) >= 1e-10)) return false;
    const double pivInv = 1.0 / a[pc][pc];
    // Putting 1 in the pivot's place before scaling leaves the reciprocal there, so the inverse
    // grows inside the same array.
    a[pc][pc] = 1.0;
    for (int l = 0; l < 3; ++l) a[pc][l] *= pivInv;
    for (int ll = 0; ll < 3; ++ll) {
      if (ll == pc) continue;
      const double dum = a[ll][pc];
      a[ll][pc] = 0;
      for (int l = 0; l < 3; ++l) a[ll][l] -= a[pc][l] * dum;
    }
  }
  // Row swaps made on the way in become column swaps of the inverse, undone last to first.
  for (int l = 2; l >= 0; --l) {
    if (rowOf[l] != colOf[l])
      for (int k = 0; k < 3; ++k) std::swap(a[k][rowOf[l]], a[k][colOf[l]]);
  }
  inverse = a;
  return true;
}

// Finds the projective map H from plane to photo, then reads the station off its vanishing lines.
// The outputs are written only on success.
bool StationGeometry::PlanarResection(const std::array<std::array<double, 2>, 4>& photo,
                                      const std::array<std::array<double, 2>, 4>& plane,
                                      double f, double& uOut, double& vOut, double& hOut) {
  Mat3 p3, o3;
  for (int k = 0; k < 3; ++k) {
    p3[k] = {photo[k][0] / 1000, photo[k][1] / 1000, 1};
    o3[k] = {plane[k][0], plane[k][1], 1};
  }
  const Vec3 p4 = {photo[3][0] / 1000, photo[3][1] / 1000, 1};
  const Vec3 o4 = {plane[3][0], plane[3][1], 1};
  Mat3 p3i, o3i;
  if (!Invert(p3, p3i) || !Invert(o3, o3i)) return false;
  // Writes the fourth point as a weighted sum of the first three. For the square (0,0), (5,0),
  // (5,5), (0,5) the weights are 1, -1, 1. Comparing them with the photo's weights gives the row
  // scales l1 and l2, the third being fixed at 1.
  const Vec3 a = RowTimes(o4, o3i);
  const Vec3 b = RowTimes(p4, p3i);
  const double l1 = (b[0] / a[0]) * (a[2] / b[2]);
  const double l2 = (b[1] / a[1]) * (a[2] / b[2]);
  Mat3 lp = p3;
  for (int j = 0; j < 3; ++j) {
    lp[0][j] *= l1;
    lp[1][j] *= l2;
  }
  const Mat3 h = Multiply(o3i, lp);
  Mat3 inv;
  if (!Invert(Transpose(h), inv)) return false;
  const Mat3 j = Transpose(inv);
  const Vec3 w2 = {j[0][2], j[1][2], j[2][2]};
  // Distance of the photo origin from the horizon line, the image of the plane's points at
  // infinity. It equals f / tan(tilt), so alpha is the tilt.
  const double t = std::fabs(w2[2] / std::sqrt(w2[0] * w2[0] + w2[1] * w2[1]));
  const double alpha = std::atan2(f, t);
  const Vec3 w3 = {h[0][2], h[1][2], h[2][2]};
  const Vec3 w4 = {inv[0][2], inv[1][2], inv[2][2]};
  const double q = Dot(w3, w4);
  const double r = std::fabs(q / (std::sqrt(w3[0] * w3[0] + w3[1] * w3[1]) * w4[2]));
  const double beta = std::atan2(-w3[1], w3[0]);
  const double s1 = q / (w3[0] * w4[2]) < 0 ? 1.0 : -1.0;
  const double s2 = q / (w3[1] * w4[2]) < 0 ? 1.0 : -1.0;
  // Distance from the station along the viewing axis to the plane. Its cosine part is the height,
  // and its sine part is the offset from the axis point w4 to the foot, which s1 and s2 direct
  // towards the line w3.
  const double d = std::sin(alpha) * r;
  uOut = w4[0] / w4[2] + s1 * std::fabs(std::cos(beta) * std::sin(alpha) * d);
  vOut = w4[1] / w4[2] + s2 * std::fabs(std::sin(beta) * std::sin(alpha) * d);
  hOut = std::cos(alpha) * d;
  return true;
}

Vec3 StationGeometry::PositionOnPlane(int zeroPlane, double u, double v, double h) {
  switch (zeroPlane) {
    case 1: return {-h, v, u};
    case 2: return {u, -h, v};
    default: return {u, v, h};
  }
}

// Finds the matrix G that takes the three unit camera rays to the unit object directions. The rays
// must not lie in one plane, or the determinant is zero, and position must differ from each object
// point.
Vec3 StationGeometry::AnglesFromThreeRays(const Vec3& position,
                                          const std::array<std::array<double, 2>, 3>& photo,
                                          const std::array<Vec3, 3>& object, double f) {
  Mat3 a;
  std::array<Vec3, 3> b;
  for (int k = 0; k < 3; ++k) {
    Vec3 ray = {photo[k][0] / 1000, photo[k][1] / 1000, -f};
    const double la = Length(ray);
    for (double& c : ray) c /= la;
    a[k] = ray;
    Vec3 toPoint = {object[k][0] - position[0], object[k][1] - position[1],
                    object[k][2] - position[2]};
    const double lb = Length(toPoint);
    for (double& c : toPoint) c /= lb;
    b[k] = toPoint;
  }
  const double d = Det(a);
  // Row i of G solves A m = (b_2, b_3, b_4)_i by Cramer's rule.
  Mat3 g;
  for (int i = 0; i < 3; ++i) {
    for (int col = 0; col < 3; ++col) {
      Mat3 ai = a;
      for (int k = 0; k < 3; ++k) ai[k][col] = b[k][i];
      g[i][col] = Det(ai) / d;
    }
  }
  double g33 = g[2][2];
  if (g33 > 1) g33 = 1;
  if (g33 < -1) g33 = -1;
  const double theta = std::acos(g33);
  const double gamma1 = std::atan2(-g[2][0], -g[2][1]);
  const double gamma2 = std::atan2(-g[0][2], -g[1][2]);
  const double c1 = std::cos(gamma1), s1 = std::sin(gamma1);
  const double c2 = std::cos(gamma2), s2 = std::sin(gamma2);
  const double ct = std::cos(theta), st = std::sin(theta);
  // Rebuilding from three angles gives a true rotation even when inexact marks leave G slightly
  // off. G maps camera to object, so r is its transpose.
  Mat3 r;
  r[0] = {-c1 * c2 - s1 * ct * s2, c1 * s2 - s1 * ct * c2, -s1 * st};
  r[1] = {s1 * c2 - c1 * ct * s2, -s1 * s2 - c1 * ct * c2, -c1 * st};
  r[2] = {-s2 * st, -c2 * st, ct};
  return AnglesFromRotation(r);
}
