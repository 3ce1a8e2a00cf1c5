#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Calib/solve/CameraSolver.h"
#include "Calib/solve/ProjectionUncertainty.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/numerics/Transform.h"
#include "Tarquil/numerics/VectorRandom.h"

class Camera;
class MarkedPoint;
class Photograph;
class ProgressValue;
class Project;

// Stage 2 of calibration: solves the camera and the stations from all marks of the
// project's photographs. The input project is left as it was; on success the result
// is a new project (owned by the caller) whose camera is the solved camera.
class Calibrate : public Transform {
  VCLASS_DECLARE(Calibrate);

 public:
  Calibrate();
  explicit Calibrate(Project* project);
  Calibrate(const Calibrate&) = delete;
  Calibrate& operator=(const Calibrate&) = delete;
  ~Calibrate() override;

  // Nonzero on success. A cancel in the progress dialog passes as UserTerminatedException,
  // a solution that is not finite as MathException (nothing is written).
  int Run();

  // Progress callback: shows the total error (thousandths) in the "Total Error" graph;
  // 1 to go on while it is at most 1000.0, else 0.
  int ReportTotalError(void* ignored, int errorInThousandths);

  struct CameraParameters {
    int fiducials = 0;
    RandomVariable focalLength;  // mm
    Point2DRandom principalPoint;
    Point2DRandom formatSize;
    VectorRandom lensDistortion{4};  // as stored
  };
  static void ReadCameraParameters(Camera* camera, CameraParameters& out);

  // Throws MathException (invalid number for a NaN, overflow for an infinity) unless
  // every value and precision the solution would write into the camera, the stations and
  // the points is finite.
  static void CheckSolution(const calib3::SolverResult& solution);

  // The affine map of the photograph's image pixels to film millimetres that stage 2
  // uses (the pixel size, or a film camera's fiducial transform) and the squareness;
  // false when the photograph has none.
  static bool ImageToFilm(Photograph* photo, Camera* camera, calib3::SolverPhoto& out);

  // A copy of the project through an archive in memory (owned by the caller); null when
  // it cannot be read back.
  static Project* CopyProject(const Project* project);

  // Photographs (by file name) that the solve leaves out: their files cannot be read.
  void LeaveOut(const std::set<std::string>& files) { leftOut = files; }
  const std::set<std::string>& GetLeftOut() const { return leftOut; }

  // Of the last run: the solver's figures, and the marks left out as wrong.
  const calib3::SolverResult& GetSolution() const { return solution; }
  const std::vector<MarkedPoint*>& GetRejectedMarks() const { return rejected; }

  // The part of the frame the grid covered over all photographs of the last run: the
  // fraction of the frame's area inside some photograph's outline of its marks, and the
  // farthest mark from the frame's centre as a fraction of the half-diagonal.
  struct Coverage {
    double area = 0;
    double radius = 0;
  };
  const Coverage& GetCoverage() const { return coverage; }

  // A parameter of the solved camera that the photographs leave poorly determined: one
  // standard deviation moves the frame's corner by more than kPoorlyDeterminedPx.
  struct PoorParameter {
    std::string name;  // "focal length", "principal point x", "K1", ... (as shown)
    double sd = 0;     // as the camera stores it (mm, or the metre form of the distortion)
    double cornerPx = 0;
  };
  static constexpr double kPoorlyDeterminedPx = 5;
  const std::vector<PoorParameter>& GetPoorParameters() const { return poor; }
  // All seven in the camera's order (focal length, principal point x and y, K1, K2, P1,
  // P2), poor or not; empty after a failed run.
  const std::vector<PoorParameter>& GetParameterEffects() const { return effects; }
  // Empty, or the warning (message 4320) that the photographs do not determine the
  // whole camera: the poor parameters, the coverage and the advice.
  std::string GetWarning() const;

  // The image the last run's photographs share: the first photograph's map of pixels to
  // film millimetres (SolverPhoto, its station unused) and its size in pixels.
  struct Frame {
    calib3::SolverPhoto photo;
    int width = 0, height = 0;
  };
  const Frame& GetFrame() const { return frame; }
  // The solved camera's projection uncertainty over the frame; empty after a failed run.
  const calib3::ProjectionUncertainty& GetProjectionUncertainty() const { return uncertainty; }

  // Every mark of the last successful run: where it is, and it less where the solved camera
  // puts its point (pixels); photo is the place among the result project's photographs.
  // residualPx is the solver's length of the residual (SolverResult::residualPx).
  struct MarkResidual {
    int photo = 0;
    MarkedPoint* mark = nullptr;  // in the result project
    long pointId = 0;
    double u = 0, v = 0;
    double du = 0, dv = 0;
    double residualPx = 0;
    bool rejected = false;
  };
  const std::vector<MarkResidual>& GetMarkResiduals() const { return markResiduals; }
  // Per photograph of the result project that the solve used, in the project's order: the
  // RMS of its kept marks' residuals per coordinate (as SolverResult::rmsPx) and the largest
  // residual's length (pixels).
  struct PhotoResiduals {
    int photo = 0;  // place among the result project's photographs
    Photograph* photograph = nullptr;
    int marks = 0;
    double rmsPx = 0, worstPx = 0;
  };
  const std::vector<PhotoResiduals>& GetPhotoResiduals() const { return photoResiduals; }

  // The model's settings (see SolverOptions): the smallest deviation of a mark the
  // precisions assume (pixels), the prior that holds the lens terms near the start camera,
  // the marks' common radial error per lens correction (markPullPerCorrection; marks
  // measured through the solved lens have none), the precision of the grid's points
  // relative to the scale distance (at most their stored precision), and the radial terms'
  // error per lens correction (radialPullPerCorrection; for stage 1's marks the pull's
  // share). Negative: the solve's own.
  void SetModel(double markAccuracyPx, double lensPrior, double markPull = -1, double gridPrecision = -1,
                double radialPull = -1);
  // The model of `earlier` for a solve of the marks measured again through its solved lens:
  // the same, but without the marks' common radial error and the radial terms' error that
  // follows it (kRemeasuredMarkPull, kRemeasuredRadialPull: re-measurement removes the pull
  // of lens-curved edges), each unless `earlier` was given its own.
  void SetRemeasuredModel(const Calibrate& earlier);
  // Whether the camera's precisions are never below what the residuals show photograph by
  // photograph (SolverOptions::photoClusteredPrecisions; on unless set off).
  void SetPhotoClustered(bool on) { photoClustered = on; }
  static constexpr double kRemeasuredMarkPull = 0;
  static constexpr double kRemeasuredRadialPull = 0;

  // The solver's problem and options as Run gives them to SolveCamera (no progress
  // callback); false with the reason when the project gives none.
  bool GetProblem(calib3::SolverProblem& problem, calib3::SolverOptions& options, std::string& why) const;

 private:
  calib3::SolverOptions Options() const;
  std::unique_ptr<ProgressValue> errorProgress;
  Project* calibProject = nullptr;
  calib3::SolverResult solution;
  std::vector<MarkedPoint*> rejected;
  Coverage coverage;
  std::vector<PoorParameter> poor;
  std::vector<PoorParameter> effects;
  Frame frame;
  calib3::ProjectionUncertainty uncertainty;
  std::vector<MarkResidual> markResiduals;
  std::vector<PhotoResiduals> photoResiduals;
  double markAccuracyPx = -1;  // negative: the solve's own
  double lensPrior = -1;
  double markPull = -1;
  double gridPrecision = -1;
  double radialPull = -1;
  bool photoClustered = true;
  std::set<std::string> leftOut;
};
VCLASS_EXTERN(Calibrate);
