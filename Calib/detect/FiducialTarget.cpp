#include "Calib/detect/FiducialTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Calib/detect/BurnsLine.h"
#include "Calib/detect/GreyImage.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Photograph.h"

namespace {

constexpr double kLeastSigma = 0.02;  // pixels: the line fits' floor
constexpr double kCornerClear = 4;    // pixels from a corner where its other edge's blur has faded

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

Box BoxAround(double x, double y, int half, int width, int height) {
  Box b;
  b.left = std::max(0, static_cast<int>(std::floor(x)) - half);
  b.top = std::max(0, static_cast<int>(std::floor(y)) - half);
  b.right = std::min(width, static_cast<int>(std::floor(x)) + half + 1);
  b.bottom = std::min(height, static_cast<int>(std::floor(y)) + half + 1);
  return b;
}

// One straight edge position across a family of parallel segments: the offset of the
// line along the family's normal, its support length and the scatter of its pieces.
struct EdgeLine {
  double offset = 0;
  double length = 0;
  double sigma = 0;
  double alongLow = 0, alongHigh = 0;  // extent of its pieces along the direction
};

struct Family {
  double nx = 0, ny = 0;  // unit normal
  std::vector<EdgeLine> lines;  // by offset
};

double Axis(const LineSegment& s) {
  double a = std::atan2(s.Dy(), s.Dx());
  if (a < 0) a += M_PI;
  if (a >= M_PI) a -= M_PI;
  return a;
}

double AxisGap(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, M_PI - d);
}

// The family of the segments within 20 degrees of the best-supported direction whose
// gap from `away` is at least `leastGap` (no constraint for away < 0).
std::optional<Family> FindFamily(const LineSegmentList& segments, double away, double leastGap, double& axis) {
  constexpr double kSpread = 20 * M_PI / 180;
  double bestScore = 0, bestAxis = 0;
  for (const auto& s : segments) {
    const double a = Axis(*s);
    if (away >= 0 && AxisGap(a, away) < leastGap) continue;
    double score = 0;
    for (const auto& t : segments)
      if (AxisGap(Axis(*t), a) < kSpread) score += t->Length();
    if (score > bestScore) bestScore = score, bestAxis = a;
  }
  if (bestScore <= 0) return std::nullopt;
  // The family's direction: the length-weighted mean of the doubled angles.
  double c = 0, sn = 0;
  std::vector<const LineSegment*> members;
  for (const auto& t : segments) {
    const double a = Axis(*t);
    if (AxisGap(a, bestAxis) >= kSpread || (away >= 0 && AxisGap(a, away) < leastGap)) continue;
    members.push_back(t.get());
    c += t->Length() * std::cos(2 * a);
    sn += t->Length() * std::sin(2 * a);
  }
  axis = 0.5 * std::atan2(sn, c);
  if (axis < 0) axis += M_PI;
  Family f;
  const double dx = std::cos(axis), dy = std::sin(axis);
  f.nx = -dy;
  f.ny = dx;
  struct Piece {
    double offset, length, along0, along1;
  };
  std::vector<Piece> pieces;
  for (const LineSegment* t : members) {
    const PixelPoint a = t->GetStart(), b = t->GetEnd();
    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    const double u0 = a.x * dx + a.y * dy, u1 = b.x * dx + b.y * dy;
    pieces.push_back({mx * f.nx + my * f.ny, t->Length(), std::min(u0, u1), std::max(u0, u1)});
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& p, const Piece& q) { return p.offset < q.offset; });
  // Pieces within a pixel of each other are one edge.
  for (size_t i = 0; i < pieces.size();) {
    size_t j = i + 1;
    while (j < pieces.size() && pieces[j].offset - pieces[j - 1].offset < 1.0) ++j;
    EdgeLine line;
    double sum = 0, sumSq = 0;
    line.alongLow = 1e300;
    line.alongHigh = -1e300;
    for (size_t k = i; k < j; ++k) {
      line.length += pieces[k].length;
      sum += pieces[k].length * pieces[k].offset;
      line.alongLow = std::min(line.alongLow, pieces[k].along0);
      line.alongHigh = std::max(line.alongHigh, pieces[k].along1);
    }
    line.offset = sum / line.length;
    for (size_t k = i; k < j; ++k) sumSq += pieces[k].length * std::pow(pieces[k].offset - line.offset, 2);
    const double n = static_cast<double>(j - i);
    line.sigma = std::max(kLeastSigma, n > 1 ? std::sqrt(sumSq / line.length / (n - 1)) : kLeastSigma);
    f.lines.push_back(line);
    i = j;
  }
  return f;
}

// Crossing of the lines n1 . p = d1 and n2 . p = d2.
bool Cross(const Family& a, double da, const Family& b, double db, double& x, double& y, double& sine) {
  const double det = a.nx * b.ny - a.ny * b.nx;
  sine = std::fabs(det);
  if (sine < 0.5) return false;
  x = (da * b.ny - db * a.ny) / det;
  y = (a.nx * db - b.nx * da) / det;
  return true;
}

// The edge of the family nearest the click with at least `leastLength` of support.
const EdgeLine* Nearest(const Family& f, double clickOffset, double leastLength, int side) {
  const EdgeLine* best = nullptr;
  for (const EdgeLine& l : f.lines) {
    if (l.length < leastLength) continue;
    if (side < 0 && l.offset > clickOffset) continue;
    if (side > 0 && l.offset < clickOffset) continue;
    if (!best || std::fabs(l.offset - clickOffset) < std::fabs(best->offset - clickOffset)) best = &l;
  }
  return best;
}

// The two edges of a line: the pair of the family's edges less than half the box apart
// whose middle is nearest the click.
void LinePair(const Family& f, double clickOffset, double leastLength, int half, const EdgeLine*& low,
              const EdgeLine*& high) {
  low = high = nullptr;
  double best = 1e300;
  for (size_t i = 0; i < f.lines.size(); ++i)
    for (size_t j = i + 1; j < f.lines.size(); ++j) {
      const EdgeLine &p = f.lines[i], &q = f.lines[j];
      if (p.length < leastLength || q.length < leastLength || q.offset - p.offset >= 0.5 * half) continue;
      if (p.alongHigh - p.alongLow < 1.4 * leastLength || q.alongHigh - q.alongLow < 1.4 * leastLength) continue;
      const double d = std::fabs((p.offset + q.offset) / 2 - clickOffset);
      if (d < best) best = d, low = &p, high = &q;
    }
}

double Along(const Family& f, double x, double y) { return x * f.ny - y * f.nx; }


// A straight edge refitted from the pixels across it, from the corner (fx, fy) along
// `dir` (unit) from distance t0 to the image's end: in each pixel row (or column, for an
// edge nearer the rows) the edge's place is where the row's pixels put it by their sum,
// the step's area between the dark and the bright level on either side. A
// pixel's value is its area's light, which the blur leaves summed, so a row's sum places
// a straight edge at the row's centre without the bias of an interpolation or a peak.
// On success the line is the point (px, py) + (dx, dy).
struct FittedEdge {
  double px = 0, py = 0, dx = 0, dy = 0;
  double offsetVar = 0;  // variance of the line's place at the corner, pixels^2
};

std::optional<FittedEdge> RefitEdge(const GreyImage& im, double fx, double fy, double dx, double dy, double t0) {
  // Across: the pixel axis the edge crosses; down: the one it runs along.
  const bool rows = std::fabs(dy) >= std::fabs(dx);
  const double across0 = rows ? fx : fy, down0 = rows ? fy : fx;
  const double dAcross = rows ? dx : dy, dDown = rows ? dy : dx;
  if (std::fabs(dDown) < 0.5) return std::nullopt;
  const int lines = rows ? im.Height() : im.Width(), length = rows ? im.Width() : im.Height();
  auto at = [&](int i, int j) -> double { return rows ? im.At(i, j) : im.At(j, i); };
  // The step's levels are read 4 to 6 pixels each side of the edge, each fitted by a
  // straight line along it; its area is summed 3 pixels each side, where the blur leaves
  // the rest flat.
  constexpr int kArea = 3;
  struct Row {
    double u, low, high;
    int i0, j;
  };
  std::vector<Row> found;
  for (int j = 0; j < lines; ++j) {
    const double u = j + 0.5 - down0;  // from the corner, down the pixel axis
    const double t = u / dDown;
    if (t < t0) continue;
    const int i = static_cast<int>(std::floor(across0 + t * dAcross));
    if (i - 6 < 0 || i + 6 >= length) continue;
    found.push_back({u, (at(i - 6, j) + at(i - 5, j) + at(i - 4, j)) / 3, (at(i + 4, j) + at(i + 5, j) + at(i + 6, j)) / 3,
                     i - kArea, j});
  }
  if (found.size() < 4) return std::nullopt;
  double n = 0, su = 0, suu = 0, sl = 0, sul = 0, sh = 0, suh = 0;
  for (const Row& r : found) {
    n += 1, su += r.u, suu += r.u * r.u, sl += r.low, sul += r.u * r.low, sh += r.high, suh += r.u * r.high;
  }
  const double levelDet = n * suu - su * su;
  if (!(levelDet > 0)) return std::nullopt;
  const double lowSlope = (n * sul - su * sl) / levelDet, lowAt = (sl - lowSlope * su) / n;
  const double highSlope = (n * suh - su * sh) / levelDet, highAt = (sh - highSlope * su) / n;
  std::vector<double> us, es;
  for (const Row& r : found) {
    const double low = lowAt + lowSlope * r.u, high = highAt + highSlope * r.u;
    if (std::fabs(high - low) < 20) continue;
    double area = 0;
    for (int i = r.i0; i <= r.i0 + 2 * kArea; ++i) area += (at(i, r.j) - low) / (high - low);
    us.push_back(r.u);
    es.push_back(r.i0 + 2 * kArea + 1 - area - across0);
  }
  if (us.size() < 4) return std::nullopt;
  // Straight-line fit e = a + b u, then once more without the rows far off it (a mark or
  // a speck on the film beside the edge).
  double a = 0, b = 0, resVar = 0;
  std::vector<bool> used(us.size(), true);
  for (int round = 0; round < 2; ++round) {
    double se = 0, sue = 0;
    n = su = suu = 0;
    for (size_t i = 0; i < us.size(); ++i) {
      if (!used[i]) continue;
      n += 1, su += us[i], se += es[i], suu += us[i] * us[i], sue += us[i] * es[i];
    }
    const double det = n * suu - su * su;
    if (n < 4 || !(det > 0)) return std::nullopt;
    b = (n * sue - su * se) / det;
    a = (se - b * su) / n;
    double rss = 0;
    for (size_t i = 0; i < us.size(); ++i)
      if (used[i]) rss += std::pow(es[i] - a - b * us[i], 2);
    resVar = rss / (n - 2);
    su /= n;
    suu /= n;
    resVar = resVar * suu / (n * (suu - su * su));  // of a, the place at the corner
    if (round == 0) {
      const double limit = 3 * std::sqrt(std::max(rss / (n - 2), 1e-4));
      for (size_t i = 0; i < us.size(); ++i) used[i] = std::fabs(es[i] - a - b * us[i]) <= limit;
    }
  }
  FittedEdge e;
  const double len = std::hypot(1.0, b);
  if (rows) {
    e.px = fx + a, e.py = fy, e.dx = b / len, e.dy = 1 / len;
  } else {
    e.px = fx, e.py = fy + a, e.dx = 1 / len, e.dy = b / len;
  }
  e.offsetVar = resVar;
  return e;
}

bool CrossFitted(const FittedEdge& a, const FittedEdge& b, double& x, double& y, double& sine) {
  const double det = a.dx * b.dy - a.dy * b.dx;
  sine = std::fabs(det);
  if (sine < 0.5) return false;
  const double t = ((b.px - a.px) * b.dy - (b.py - a.py) * b.dx) / det;
  x = a.px + t * a.dx;
  y = a.py + t * a.dy;
  return true;
}

struct Local {
  double x = 0, y = 0, sigma = 0;
  FiducialKind kind = FiducialKind::Any;
};

// Cross or corner from the box's edges (box pixel coordinates). A corner's edges are
// refitted over `wide`, a larger box around it whose pixel (wideX, wideY) is the box's
// top-left one.
std::optional<Local> MeasureLines(const GreyImage& box, const GreyImage& wide, int wideX, int wideY, double cx,
                                  double cy, FiducialKind kind, int half) {
  GreyImage work(box.Width(), box.Height(), GreyImage::kUninitialised);
  for (int y = 0; y < box.Height(); ++y) std::memcpy(work.RowPointer(y), box.RowPointer(y), box.Width());
  BurnsLine burns(&work);
  burns.SetStepReporter([](int) {});
  if (!burns.FindCenter()) return std::nullopt;
  LineSegmentList segments = burns.TakeResult();
  const double leastPiece = std::max(3.0, half / 6.0);
  std::erase_if(segments, [&](const auto& s) { return !s || s->Length() < leastPiece; });
  if (segments.size() < 2) return std::nullopt;
  double axisA = 0, axisB = 0;
  const auto a = FindFamily(segments, -1, 0, axisA);
  if (!a) return std::nullopt;
  const auto b = FindFamily(segments, axisA, 60 * M_PI / 180, axisB);
  if (!b) return std::nullopt;
  const double leastLine = 0.5 * half;
  const double ca = cx * a->nx + cy * a->ny, cb = cx * b->nx + cy * b->ny;

  if (kind == FiducialKind::Any || kind == FiducialKind::Cross) {
    const EdgeLine *a0 = nullptr, *a1 = nullptr, *b0 = nullptr, *b1 = nullptr;
    LinePair(*a, ca, leastLine, half, a0, a1);
    LinePair(*b, cb, leastLine, half, b0, b1);
    if (a0 && b0) {
      Local r;
      double sine = 0;
      if (Cross(*a, (a0->offset + a1->offset) / 2, *b, (b0->offset + b1->offset) / 2, r.x, r.y, sine)) {
        // A cross's lines run on across the crossing; a corner's edges end there.
        const double ua = Along(*a, r.x, r.y), ub = Along(*b, r.x, r.y);
        auto spans = [](const EdgeLine* l, double u) { return l->alongLow < u - 2 && l->alongHigh > u + 2; };
        if (spans(a0, ua) && spans(a1, ua) && spans(b0, ub) && spans(b1, ub)) {
          const double sa = 0.5 * std::hypot(a0->sigma, a1->sigma), sb = 0.5 * std::hypot(b0->sigma, b1->sigma);
          r.sigma = std::max(kLeastSigma, std::sqrt((sa * sa + sb * sb) / 2) / sine);
          r.kind = FiducialKind::Cross;
          return r;
        }
      }
    }
    if (kind == FiducialKind::Cross) return std::nullopt;
  }
  const EdgeLine* ea = Nearest(*a, ca, leastLine, 0);
  const EdgeLine* eb = Nearest(*b, cb, leastLine, 0);
  if (!ea || !eb) return std::nullopt;
  Local r;
  double sine = 0;
  if (!Cross(*a, ea->offset, *b, eb->offset, r.x, r.y, sine)) return std::nullopt;
  // Each edge reaches the corner from one side.
  const double ua = Along(*a, r.x, r.y), ub = Along(*b, r.x, r.y);
  auto ends = [](const EdgeLine* l, double u) {
    return std::fabs(l->alongLow - u) < 4 || std::fabs(l->alongHigh - u) < 4;
  };
  if (!ends(ea, ua) || !ends(eb, ub)) return std::nullopt;
  // Straight for most of the box: a dot's or ring's rim is not.
  if (ea->alongHigh - ea->alongLow < 1.4 * leastLine || eb->alongHigh - eb->alongLow < 1.4 * leastLine)
    return std::nullopt;
  // The edges refitted from their pixels, clear of the corner where the blur rounds it,
  // over the wide box.
  auto direction = [&](const Family& f, const EdgeLine* l, double u, double& dx, double& dy) {
    const double sign = (l->alongHigh - u) > (u - l->alongLow) ? 1 : -1;
    dx = sign * f.ny;
    dy = -sign * f.nx;
  };
  for (int round = 0; round < 2; ++round) {
    double dax, day, dbx, dby;
    direction(*a, ea, Along(*a, r.x, r.y), dax, day);
    direction(*b, eb, Along(*b, r.x, r.y), dbx, dby);
    const auto fa = RefitEdge(wide, r.x + wideX, r.y + wideY, dax, day, kCornerClear);
    const auto fb = RefitEdge(wide, r.x + wideX, r.y + wideY, dbx, dby, kCornerClear);
    if (!fa || !fb) return std::nullopt;
    double x = 0, y = 0;
    if (!CrossFitted(*fa, *fb, x, y, sine)) return std::nullopt;
    x -= wideX;
    y -= wideY;
    if (std::hypot(x - r.x, y - r.y) > 3) return std::nullopt;
    r.x = x;
    r.y = y;
    // Rows along a slightly turned edge meet the scan's sampling alike for many rows in a
    // row: their errors are counted as half as many independent ones.
    r.sigma = std::max(0.01, std::sqrt(fa->offsetVar + fb->offsetVar) / sine);
  }
  r.kind = FiducialKind::Corner;
  return r;
}

// A dot or ring: the centroid of its contrast against the box's border.
std::optional<Local> MeasureDot(const GreyImage& box, double cx, double cy, int half) {
  const int w = box.Width(), h = box.Height();
  if (w < 5 || h < 5) return std::nullopt;
  std::vector<double> border;
  for (int x = 0; x < w; ++x) border.push_back(box.At(x, 0)), border.push_back(box.At(x, h - 1));
  for (int y = 1; y < h - 1; ++y) border.push_back(box.At(0, y)), border.push_back(box.At(w - 1, y));
  std::vector<double> sorted = border;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double ground = sorted[sorted.size() / 2];
  for (double& v : sorted) v = std::fabs(v - ground);
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double noise = std::max(0.5, 1.4826 * sorted[sorted.size() / 2]);
  // Polarity from the click's neighbourhood.
  double near = 0;
  int count = 0;
  for (int y = static_cast<int>(cy) - 1; y <= static_cast<int>(cy) + 1; ++y)
    for (int x = static_cast<int>(cx) - 1; x <= static_cast<int>(cx) + 1; ++x)
      if (x >= 0 && y >= 0 && x < w && y < h) near += box.At(x, y), ++count;
  if (!count) return std::nullopt;
  const double sign = near / count >= ground ? 1 : -1;
  double x0 = cx, y0 = cy;
  Local r;
  for (int round = 0; round < 3; ++round) {
    const double radius = half - std::max(std::fabs(x0 - cx), std::fabs(y0 - cy)) - 1;
    if (radius < 2) return std::nullopt;
    double sw = 0, sx = 0, sy = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        if ((px - x0) * (px - x0) + (py - y0) * (py - y0) > radius * radius) continue;
        const double v = sign * (box.At(x, y) - ground) - 3 * noise;
        if (v <= 0) continue;
        sw += v, sx += v * px, sy += v * py;
      }
    if (!(sw > 20 * noise)) return std::nullopt;
    x0 = sx / sw;
    y0 = sy / sw;
    if (round == 2) {
      double spread = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double px = x + 0.5, py = y + 0.5, d2 = (px - x0) * (px - x0) + (py - y0) * (py - y0);
          if (d2 <= radius * radius && sign * (box.At(x, y) - ground) - 3 * noise > 0) spread += d2 / 2;
        }
      r.sigma = std::max(0.01, noise * std::sqrt(spread) / sw);
    }
  }
  r.x = x0;
  r.y = y0;
  r.kind = FiducialKind::Dot;
  return r;
}

// The box of search.halfBox around the click inside `wide`, the pixels read around it
// (at least that box; its top-left pixel at image (left, top)).
FiducialMeasurement MeasureInBox(const GreyImage& wide, int left, int top, double clickX, double clickY,
                                 FiducialKind kind, const FiducialSearch& search) {
  FiducialMeasurement m;
  m.x = clickX;
  m.y = clickY;
  const Box b = BoxAround(clickX - left, clickY - top, search.halfBox, wide.Width(), wide.Height());
  if (b.Width() < 8 || b.Height() < 8) return m;
  GreyImage box(b.Width(), b.Height(), GreyImage::kUninitialised);
  for (int y = 0; y < b.Height(); ++y) std::memcpy(box.RowPointer(y), wide.RowPointer(b.top + y) + b.left, b.Width());
  const double cx = clickX - left - b.left, cy = clickY - top - b.top;
  std::optional<Local> found;
  try {
    if (kind != FiducialKind::Dot) found = MeasureLines(box, wide, b.left, b.top, cx, cy, kind, search.halfBox);
    if (!found && (kind == FiducialKind::Any || kind == FiducialKind::Dot)) found = MeasureDot(box, cx, cy, search.halfBox);
  } catch (const Exception&) {
    found.reset();
  }
  if (!found || !std::isfinite(found->x) || !std::isfinite(found->y)) return m;
  if (std::hypot(found->x - cx, found->y - cy) > search.maxMove) return m;
  m.x = found->x + left + b.left;
  m.y = found->y + top + b.top;
  m.sigma = found->sigma;
  m.kind = found->kind;
  m.ok = true;
  return m;
}

// Half the side of the pixels read around a click.
int ReadHalf(FiducialKind kind, const FiducialSearch& search) {
  return kind == FiducialKind::Any || kind == FiducialKind::Corner ? std::max(search.halfBox, search.cornerHalfBox)
                                                                    : search.halfBox;
}

}  // namespace

FiducialMeasurement MeasureFiducial(const GreyImage& image, double clickX, double clickY, FiducialKind kind,
                                    const FiducialSearch& search) {
  FiducialMeasurement fail;
  fail.x = clickX;
  fail.y = clickY;
  if (!std::isfinite(clickX) || !std::isfinite(clickY) || search.halfBox < 4) return fail;
  const Box b = BoxAround(clickX, clickY, ReadHalf(kind, search), image.Width(), image.Height());
  if (b.Width() < 8 || b.Height() < 8) return fail;
  GreyImage box(b.Width(), b.Height(), GreyImage::kUninitialised);
  for (int y = 0; y < b.Height(); ++y) std::memcpy(box.RowPointer(y), image.RowPointer(b.top + y) + b.left, b.Width());
  return MeasureInBox(box, b.left, b.top, clickX, clickY, kind, search);
}

FiducialMeasurement MeasureFiducialInImage(Image& image, double clickX, double clickY, FiducialKind kind,
                                           const FiducialSearch& search) {
  FiducialMeasurement fail;
  fail.x = clickX;
  fail.y = clickY;
  if (!std::isfinite(clickX) || !std::isfinite(clickY) || search.halfBox < 4) return fail;
  try {
    int w = 0, h = 0;
    image.GetSize(w, h);
    const Box b = BoxAround(clickX, clickY, ReadHalf(kind, search), w, h);
    if (b.Width() < 8 || b.Height() < 8) return fail;
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    GreyImage box(b.Width(), b.Height(), GreyImage::kUninitialised);
    for (int y = 0; y < b.Height(); ++y) {
      if (!image.GetGreyRow(b.top + y, row.data())) return fail;
      std::memcpy(box.RowPointer(y), row.data() + b.left, b.Width());
    }
    return MeasureInBox(box, b.left, b.top, clickX, clickY, kind, search);
  } catch (const std::exception&) {
    return fail;  // unreadable or too large: the click stands
  }
}

FiducialMeasurement MeasureFiducialInFile(const std::string& path, double clickX, double clickY, FiducialKind kind,
                                          const FiducialSearch& search) {
  try {
    Image image(VPathString(path.c_str()), 0);
    return MeasureFiducialInImage(image, clickX, clickY, kind, search);
  } catch (const std::exception&) {
    FiducialMeasurement fail;
    fail.x = clickX;
    fail.y = clickY;
    return fail;
  }
}

bool PhotoFiducialMeasurer::Measure(Photograph& photo, const Fiducial&, const Point2DDouble& click, Point2DDouble& at,
                                    double& sigma) {
  Image* image = photo.GetImage();
  if (!image) return false;
  const FiducialMeasurement m = MeasureFiducialInImage(*image, click.x(), click.y());
  if (!m.ok) return false;
  at = Point2DDouble(m.x, m.y);
  sigma = m.sigma;
  return true;
}

PhotoFiducialMeasurer& PhotoFiducialMeasurer::Instance() {
  static PhotoFiducialMeasurer measurer;
  return measurer;
}
