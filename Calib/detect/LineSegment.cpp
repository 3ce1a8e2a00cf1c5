/*
 * Describes the segment between two points and measures its angle, length, crossing with another
 * and distance to a point. Set derives the slope and intercept; the measurements work from Dx, Dy
 * and the end points instead, so vertical segments need no case of their own.
 */
#include "Calib/detect/LineSegment.h"

#include <cmath>

void LineSegment::Set(const PixelPoint& s, const PixelPoint& e) {
  start = s;
  end = e;
  const double dx = Dx();
  if (std::fabs(dx) >= 1e-10) {
    vertical = 0;
    slope = Dy() / dx;
    intercept = start.y - slope * start.x;
  } else {
    vertical = 1;
    slope = 0;
    // With no slope to use, the intercept holds the line's x.
    intercept = start.x;
  }
}

double LineSegment::Angle() const {
  const double dx = Dx();
  const double dy = Dy();
  if (std::fabs(dx) < 1e-10 && std::fabs(dy) < 1e-10) return 0;
  double a = std::atan2(dy, dx) * 180 / 3.14159267;
  if (a < 0) a += 360;
  return a;
}

double LineSegment::Length() const {
  const double dx = Dx();
  const double dy = Dy();
  return std::sqrt(dx * dx + dy * dy);
}

int LineSegment::Intersect(const LineSegment& other, PixelPoint& at) const {
  // Parallel test on the sine of the angle between the directions, which treats every
  // direction alike (a slope test fails for vertical lines); then the parametric crossing.
  const double dx1 = Dx(), dy1 = Dy();
  const double dx2 = other.Dx(), dy2 = other.Dy();
  const double len1 = std::sqrt(dx1 * dx1 + dy1 * dy1);
  const double len2 = std::sqrt(dx2 * dx2 + dy2 * dy2);
  if (!(len1 > 0) || !(len2 > 0)) return 0;
  const double cross = dx1 * dy2 - dy1 * dx2;
  if (!(std::fabs(cross / (len1 * len2)) >= 0.01)) return 0;
  const double ox = other.start.x - start.x;
  const double oy = other.start.y - start.y;
  const double t = (ox * dy2 - oy * dx2) / cross;
  // t is not held to 0..1, so the crossing may lie beyond the ends of either segment.
  at.x = start.x + t * dx1;
  at.y = start.y + t * dy1;
  return 1;
}

double LineSegment::DistanceTo(const PixelPoint& p) const {
  const double sx = p.x - start.x, sy = p.y - start.y;
  const double ex = p.x - end.x, ey = p.y - end.y;
  const double ds = std::sqrt(sx * sx + sy * sy);
  const double de = std::sqrt(ex * ex + ey * ey);
  const double len = Length();
  if (!(len > 0)) return ds;
  const double perp = std::fabs(Dy() * sx - Dx() * sy) / len;
  // Both roots within len put the foot of the perpendicular between the ends; else the nearer end
  // counts. From (0,0)-(10,0) to (13,4) the foot is 13 from the start, so the answer is 5, not 4.
  if (std::sqrt(ds * ds - perp * perp) <= len && std::sqrt(de * de - perp * perp) <= len) return perp;
  return ds < de ? ds : de;
}
