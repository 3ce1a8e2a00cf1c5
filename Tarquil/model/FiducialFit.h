#pragma once

// How well a photograph's fiducial marks fit the transform its camera uses from scan
// pixels to film millimetres: the residual of each mark (the transformed mark minus the
// fiducial's film position) in film mm and in scan pixels, whether the fit has any
// check at all (three marks fit an affine exactly, two a similarity), and the mark
// that does not fit the others when one stands out.
//
//   FiducialFit fit = FitFiducialMarks(*photo);
//   if (!fit.checked) ...          // no check: residuals are zero by construction
//   if (fit.outlier >= 0) ...      // fit.residuals[fit.outlier].mark is suspect

#include <array>
#include <string>
#include <vector>

#include "Tarquil/numerics/Point2DDouble.h"

class FiducialPoint;
class Photograph;

struct FiducialResidual {
  FiducialPoint* mark = nullptr;
  std::string name;     // the fiducial's name
  Point2DDouble film;   // residual in film mm
  Point2DDouble image;  // the same in scan pixels
  double FilmLength() const;
  double ImageLength() const;
};

struct FiducialFit {
  enum Kind { none, similarity, affine };
  Kind kind = none;
  int marks = 0;   // marks with a fiducial
  int needed = 0;  // marks the fit needs; a check needs more
  bool checked = false;
  std::vector<FiducialResidual> residuals;  // empty without a fit
  double rmsFilm = 0, rmsImage = 0;         // root mean square length
  int outlier = -1;                         // index into residuals, or -1
  double outlierOffset = 0;                 // its distance from where the others put it, px
  // Why there is no fit although enough marks are there.
  enum Layout { spread, tooClose, onALine };
  Layout layout = spread;
};

// A mark this many scan pixels from where the others put it does not fit them.
inline constexpr double kFiducialResidualLimit = 3.0;

struct FiducialPair {
  Point2DDouble image, film;
  FiducialPoint* mark = nullptr;  // the photograph's mark, when it comes from one
};

// Film = A (u, v, 1): a11 a12 t1 a21 a22 t2.
using FiducialMap = std::array<double, 6>;

// The least-squares map of that kind to the pairs: the one fit of the photograph's
// transform, the dialogs' residuals and the solver's precisions. The affine comes from
// the normal equations of the pairs' sums (in their order), a similarity of two pairs
// in closed form and of more about their means. False for kind none or a singular
// system; the map is not checked to be finite.
bool FitFiducialMap(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind, FiducialMap& map);

// Each pair's residual after a map of that kind, and their rms; no outlier search. A
// singular map leaves the residuals in scan pixels zero.
FiducialFit FiducialResiduals(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind, const FiducialMap& map);

// The photograph's marks that have a fiducial, each with its fiducial's film position.
std::vector<FiducialPair> FiducialMarkPairs(Photograph& photo);

// The least-squares fit of that kind to the pairs, and each pair's residual; kind none,
// or too few pairs, or a degenerate layout: a result without residuals.
FiducialFit FitFiducialPairs(const std::vector<FiducialPair>& pairs, FiducialFit::Kind kind);

// The photograph's marks, with the transform the photograph uses (an affine from three
// spread marks, a similarity from exactly two of a two-fiducial camera).
FiducialFit FitFiducialMarks(Photograph& photo);

// What the dialogs show of a fit: its summary (the rms, "no check" or "no fit") and,
// with marks, a line of the marks with `between` between one mark and the next (each
// on a line of its own by default); the warning about an outlier last.
std::string DescribeFiducialFit(const FiducialFit& fit, bool eachMark, const std::string& between = "\n");
