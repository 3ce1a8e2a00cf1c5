/*
 * Renders a film frame as a scanner would see it, by mapping each scan sample back to a film
 * position and asking what grey lies there: a fiducial mark, dark film or the photographed grid.
 * The same placement, run forwards, gives the true scan positions of fiducials and targets, so
 * picture and truth agree only while the two mappings stay exact inverses.
 */
#include "tests/support/FilmScanRenderer.h"

#include <algorithm>
#include <cmath>

#include "tests/support/RenderedScenes.h"

namespace calib3::test {

namespace {

constexpr double kPlateHalfMm = 0.6;      // the dark plate around a cross or dot
constexpr double kCrossArmMm = 0.45;      // half length of a cross's line
constexpr double kCrossHalfWidthMm = 0.02;
constexpr double kDotRadiusMm = 0.12;
constexpr double kBorderGrey = 20;

}  // namespace

// Turns about the film centre, scales to pixels, then adds the offset, which is therefore neither
// turned nor scaled.
std::array<double, 2> FilmScan::ScanOf(double fx, double fy) const {
  const double a = scanner.turnDegrees * M_PI / 180, k = scanner.pxPerMm * scanner.scale;
  const double dx = fx - filmCentre[0], dy = fy - filmCentre[1];
  return {scanCentre[0] + k * (std::cos(a) * dx - std::sin(a) * dy) + scanner.offsetPx[0],
          scanCentre[1] + k * (std::sin(a) * dx + std::cos(a) * dy) + scanner.offsetPx[1]};
}

// Undoes ScanOf in reverse order: offset off, divide by the scale, then turn back with the
// transposed rotation. The scale must not be zero.
std::array<double, 2> FilmScan::FilmOf(double sx, double sy) const {
  const double a = scanner.turnDegrees * M_PI / 180, k = scanner.pxPerMm * scanner.scale;
  const double dx = (sx - scanCentre[0] - scanner.offsetPx[0]) / k, dy = (sy - scanCentre[1] - scanner.offsetPx[1]) / k;
  return {filmCentre[0] + std::cos(a) * dx + std::sin(a) * dy, filmCentre[1] - std::sin(a) * dx + std::cos(a) * dy};
}

RenderCamera FilmCamera35() {
  return {.focalMm = 50, .formatWidthMm = 37.5, .formatHeightMm = 25.5, .principalXMm = 18, .principalYMm = 12,
          .widthPx = 3750, .heightPx = 2550};
}

const std::vector<std::array<double, 2>>& FilmFiducials35() {
  static const std::vector<std::array<double, 2>> f{{0, 0}, {0, 24}, {36, 0}, {36, 24}};
  return f;
}

std::vector<RenderStation> FilmStations(int count) { return NearStations(count, 1.45); }

FilmScanner ScannerPlacement(int index, double pxPerMm) {
  static const double turns[] = {0.7, -1.2, 0.3, 1.5, -0.4, -0.9, 1.1, -1.5};
  static const double scales[] = {1.002, 0.997, 1.004, 0.995, 1.0, 1.005, 0.999, 1.003};
  static const double dx[] = {12, -35, 28, -6, 40, -22, 5, -40};
  static const double dy[] = {-18, 9, 33, -40, -3, 25, -30, 14};
  // Wraps any index into 0..7, negative ones too: 9 gives 1, and -1 gives 7. Sets of more than
  // eight scans repeat placements.
  const int i = ((index % 8) + 8) % 8;
  FilmScanner s;
  s.pxPerMm = pxPerMm;
  s.turnDegrees = turns[i];
  s.scale = scales[i];
  // The tables hold pixels at 100 px/mm; scaling keeps the shift on film the same, so -35 becomes
  // -17.5 at 50 px/mm.
  s.offsetPx = {dx[i] * pxPerMm / 100, dy[i] * pxPerMm / 100};
  return s;
}

FilmScan RenderFilmScan(const RenderCamera& c, const RenderStation& station, const RenderGrid& grid,
                        const FilmScanner& scanner, FilmFiducialKind kind, const RenderOptions& o) {
  const auto& fids = FilmFiducials35();
  FilmScan scan;
  // The scanner and both centres must be set before rendering, because FilmOf reads them for each
  // sample.
  scan.scanner = scanner;
  scan.filmCentre = {18, 12};
  // The exposed frame: the fiducials' rectangle for corner fiducials, else the format
  // centred on the principal point.
  double left = c.principalXMm - c.formatWidthMm / 2, right = c.principalXMm + c.formatWidthMm / 2;
  double top = c.principalYMm - c.formatHeightMm / 2, bottom = c.principalYMm + c.formatHeightMm / 2;
  if (kind == FilmFiducialKind::Corner) left = 0, right = 36, top = 0, bottom = 24;
  const double m = scanner.marginMm;
  const double k = scanner.pxPerMm;
  // The size leaves out the placement's own scale, turn and offset, so the margin has to absorb
  // them. For a cross scan of the 37.5 x 25.5 mm format at 100 px/mm with a 1.5 mm margin it is
  // 4050 x 2850, and an unturned, unshifted fiducial (0, 0) lands at (225, 225).
  const int w = static_cast<int>(std::ceil((right - left + 2 * m) * k));
  const int h = static_cast<int>(std::ceil((bottom - top + 2 * m) * k));
  // The scan centre is the film centre's place before the turn, offset and scale.
  scan.scanCentre = {w / 2.0 + (scan.filmCentre[0] - (left + right) / 2) * k,
                     h / 2.0 + (scan.filmCentre[1] - (top + bottom) / 2) * k};

  // The camera sees film positions as its format positions (the same millimetres).
  const auto sheet = SheetSampler(c, station, grid, o);
  auto film = [&](double u, double v) -> double {
    // Marks are tested before the frame, so a plate covers the grid picture beneath it.
    if (kind != FilmFiducialKind::Corner)
      for (const auto& f : fids) {
        const double du = std::fabs(u - f[0]), dv = std::fabs(v - f[1]);
        if (du > kPlateHalfMm || dv > kPlateHalfMm) continue;
        // A cross is lit within either thin bar: 0.01 mm across and 0.3 mm along is bright, 0.1
        // and 0.3 is plate. A dot is lit within its radius.
        const bool lit = kind == FilmFiducialKind::Cross
                             ? (du <= kCrossHalfWidthMm && dv <= kCrossArmMm) || (dv <= kCrossHalfWidthMm && du <= kCrossArmMm)
                             : du * du + dv * dv <= kDotRadiusMm * kDotRadiusMm;
        return lit ? o.light : kBorderGrey;
      }
    if (u < left || u > right || v < top || v > bottom) return kBorderGrey;
    return sheet(u, v);
  };
  // The frame's edges and the marks' lines lie nearly along the pixel rows and columns.
  RenderOptions sampling = o;
  sampling.probeCorners = true;
  scan.photo = RenderSampled(w, h, sampling, [&](double sx, double sy) {
    const auto p = scan.FilmOf(sx, sy);
    return film(p[0], p[1]);
  });
  // Filled for the corner kind too, where no mark is drawn.
  for (const auto& f : fids) scan.fiducials.push_back(scan.ScanOf(f[0], f[1]));
  // Film millimetres per camera pixel, to turn the projection's pixels into film positions: 37.5 /
  // 3750 = 0.01.
  const double pw = c.formatWidthMm / c.widthPx, ph = c.formatHeightMm / c.heightPx;
  for (int row = -2; row <= 10; ++row)
    for (int col = -2; col <= 14; ++col) {
      // Only even sums carry a target. Comparing with 0 also works for negative sums, where the
      // remainder is -1.
      if ((row + col) % 2 != 0) continue;
      TargetTruth t;
      t.row = row;
      t.col = col;
      double ix = 0, iy = 0;
      const bool front = ProjectToImage(c, station, grid.ObjectPoint(row, col), ix, iy);
      const double u = ix * pw, v = iy * ph;
      const auto s = scan.ScanOf(u, v);
      t.x = s[0];
      t.y = s[1];
      // A target must lie in front of the camera, inside the exposed frame and inside the scan.
      // The others are still listed, so callers have to test this flag.
      t.inFrame = front && u > left && u < right && v > top && v < bottom && t.x >= 0 && t.y >= 0 && t.x < w && t.y < h;
      scan.photo.targets.push_back(t);
    }
  return scan;
}

}  // namespace calib3::test
