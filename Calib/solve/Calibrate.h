#pragma once

#include <memory>
#include <vector>

#include "Calib/solve/CameraSolver.h"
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

  // Of the last run: the solver's figures, and the marks left out as wrong.
  const calib3::SolverResult& GetSolution() const { return solution; }
  const std::vector<MarkedPoint*>& GetRejectedMarks() const { return rejected; }

 private:
  std::unique_ptr<ProgressValue> errorProgress;
  Project* calibProject = nullptr;
  calib3::SolverResult solution;
  std::vector<MarkedPoint*> rejected;
};
VCLASS_EXTERN(Calibrate);
