/*
 * Holds the geometry of a grid fixed by four corner control points: where its points lie on the
 * object, and where they should appear in an image once the corners are found. Image prediction
 * fills the left and right borders first, then each row between them, spacing points by
 * perspective where opposite sides meet. Other functions check the corners' order and size a
 * search box from neighbouring points.
 */
#include "Calib/detect/GridModel.h"

#include <algorithm>
#include <cmath>

int IsControlPosition(int row, int col) {
  return (row == 0 || row == kNumVp) && (col == 0 || col == kNumHp) ? 1 : 0;
}

// Any other number leaves row and col as the caller set them.
void ControlPosition(int controlNum, int& row, int& col) {
  switch (controlNum) {
    case 1: row = 0, col = 0; break;
    case 2: row = 0, col = kNumHp; break;
    case 3: row = kNumVp, col = 0; break;
    case 4: row = kNumVp, col = kNumHp; break;
    default: break;
  }
}

// Here d is the grid's diagonal, spanning 12 column steps and 8 row steps. The offsets are half
// the width and half the height, which puts the origin at the grid's centre: d = 1000 gives dx =
// 71.02, offsetX = -426.1 and offsetZ = 261.6.
GridGeometry ComputeGridGeometry(double d) {
  GridGeometry g;
  g.dx = d / std::sqrt(12.0 * 12.0 + (8 * 0.9208) * (8 * 0.9208));
  g.dz = 0.9208 * g.dx;
  const double r = (8.0 / 12.0) * 0.9208;
  const double h = d / (2 * std::sqrt(1 + r * r));
  g.offsetX = -h;
  g.offsetY = 0;
  g.offsetZ = r * h;
  return g;
}

void GridObjectPosition(const GridGeometry& g, int row, int col, double& x, double& y, double& z) {
  x = col * g.dx + g.offsetX;
  y = 0 + g.offsetY;
  z = -row * g.dz + g.offsetZ;
}

// The two ends of the diagonal get a tenfold tighter deviation: 2 against 20 for d = 1000.
double GridPointDeviation(double d, int row, int col) {
  const bool fixedEnd = (row == 0 && col == 0) || (row == kNumVp && col == kNumHp);
  return fixedEnd ? d / 500 : d / 50;
}

namespace {

bool WithinLimit(const ScoredPoint& p, double limit) { return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit; }

}  // namespace

// Fills n + 2 * ext + 1 entries of out, with s at index ext and e at index n + ext. On false, out
// may be partly written.
bool PredictLine(const ScoredPoint& s, const ScoredPoint& e, int n, int ext, const PixelPoint* v,
                 ScoredPoint* out, double limit) {
  limit = std::min(limit, kLargestPrediction);
  // Written as a negation so that a NaN limit is refused too.
  if (!(limit > 0)) return false;
  const double dx = e.x - s.x, dy = e.y - s.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!v) {
    for (int i = -ext; i <= n + ext; ++i) {
      ScoredPoint& p = out[i + ext];
      p = s;
      p.x = s.x + (static_cast<double>(i) / n) * dx;
      p.y = s.y + (static_cast<double>(i) / n) * dy;
      if (!WithinLimit(p, limit)) return false;
    }
    return true;
  }
  const double d0 = std::hypot(s.x - v->x, s.y - v->y);
  const double d1 = std::hypot(e.x - v->x, e.y - v->y);
  // Works from the end farther from v towards v, starting ext steps beyond that end; index
  // therefore runs backwards when e is the far end.
  const ScoredPoint& far = d1 >= d0 ? e : s;
  const double dist = d1 >= d0 ? d1 : d0;
  const double dirX = d1 >= d0 ? -dx : dx, dirY = d1 >= d0 ? -dy : dy;
  int index = d1 >= d0 ? n + ext : -ext;
  const int step = d1 >= d0 ? -1 : 1;
  if (!(len > 0)) return false;
  // Makes l 0 at the far end and 1 at the near one, with steps shrinking towards v. For n = 2, len
  // = 60 and dist = 120, k is 2 and the middle point lies 40 px from the far end, 20 from the near
  // one.
  const double k = n * (dist - len) / len;
  for (int j = -ext; j <= n + ext; ++j) {
    // At zero or below, the position would be at infinity or past it, so the line cannot be
    // extended that far.
    if (!(k + j > 0)) return false;
    const double l = (dist - dist * k / (k + j)) / len;
    ScoredPoint& p = out[index + ext];
    p = far;
    p.x = far.x + l * dirX;
    p.y = far.y + l * dirY;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !WithinLimit(p, limit)) return false;
    index += step;
  }
  return true;
}

namespace {

LineSegment Segment(const ScoredPoint& a, const ScoredPoint& b) { return LineSegment({a.x, a.y}, {b.x, b.y}); }

}  // namespace

bool PredictGrid(const ScoredPoint c[4], GridTable<ScoredPoint>& table, double limit) {
  const LineSegment top = Segment(c[0], c[1]), left = Segment(c[0], c[2]);
  const LineSegment right = Segment(c[1], c[3]), bottom = Segment(c[2], c[3]);
  PixelPoint hv, vv;
  // The rows converge at hv and the columns at vv; a side pair without an intersection gets even
  // spacing.
  const bool hasH = top.Intersect(bottom, hv) != 0;
  const bool hasV = left.Intersect(right, vv) != 0;

  // Also used for the two vertical borders, so kGridCols must be at least kNumVp + 2 * kVOffset +
  // 1.
  ScoredPoint line[kGridCols];
  if (!PredictLine(c[0], c[2], kNumVp, kVOffset, hasV ? &vv : nullptr, line, limit)) return false;
  for (int r = -kVOffset; r <= kNumVp + kVOffset; ++r) table.at(r, 0) = line[r + kVOffset];
  if (!PredictLine(c[1], c[3], kNumVp, kVOffset, hasV ? &vv : nullptr, line, limit)) return false;
  for (int r = -kVOffset; r <= kNumVp + kVOffset; ++r) table.at(r, kNumHp) = line[r + kVOffset];
  for (int r = -kVOffset; r <= kNumVp + kVOffset; ++r) {
    const ScoredPoint s = table.at(r, 0), e = table.at(r, kNumHp);
    if (!PredictLine(s, e, kNumHp, kHOffset, hasH ? &hv : nullptr, line, limit)) return false;
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col) table.at(r, col) = line[col + kHOffset];
  }
  return true;
}

bool ControlQuadrilateralIsConvex(const ScoredPoint c[4]) {
  // Seen from the front, 1 -> 2 -> 4 -> 3 turns clockwise on the image (y down), at
  // every corner; a mirrored order (2 and 3 swapped) turns the other way.
  const ScoredPoint* ring[4] = {&c[0], &c[1], &c[3], &c[2]};
  for (int i = 0; i < 4; ++i) {
    const ScoredPoint& a = *ring[i];
    const ScoredPoint& b = *ring[(i + 1) % 4];
    const ScoredPoint& d = *ring[(i + 2) % 4];
    const double cross = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
    // Zero is refused as well, which rules out coinciding corners and three corners in a line.
    if (!(cross > 0)) return false;
  }
  return true;
}

int SearchBoxSide(const PixelPoint& centre, const PixelPoint* neighbours[4]) {
  double minD = 1e100, maxD = 0;
  for (int i = 0; i < 4; ++i) {
    if (!neighbours[i]) continue;
    const double d = std::hypot(neighbours[i]->x - centre.x, neighbours[i]->y - centre.y);
    if (d < minD) minD = d;
    if (d > maxD) maxD = d;
  }
  if (!(maxD > 0) || !std::isfinite(maxD)) return 0;
  // The nearest neighbour weighs twice the farthest, and the box's corners lie at about that mean
  // distance: 30 and 60 px give 40, so a side of 56.
  const double side = 2 * ((2 * minD) / 3 + maxD / 3) / 1.414;
  return static_cast<int>(std::min(side, kLargestPrediction));
}
