#pragma once

// Self-calibrating bundle adjustment of one camera from the marks of many photographs.
//
// The camera model is the system's own: a mark's image position (pixels, x right, y down
// from the image's top-left corner) becomes photo millimetres through the pixel size and
// the principal point, then metres with the lens correction applied to the measured point:
//   x' = x + x (K1 r^2 + K2 r^4) + P1 (r^2 + 2 x^2) + 2 P2 x y
//   y' = y + y (K1 r^2 + K2 r^4) + P2 (r^2 + 2 y^2) + 2 P1 x y
// and is compared with the projection x = -f u / w, y = -f v / w, (u, v, w) = M (X - P),
// M = R3(kappa) R2(phi) R1(omega).
//
// Unknowns: focal length, principal point, K1, K2, P1, P2 (format and pixel squareness
// held), six per station, three per object point (with priors), and the scale between two
// points as a constraint. A weak prior holds K1, K2, P1 and P2 near the start camera, so
// photographs that cover only the middle of the frame still give a unique solution.

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace calib3 {

// Interior orientation. Lengths: focal in metres, principal point in millimetres,
// distortion in the metre form (K1 m^-2, K2 m^-4, P1 and P2 m^-1).
struct SolverCamera {
  double focal = 0;
  double ppX = 0, ppY = 0;
  double k1 = 0, k2 = 0, p1 = 0, p2 = 0;
};

struct SolverStation {
  std::array<double, 3> angles{};    // omega, phi, kappa (radians)
  std::array<double, 3> position{};  // metres
};

// How a photograph's image pixels become film millimetres: film = A (u, v, 1), then the film
// x is multiplied by the pixel squareness. A digital camera's A is the pixel size; a film
// camera's is its fiducial transform.
struct SolverPhoto {
  std::array<double, 6> imageToFilm{};  // a11 a12 a13 a21 a22 a23
  double squareness = 1;
  SolverStation station;  // start values
  // The covariance of imageToFilm (6 x 6, row-major) that a film camera's fiducial marks
  // give it; empty: exact. The solve holds the map as it is; the precisions add what its
  // error moves.
  std::vector<double> imageToFilmCovariance;

  void SetPixelSize(double width, double height) { imageToFilm = {width, 0, 0, 0, height, 0}; }
  // Film millimetres per pixel, for weighting.
  double Scale() const;
};

struct SolverPoint {
  std::array<double, 3> xyz{};  // start value and prior (metres)
  std::array<double, 3> sd{};   // prior standard deviations; 0 holds the coordinate fixed
};

struct SolverObservation {
  int photo = 0;
  int point = 0;
  double u = 0, v = 0;  // image pixels
  double sd = 1;        // pixels
};

struct SolverProblem {
  SolverCamera camera;
  std::vector<SolverPhoto> photos;
  std::vector<SolverPoint> points;
  std::vector<SolverObservation> observations;
  int scalePointA = -1, scalePointB = -1;  // indices into points; -1 for none
  double scale = 0;                        // metres between them
  double scaleSd = 0;                      // 0: a tight constraint (1e-6 of the scale)
};

struct SolverOptions {
  int maxIterations = 100;
  double robustThreshold = 3.0;  // Huber threshold, in standard deviations
  double outlierThreshold = 6.0; // marks beyond this many deviations are dropped and reported
  double outlierLeastPx = 0.1;   // and beyond this many times sigma0 when farther than this, in pixels
  int threads = 1;
  // Scale the precisions by the a posteriori variance of unit weight (off: the precisions
  // follow from the marks' given deviations alone).
  bool scaleCovariance = true;
  // The smallest deviation of a mark (pixels) the precisions assume, however small the
  // residuals: an error the lens terms and the grid's points absorb leaves no residual, so
  // tiny residuals do not make the marks that good. The scaling never takes the marks'
  // deviations (RMS over the kept marks) below this; 0: no floor.
  double markAccuracyPx = 0;
  // The camera's precisions never below what the residuals show photograph by photograph
  // (a covariance clustered by photograph): errors of the marks that follow a pattern over a
  // photograph, as the pixel grid's aliasing does, move the camera more than independent
  // errors of their size. Off (or scaleCovariance off): the marks' errors are taken as
  // independent.
  bool photoClusteredPrecisions = true;
  // Standard deviation of the prior on K1, K2, P1 and P2 towards the start camera, as the
  // lens correction it allows at a radius of 1 cm, relative to that radius; 0: no prior.
  double lensPrior = 0.1;
  // Standard deviation of a scale of all marks about the principal point, relative: an
  // error common to the marks that no residual shows (the focal length takes it), as the
  // stage-1 chain's radial pull of target centres. The solve holds it at 0; the precisions
  // add what it would move, unscaled by sigma0. 0: none.
  double markScaleSd = 0;
  // The same error grown with the lens: a further scale of this times the solved radial
  // correction (K1 r^2 + K2 r^4) at the farthest mark, and K1 and K2 known no better than
  // a quarter of this, relative (the marks' error that follows the distortion's pattern).
  double markPullPerCorrection = 0;
  // K1 and K2 each known no better than the term whose share of the correction at the
  // farthest mark is this fraction of the solved radial correction there: an error of the
  // marks that the two radial terms take up together, one growing as the other falls (the
  // focal length and the stations following), which leaves no residual. 0: none.
  double radialPullPerCorrection = 0;
  // Called after every iteration with the iteration number and the RMS of the weighted
  // residuals; return false to stop. An exception thrown here is passed on after the solver
  // has stopped cleanly.
  std::function<bool(int iteration, double totalError)> progress;
};

struct SolverResult {
  bool ok = false;
  std::string failure;  // why not, when !ok
  bool stopped = false;  // !ok because the progress callback asked to stop
  SolverCamera camera;
  SolverCamera cameraSd;  // standard deviations, same units
  // The covariance of the interior orientation, row-major 7 x 7 in SolverCamera's order and
  // units (focal, ppX, ppY, k1, k2, p1, p2); its diagonal is cameraSd squared.
  std::array<double, 49> cameraCovariance{};
  std::vector<SolverStation> stations;
  std::vector<SolverStation> stationsSd;
  std::vector<std::array<double, 3>> points;
  std::vector<double> residualPx;  // per observation, length of the image residual
  std::vector<int> outliers;       // indices of observations dropped
  double totalError = 0;           // RMS of the weighted residuals of the kept marks
  double rmsPx = 0;                // RMS image residual of the kept marks, pixels
  double sigma0 = 0;               // a posteriori standard deviation of unit weight
  double covarianceScale = 1;      // the factor applied to the standard deviations
  int iterations = 0;
};

SolverResult SolveCamera(const SolverProblem& problem, const SolverOptions& options = {});

// The camera model pieces, shared by the solver and its callers.
// Image pixels to photo millimetres (x right, y up from the principal point).
void ImageToPhotoMm(const SolverPhoto& photo, double u, double v, double ppX, double ppY, double& x,
                    double& y);
// Lens correction of a photo point in metres.
void CorrectPhotoMetres(const SolverCamera& camera, double x, double y, double& xc, double& yc);
// Projection of an object point into corrected photo metres; false behind the camera.
bool ProjectMetres(const SolverCamera& camera, const SolverStation& station,
                   const std::array<double, 3>& point, double& x, double& y);
// Rotation matrix M (object to camera), row-major.
std::array<double, 9> RotationFromAngles(const std::array<double, 3>& angles);
// One mark's weighted residual (x, y, in standard deviations) and its derivatives as the
// solver uses them: by the camera (focal, ppX, ppY, k1, k2, p1, p2 in SolverCamera's units),
// the station (omega, phi, kappa, position) and the point; row-major 2 x 7, 2 x 6, 2 x 3.
// markScale: the marks' scale about the principal point (relative, 0 in the solve); dScale,
// unless null, gets the derivatives by it.
void MarkEquations(const SolverPhoto& photo, const SolverObservation& mark, const SolverCamera& camera,
                   const SolverStation& station, const std::array<double, 3>& point, double residual[2],
                   double dCamera[14], double dStation[12], double dPoint[6], double markScale = 0,
                   double dScale[2] = nullptr);

}  // namespace calib3
