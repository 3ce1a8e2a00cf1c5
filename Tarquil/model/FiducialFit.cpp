/*
 * Fits a plane map from scan coordinates to film coordinates through fiducial marks and judges how
 * well the marks agree. For a photograph, the marks are first gathered as pairs of measured and
 * known places, and the kind of map is chosen to match the photograph's own transform. The map is
 * then solved, each pair's residual is taken in film and scan units, and a single pair that spoils
 * the fit is searched for. When nothing can be fitted, the result carries mark counts and, given
 * enough marks, how they lie. The last function turns either outcome into text.
 */
#include "Tarquil/model/FiducialFit.h"

#include <algorithm>
#include <cmath>

#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/SymMatrixDouble.h"
#include "platform/classlib/VOrdCollect.h"

namespace {

// Film = A * image + t, as six numbers a11 a12 a21 a22 t1 t2.
struct Map {
  double a11 = 0, a12 = 0, a21 = 0, a22 = 0, t1 = 0, t2 = 0;
  Point2DDouble Apply(const Point2DDouble& p) const {
    return Point2DDouble(a11 * p.x() + a12 * p.y() + t1, a21 * p.x() + a22 * p.y() + t2);
  }
};

// The affine from the normal equations of the pairs' sums, taken in the pairs' order.
bool FitAffine(const std::vector<FiducialPair>& pairs, Map& map) {
  // Small letters are scan coordinates and capitals are film coordinates, so uX is the sum of u *
  // X.
  double n = 0, su = 0, sv = 0, uu = 0, uv = 0, vv = 0, sX = 0, uX = 0, vX = 0, sY = 0, uY = 0, vY = 0;
  for (const FiducialPair& p : pairs) {
    const double u = p.image.x(), v = p.image.y(), X = p.film.x(), Y = p.film.y();
    n += 1;
    su += u;
    sv += v;
    uu += u * u;
    uv += u * v;
    vv += v * v;
    sX += X;
    uX += u * X;
    vX += v * X;
    sY += Y;
    uY += u * Y;
    vY += v * Y;
  }
  try {
    SymMatrixDouble normal(3);
    const double values[3][3] = {{uu, uv, su}, {uv, vv, sv}, {su, sv, n}};
    // Filling the lower triangle is enough for a symmetric matrix. Its elements are counted from
    // 1, the array's from 0.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) normal.element(i + 1, j + 1) = values[i][j];
    if (!normal.invert(0)) return false;
    const double rx[3] = {uX, vX, sX}, ry[3] = {uY, vY, sY};
    // X and Y share the same normal matrix, so one inverse serves both right-hand sides. Each
    // solution comes out as two coefficients followed by the translation.
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        a[i] += normal.element(i + 1, j + 1) * rx[j];
        b[i] += normal.element(i + 1, j + 1) * ry[j];
      }
    map = {a[0], a[1], b[0], b[1], a[2], b[2]};
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// X = a u + b v + t1, Y = -b u + a v + t2 (the photograph's own similarity form): two
// pairs exactly, more by least squares about their means.
bool FitSimilarityMap(const std::vector<FiducialPair>& pairs, Map& map) {
  // The closed form passes through both pairs. With scan places (0,0) and (10,0) and film places
  // (5,5) and (6,5), d is 100, a is 0.1, b is 0, p is 100 and q is 0, which gives a translation of
  // (5,5); the second mark then maps to 0.1 * 10 + 5 = 6.
  if (pairs.size() == 2) {
    const double u1 = pairs[0].image.x(), v1 = pairs[0].image.y(), u2 = pairs[1].image.x(), v2 = pairs[1].image.y();
    const double X1 = pairs[0].film.x(), Y1 = pairs[0].film.y(), X2 = pairs[1].film.x(), Y2 = pairs[1].film.y();
    const double du = u1 - u2, dv = v1 - v2, d = du * du + dv * dv;
    // Coincident marks give d = 0. Written this way, the test also turns away NaN.
    if (!(d > 0)) return false;
    const double a = (du * (X1 - X2) + dv * (Y1 - Y2)) / d;
    const double b = (dv * (X1 - X2) - du * (Y1 - Y2)) / d;
    const double c = u1 * v2 - u2 * v1;
    const double p = u2 * u2 + v2 * v2 - u1 * u2 - v1 * v2;
    const double q = u1 * u1 + v1 * v1 - u1 * u2 - v1 * v2;
    map = {a, b, -b, a, (p * X1 + c * Y1 + q * X2 - c * Y2) / d, (-c * X1 + p * Y1 + c * X2 + q * Y2) / d};
    return true;
  }
  // Taking both sides about their means removes the translation from the problem, so that a and b
  // each follow from one division by the same s.
  double mu = 0, mv = 0, mX = 0, mY = 0;
  const double n = double(pairs.size());
  for (const FiducialPair& p : pairs) {
    mu += p.image.x() / n;
    mv += p.image.y() / n;
    mX += p.film.x() / n;
    mY += p.film.y() / n;
  }
  double uu = 0, vv = 0, uX = 0, vX = 0, uY = 0, vY = 0;
  for (const FiducialPair& p : pairs) {
    const double u = p.image.x() - mu, v = p.image.y() - mv, X = p.film.x() - mX, Y = p.film.y() - mY;
    uu += u * u;
    vv += v * v;
    uX += u * X;
    vX += v * X;
    uY += u * Y;
    vY += v * Y;
  }
  const double s = uu + vv;
  // An empty list, a single pair and marks all in one place end here, because s is 0.
  if (!(s > 0)) return false;
  const double a = (uX + vY) / s, b = (vX - uY) / s;
  map.a11 = a;
  map.a12 = b;
  map.a21 = -b;
  map.a22 = a;
  // The translation is chosen so that the mean scan place maps onto the mean film place.
  map.t1 = mX - map.a11 * mu - map.a12 * mv;
  map.t2 = mY - map.a21 * mu - map.a22 * mv;
  return true;
}

bool FitMap(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind, Map& map) {
  if (kind == FiducialFit::affine) return FitAffine(pairs, map);
  if (kind == FiducialFit::similarity) return FitSimilarityMap(pairs, map);
  return false;
}

// Each mark gives two equations: the affine's six unknowns need three marks, and the similarity's
// four need two.
int Needed(FiducialFit::Kind kind) { return kind == FiducialFit::affine ? 3 : kind == FiducialFit::similarity ? 2 : 0; }

// The mean is over marks, not coordinates: offsets of (3,4) and (0,0) give the square root of 25 /
// 2, about 3.54.
double Rms(const std::vector<FiducialPair>& pairs, const Map& map) {
  double sum = 0;
  for (const FiducialPair& p : pairs) {
    const Point2DDouble q = map.Apply(p.image);
    sum += std::pow(q.x() - p.film.x(), 2) + std::pow(q.y() - p.film.y(), 2);
  }
  return pairs.empty() ? 0 : std::sqrt(sum / double(pairs.size()));
}

// The best similarity, turned or mirrored (a scan's y axis may run against the
// film's), and its root mean square residual; false when none can be fitted.
bool FitSimilarity(std::vector<FiducialPair> pairs, Map& best, double& bestRms, bool& mirroredBest) {
  bool found = false;
  for (int mirrored = 0; mirrored < 2; ++mirrored) {
    Map map;
    if (FitMap(pairs, FiducialFit::similarity, map) && std::isfinite(map.t1) && std::isfinite(map.t2)) {
      const double rms = Rms(pairs, map);
      if (!found || rms < bestRms) {
        found = true;
        best = map;
        bestRms = rms;
        mirroredBest = mirrored;
      }
    }
    for (FiducialPair& p : pairs) p.image = Point2DDouble(p.image.x(), -p.image.y());
  }
  return found;
}

// The pair that does not fit the others: leaving it out, the others fit a similarity
// (a scan's own turn, offset and scale) far better than all of them together, and it
// lies beyond the limit from where they put it (offset, in scan pixels). -1 when none
// stands out.
int FindOutlier(const std::vector<FiducialPair>& pairs, const FiducialFit& fit, double& offset) {
  // With four pairs, leaving one out still leaves three, one more than a similarity needs, so
  // their residual says something.
  if (!fit.checked || pairs.size() < 4) return -1;
  Map all;
  double allRms = 0;
  bool mirrored = false;
  if (!FitSimilarity(pairs, all, allRms, mirrored) || !(allRms > 0)) return -1;
  int best = -1;
  double bestRms = allRms;
  // Each pair is left out in turn, and the one whose absence lowers the residual most is kept as
  // the candidate.
  for (size_t i = 0; i < pairs.size(); ++i) {
    std::vector<FiducialPair> others;
    for (size_t j = 0; j < pairs.size(); ++j)
      if (j != i) others.push_back(pairs[j]);
    Map map;
    double rms = 0;
    if (!FitSimilarity(others, map, rms, mirrored) || !(rms < bestRms)) continue;
    // Where the others put this fiducial on the scan.
    const double det = map.a11 * map.a22 - map.a12 * map.a21;
    if (!(std::fabs(det) > 0)) continue;
    const double fx = pairs[i].film.x() - map.t1, fy = pairs[i].film.y() - map.t2;
    // This inverts the map to find the scan place belonging to the known film place. A mirrored
    // map works on negated y, so v is turned back before it is compared with the measured place.
    double u = (map.a22 * fx - map.a12 * fy) / det, v = (-map.a21 * fx + map.a11 * fy) / det;
    if (mirrored) v = -v;
    bestRms = rms;
    best = int(i);
    offset = std::hypot(pairs[i].image.x() - u, pairs[i].image.y() - v);
  }
  // Both tests must hold: if all pairs together give 0.08, the others alone must come below 0.02,
  // and the offset must exceed the limit. The offset may have been written even when -1 is
  // returned, so it counts only with a valid index.
  return best >= 0 && bestRms < allRms / 4 && offset > kFiducialResidualLimit ? best : -1;
}

}  // namespace

double FiducialResidual::FilmLength() const { return std::hypot(film.x(), film.y()); }
double FiducialResidual::ImageLength() const { return std::hypot(image.x(), image.y()); }

bool FitFiducialMap(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind, FiducialMap& out) {
  Map map;
  if (!FitMap(pairs, kind, map)) return false;
  // FiducialMap runs row by row with each translation at the end of its row, unlike Map, which
  // keeps both translations last.
  out = {map.a11, map.a12, map.t1, map.a21, map.a22, map.t2};
  return true;
}

namespace {

// How enough marks that give no fit lie: on a line (the scatter of their places has
// next to no width), or too close together (a pixel or less apart).
FiducialFit::Layout LayoutOf(const std::vector<FiducialPair>& pairs) {
  double mu = 0, mv = 0;
  const double n = double(pairs.size());
  for (const FiducialPair& p : pairs) mu += p.image.x() / n, mv += p.image.y() / n;
  double uu = 0, uv = 0, vv = 0;
  for (const FiducialPair& p : pairs) {
    const double u = p.image.x() - mu, v = p.image.y() - mv;
    uu += u * u / n, uv += u * v / n, vv += v * v / n;
  }
  // Mean plus and minus gap are the variances along the longest and shortest axes of the scatter.
  // Marks at (0,0), (100,0) and (200,0) give uu of about 6667 and vv of 0, so wide is 6667, narrow
  // is 0 and the answer is onALine.
  const double mean = (uu + vv) / 2, gap = std::sqrt(std::pow((uu - vv) / 2, 2) + uv * uv);
  const double wide = mean + gap, narrow = mean - gap;
  if (!(wide > 1)) return FiducialFit::tooClose;
  // A variance ratio of 1e-6 means a width of one thousandth of the length.
  return narrow < 1e-6 * wide ? FiducialFit::onALine : FiducialFit::spread;
}

}  // namespace

// Measures the pairs against the map it is given without fitting anything, so the map may come
// from elsewhere.
FiducialFit FiducialResiduals(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind, const FiducialMap& a) {
  FiducialFit fit;
  fit.kind = kind;
  fit.marks = int(pairs.size());
  fit.needed = Needed(kind);
  // With exactly the needed number of marks a fitted map passes through all of them, so its
  // residuals prove nothing.
  fit.checked = fit.marks > fit.needed;
  // The indexes reorder the row-by-row map into Map's order, with the translations last.
  const Map map{a[0], a[1], a[3], a[4], a[2], a[5]};
  const double det = map.a11 * map.a22 - map.a12 * map.a21;
  double sumFilm = 0, sumImage = 0;
  for (const FiducialPair& p : pairs) {
    FiducialResidual r;
    r.mark = p.mark;
    if (p.mark && p.mark->GetFiducial()) r.name = p.mark->GetFiducial()->GetName().str();
    const Point2DDouble q = map.Apply(p.image);
    // An offset is a difference of two places, so the translation drops out when it is carried
    // back to the scan.
    r.film = Point2DDouble(q.x() - p.film.x(), q.y() - p.film.y());
    // Back through the inverse of A: the same offset in scan pixels.
    if (det != 0)
      r.image = Point2DDouble((map.a22 * r.film.x() - map.a12 * r.film.y()) / det,
                              (-map.a21 * r.film.x() + map.a11 * r.film.y()) / det);
    sumFilm += r.FilmLength() * r.FilmLength();
    sumImage += r.ImageLength() * r.ImageLength();
    fit.residuals.push_back(r);
  }
  if (fit.marks > 0) {
    fit.rmsFilm = std::sqrt(sumFilm / fit.marks);
    fit.rmsImage = std::sqrt(sumImage / fit.marks);
  }
  return fit;
}

FiducialFit FitFiducialPairs(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind) {
  FiducialMap map;
  // The order matters: the map is read only after the fit has filled it. A map with no usable
  // determinant is refused because residuals could not be carried back to scan pixels.
  if (kind == FiducialFit::none || int(pairs.size()) < Needed(kind) || !FitFiducialMap(pairs, kind, map) ||
      !std::isfinite(map[2]) || !std::isfinite(map[5]) || !(std::fabs(map[0] * map[4] - map[1] * map[3]) > 0)) {
    FiducialFit fit;
    fit.marks = int(pairs.size());
    fit.needed = Needed(kind);
    // With too few marks, the count alone explains the failure, so the layout is left at its
    // default.
    if (kind != FiducialFit::none && fit.marks >= fit.needed) fit.layout = LayoutOf(pairs);
    return fit;
  }
  FiducialFit fit = FiducialResiduals(pairs, kind, map);
  fit.outlier = FindOutlier(pairs, fit, fit.outlierOffset);
  return fit;
}

std::vector<FiducialPair> FiducialMarkPairs(Photograph& photo) {
  std::vector<FiducialPair> pairs;
  ChangableCollection* collection = photo.GetFiducialMarks();
  // A photograph without a mark collection gives an empty list, and entries without a fiducial are
  // skipped because they have no film place to compare with.
  for (int i = 0; collection && i < collection->count(); ++i) {
    auto* mark = dynamic_cast<FiducialPoint*>(collection->idAt(i));
    if (!mark || !mark->GetFiducial()) continue;
    const Point2DRandom p = mark->GetPosition();
    pairs.push_back({Point2DDouble(p.x().GetValue(), p.y().GetValue()), mark->GetFiducial()->GetPosition(), mark});
  }
  return pairs;
}

FiducialFit FitFiducialMarks(Photograph& photo) {
  Camera* camera = photo.GetCamera();
  if (!photo.GetFiducialMarks() || !camera || !photo.UsesFiducials()) return FiducialFit{};
  const std::vector<FiducialPair> pairs = FiducialMarkPairs(photo);
  // The kind the photograph's own transform takes.
  const int fiducials = camera->GetFiducials() ? camera->GetFiducials()->count() : 0;
  FiducialFit::Kind kind = FiducialFit::none;
  // Two marks are enough only if the camera has just two fiducials. Two measured out of four give
  // no fit, and three are then reported as needed.
  if (pairs.size() > 2 && photo.HasFiducialTransform())
    kind = FiducialFit::affine;
  else if (pairs.size() == 2 && fiducials == 2)
    kind = FiducialFit::similarity;
  FiducialFit fit = FitFiducialPairs(pairs, kind);
  fit.marks = int(pairs.size());
  if (kind == FiducialFit::none) {
    fit.needed = fiducials == 2 ? 2 : 3;
    // Enough marks, but not spread as the photograph's affine needs them: over at least a
    // third of the scan each way.
    if (fit.marks >= fit.needed && fit.marks > 2) {
      int width = 0, height = 0;
      photo.GetImageSize(width, height);
      // The limits start far outside any scan, so the first mark replaces all four.
      double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
      for (const FiducialPair& p : pairs) {
        lowX = std::min(lowX, p.image.x()), highX = std::max(highX, p.image.x());
        lowY = std::min(lowY, p.image.y()), highY = std::max(highY, p.image.y());
      }
      const bool wideX = highX - lowX >= width / 3.0, wideY = highY - lowY >= height / 3.0;
      fit.layout = LayoutOf(pairs);
      // Here the marks are spread in themselves but the photograph has no affine. On a scan of
      // 6000 by 6000, marks spanning 5000 by 900 are wide in x only and count as on a line;
      // spanning 900 by 900 they count as too close.
      if (fit.layout == FiducialFit::spread) fit.layout = wideX || wideY ? FiducialFit::onALine : FiducialFit::tooClose;
    }
  }
  return fit;
}

namespace {
// The arguments passed with each number must match its text in count, order and type.
constexpr int kFitMessage = 4451;
constexpr int kMarkMessage = 4452;
constexpr int kNoCheckMessage = 4453;
constexpr int kAffineName = 4454;
constexpr int kSimilarityName = 4455;
constexpr int kOutlierMessage = 4456;
constexpr int kNoFitMessage = 4458;
constexpr int kOnALineMessage = 4670;
constexpr int kTooCloseMessage = 4671;
}  // namespace

std::string DescribeFiducialFit(const FiducialFit& fit, bool eachMark, const std::string& between) {
  if (fit.kind == FiducialFit::none) {
    if (fit.layout == FiducialFit::onALine) return FormatTextId(kOnALineMessage, fit.marks);
    if (fit.layout == FiducialFit::tooClose) return FormatTextId(kTooCloseMessage, fit.marks);
    return FormatTextId(kNoFitMessage, fit.marks, fit.needed);
  }
  const std::string kind = LoadText(fit.kind == FiducialFit::affine ? kAffineName : kSimilarityName);
  // Without a spare mark the residuals are left out, and the text names only the count and the
  // kind.
  if (!fit.checked) return FormatTextId(kNoCheckMessage, fit.marks, kind.c_str());
  std::string text = FormatTextId(kFitMessage, kind.c_str(), fit.rmsFilm, fit.rmsImage);
  if (eachMark)
    for (std::size_t i = 0; i < fit.residuals.size(); ++i) {
      const FiducialResidual& r = fit.residuals[i];
      // The first mark starts a new line; later ones are joined by the caller's separator.
      text += (i == 0 ? "\n" : between) + FormatTextId(kMarkMessage, r.name.c_str(), r.FilmLength(), r.ImageLength());
    }
  if (fit.outlier >= 0) {
    // The outlier is an index into the pairs and fits here because residuals holds one entry per
    // pair in the same order.
    const FiducialResidual& r = fit.residuals[fit.outlier];
    text += "\n" + FormatTextId(kOutlierMessage, r.name.c_str(), fit.outlierOffset);
  }
  return text;
}
