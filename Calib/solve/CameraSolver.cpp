#include "Calib/solve/CameraSolver.h"

#include <ceres/ceres.h>
#include <ceres/manifold.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

namespace calib3 {
namespace {

enum { kFocal, kPpX, kPpY, kK1, kK2, kP1, kP2, kIntrinsics };

// The solver sees the interior orientation in comparable units (focal length in millimetres,
// distortion relative to a radius of 1 cm); the model uses metres and the metre form.
constexpr double kRadius = 0.01;
// The marks' scale about the principal point, in units of 1e-4.
constexpr double kScaleUnit = 1e-4;
// The solver's first trust-region radius (Ceres's default is 1e4).
constexpr double kFirstTrustRegion = 1e8;
// The robust pass ends once its last step, or the next as the last two foretell, is below this
// fraction of every unknown's deviation.
constexpr double kScreeningStep = 0.1;
// A step is foretold from the last two only while the cost falls within this fraction of
// what the linear model predicted.
constexpr double kSteadyModel = 0.1;
// An unknown with less than this fraction of its own weight left once the others are known
// makes the problem singular.
constexpr double kSingularPivot = 1e-12;

template <typename T>
void ToMetric(const T* scaled, T* metric) {
  metric[kFocal] = scaled[kFocal] / 1000.0;
  metric[kPpX] = scaled[kPpX];
  metric[kPpY] = scaled[kPpY];
  metric[kK1] = scaled[kK1] / (kRadius * kRadius);
  metric[kK2] = scaled[kK2] / (kRadius * kRadius * kRadius * kRadius);
  metric[kP1] = scaled[kP1] / kRadius;
  metric[kP2] = scaled[kP2] / kRadius;
}

const double kMetricPerScaled[kIntrinsics] = {1e-3, 1.0, 1.0, 1.0 / (kRadius * kRadius),
                                              1.0 / (kRadius * kRadius * kRadius * kRadius),
                                              1.0 / kRadius, 1.0 / kRadius};

// M from the cosines and sines of omega, phi and kappa.
template <typename T>
void Rotation(const T& co, const T& so, const T& cp, const T& sp, const T& ck, const T& sk, T m[9]) {
  m[0] = cp * ck;
  m[1] = co * sk + so * sp * ck;
  m[2] = so * sk - co * sp * ck;
  m[3] = -cp * sk;
  m[4] = co * ck - so * sp * sk;
  m[5] = so * ck + co * sp * sk;
  m[6] = sp;
  m[7] = -so * cp;
  m[8] = co * cp;
}

template <typename T>
void Rotation(const T* angles, T m[9]) {
  using std::cos;
  using std::sin;
  Rotation(cos(angles[0]), sin(angles[0]), cos(angles[1]), sin(angles[1]), cos(angles[2]), sin(angles[2]), m);
}

template <typename T>
void Correct(const T* in, const T& x, const T& y, T& xc, T& yc) {
  const T r2 = x * x + y * y;
  const T r4 = r2 * r2;
  const T radial = in[kK1] * r2 + in[kK2] * r4;
  xc = x + x * radial + in[kP1] * (r2 + 2.0 * x * x) + 2.0 * in[kP2] * x * y;
  yc = y + y * radial + in[kP2] * (r2 + 2.0 * y * y) + 2.0 * in[kP1] * x * y;
}

template <typename T>
bool Project(const T* in, const T* station, const T* point, T& x, T& y) {
  T m[9];
  Rotation(station, m);
  const T d[3] = {point[0] - station[3], point[1] - station[4], point[2] - station[5]};
  const T u = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
  const T v = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
  const T w = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
  x = -in[kFocal] * u / w;
  y = -in[kFocal] * v / w;
  return w < 0.0;
}

// A station's rotation M and its derivatives by omega, phi and kappa.
struct StationFrame {
  double m[9];
  double dm[3][9];

  explicit StationFrame(const double* angles = nullptr) {
    if (angles) Set(angles);
  }
  void Set(const double* angles) {
    const double co = std::cos(angles[0]), so = std::sin(angles[0]);
    const double cp = std::cos(angles[1]), sp = std::sin(angles[1]);
    const double ck = std::cos(angles[2]), sk = std::sin(angles[2]);
    Rotation(co, so, cp, sp, ck, sk, m);
    const double d[3][9] = {
        {0.0, -so * sk + co * sp * ck, co * sk + so * sp * ck, 0.0, -so * ck - co * sp * sk,
         co * ck - so * sp * sk, 0.0, -co * cp, -so * cp},
        {-sp * ck, so * cp * ck, -co * cp * ck, sp * sk, -so * cp * sk, co * cp * sk, cp, so * sp, -co * sp},
        {-cp * sk, co * ck - so * sp * sk, so * ck + co * sp * sk, -cp * ck, -co * sk - so * sp * ck,
         -so * sk + co * sp * ck, 0.0, 0.0, 0.0}};
    std::copy(&d[0][0], &d[0][0] + 27, &dm[0][0]);
  }
};

// One mark: corrected measured photo point minus the projection, in standard deviations.
struct MarkResidual {
  MarkResidual(const SolverPhoto& photo, double u, double v, double sd)
      : a(photo.imageToFilm), squareness(photo.squareness), scale(photo.Scale()) {
    filmX = a[0] * u + a[1] * v + a[2];
    filmY = a[3] * u + a[4] * v + a[5];
    weightX = 1000.0 / (scale * squareness * sd);
    weightY = 1000.0 / (scale * sd);
  }

  // The residual from the metric interior orientation and the marks' scale s (in kScaleUnit),
  // and its derivatives by that (2 x 7), by s (2 x 1), the station (2 x 6) and the point
  // (2 x 3), row-major; a null derivative is skipped.
  void Derivatives(const double* in, double markScale, const double* station, const double* point, double* residual,
                   double* dIn, double* dScale, double* dStation, double* dPoint) const {
    Derivatives(in, markScale, StationFrame(station), station, point, residual, dIn, dScale, dStation, dPoint);
  }

  // The same with the station's rotation given (its angles in station are not read).
  void Derivatives(const double* in, double markScale, const StationFrame& frame, const double* station,
                   const double* point, double* residual, double* dIn, double* dScale, double* dStation,
                   double* dPoint) const {
    const double grow = 1.0 + markScale * kScaleUnit;
    const double x0 = (filmX * squareness - in[kPpX]) / 1000.0, y0 = -(filmY - in[kPpY]) / 1000.0;
    const double x = x0 * grow, y = y0 * grow;
    double xc, yc;
    Correct(in, x, y, xc, yc);
    const double* m = frame.m;
    const double d[3] = {point[0] - station[3], point[1] - station[4], point[2] - station[5]};
    const double u = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const double v = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
    const double w = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
    const double f = in[kFocal];
    const double xp = -f * u / w;
    const double yp = -f * v / w;
    residual[0] = (xc - xp) * weightX;
    residual[1] = (yc - yp) * weightY;
    if (!dIn && !dStation && !dPoint) return;

    const double wx = weightX, wy = weightY;
    // Projection by the camera-frame vector (u, v, w), then by the point.
    const double pu = -f / w, pw = f / (w * w);
    const double dxp[3] = {pu, 0.0, pw * u}, dyp[3] = {0.0, pu, pw * v};
    double gx[3], gy[3];  // d xp / d point, d yp / d point
    for (int k = 0; k < 3; ++k) {
      gx[k] = dxp[0] * m[k] + dxp[2] * m[6 + k];
      gy[k] = dyp[1] * m[3 + k] + dyp[2] * m[6 + k];
    }
    if (dIn || dScale) {
      const double r2 = x * x + y * y;
      const double r4 = r2 * r2;
      const double radial = in[kK1] * r2 + in[kK2] * r4;
      const double g = 2.0 * (in[kK1] + 2.0 * in[kK2] * r2);
      // Correction by the measured photo point.
      const double xx = 1.0 + radial + x * x * g + 6.0 * in[kP1] * x + 2.0 * in[kP2] * y;
      const double xy = x * y * g + 2.0 * in[kP1] * y + 2.0 * in[kP2] * x;
      const double yy = 1.0 + radial + y * y * g + 6.0 * in[kP2] * y + 2.0 * in[kP1] * x;
      if (dIn) {
        const double rowX[kIntrinsics] = {u / w, -xx * grow / 1000.0, xy * grow / 1000.0, x * r2, x * r4,
                                          r2 + 2.0 * x * x, 2.0 * x * y};
        const double rowY[kIntrinsics] = {v / w, -xy * grow / 1000.0, yy * grow / 1000.0, y * r2, y * r4,
                                          2.0 * x * y, r2 + 2.0 * y * y};
        for (int k = 0; k < kIntrinsics; ++k) {
          dIn[k] = rowX[k] * wx;
          dIn[kIntrinsics + k] = rowY[k] * wy;
        }
      }
      if (dScale) {
        dScale[0] = (xx * x0 + xy * y0) * kScaleUnit * wx;
        dScale[1] = (xy * x0 + yy * y0) * kScaleUnit * wy;
      }
    }
    if (dStation) {
      const auto& dm = frame.dm;
      for (int a = 0; a < 3; ++a) {
        const double du = dm[a][0] * d[0] + dm[a][1] * d[1] + dm[a][2] * d[2];
        const double dv = dm[a][3] * d[0] + dm[a][4] * d[1] + dm[a][5] * d[2];
        const double dw = dm[a][6] * d[0] + dm[a][7] * d[1] + dm[a][8] * d[2];
        dStation[a] = -(dxp[0] * du + dxp[2] * dw) * wx;
        dStation[6 + a] = -(dyp[1] * dv + dyp[2] * dw) * wy;
      }
      for (int k = 0; k < 3; ++k) {
        dStation[3 + k] = gx[k] * wx;
        dStation[9 + k] = gy[k] * wy;
      }
    }
    if (dPoint) {
      for (int k = 0; k < 3; ++k) {
        dPoint[k] = -gx[k] * wx;
        dPoint[3 + k] = -gy[k] * wy;
      }
    }
  }

  std::array<double, 6> a;
  double squareness, scale;
  double filmX, filmY, weightX, weightY;
};

// A mark's equations with their derivatives worked out (the solver's heaviest cost).
class MarkCost : public ceres::SizedCostFunction<2, kIntrinsics, 1, 6, 3> {
 public:
  // frame: the station's rotation at the point being evaluated (StationFrames).
  MarkCost(const SolverPhoto& photo, double u, double v, double sd, const StationFrame& frame)
      : mark(photo, u, v, sd), frame(frame) {}

  bool Evaluate(const double* const* parameters, double* residuals, double** jacobians) const override {
    double in[kIntrinsics];
    ToMetric(parameters[0], in);
    double dIn[2 * kIntrinsics];
    const bool wantIn = jacobians && jacobians[0];
    mark.Derivatives(in, parameters[1][0], frame, parameters[2], parameters[3], residuals,
                     wantIn ? dIn : nullptr, jacobians ? jacobians[1] : nullptr, jacobians ? jacobians[2] : nullptr,
                     jacobians ? jacobians[3] : nullptr);
    if (wantIn)
      for (int r = 0; r < 2; ++r)
        for (int k = 0; k < kIntrinsics; ++k)
          jacobians[0][r * kIntrinsics + k] = dIn[r * kIntrinsics + k] * kMetricPerScaled[k];
    return true;
  }

 private:
  MarkResidual mark;
  const StationFrame& frame;
};

// Every station's rotation, worked out once per point the solver evaluates rather than once
// per mark: Ceres calls this before it evaluates, with the unknowns in place.
class StationFrames : public ceres::EvaluationCallback {
 public:
  explicit StationFrames(const std::vector<std::array<double, 6>>& stations)
      : stations_(stations), frames_(stations.size()) {}

  void PrepareForEvaluation(bool, bool newPoint) override {
    if (!newPoint && ready_) return;
    for (size_t i = 0; i < frames_.size(); ++i) frames_[i].Set(stations_[i].data());
    ready_ = true;
  }

  const StationFrame& operator[](int i) const { return frames_[i]; }

 private:
  const std::vector<std::array<double, 6>>& stations_;
  std::vector<StationFrame> frames_;
  bool ready_ = false;
};

// The prior of coordinates first and first + 1 (none past the third). Two equations a block,
// as for the marks, let the solver use its fixed-size elimination of the points.
struct PointPrior {
  PointPrior(const std::array<double, 3>& xyz, const std::array<double, 3>& sd, int first)
      : xyz(xyz), sd(sd), first(first) {}
  template <typename T>
  bool operator()(const T* point, T* residual) const {
    for (int r = 0; r < 2; ++r) {
      const int i = first + r;
      residual[r] = i < 3 && sd[i] > 0 ? (point[i] - xyz[i]) / sd[i] : T(0.0);
    }
    return true;
  }
  std::array<double, 3> xyz, sd;
  int first;
};

// Holds K1, K2, P1 and P2 (in the solver's units) near their start values.
struct LensPrior {
  LensPrior(const double* start, double sd) : sd(sd) {
    for (int k = 0; k < 4; ++k) this->start[k] = start[kK1 + k];
  }
  template <typename T>
  bool operator()(const T* scaled, T* residual) const {
    for (int k = 0; k < 4; ++k) residual[k] = (scaled[kK1 + k] - start[k]) / sd;
    return true;
  }
  double start[4];
  double sd;
};

struct ScaleResidual {
  ScaleResidual(double scale, double sd) : scale(scale), sd(sd) {}
  template <typename T>
  bool operator()(const T* a, const T* b, T* residual) const {
    using std::sqrt;
    const T dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    residual[0] = (sqrt(dx * dx + dy * dy + dz * dz) - scale) / sd;
    return true;
  }
  double scale, sd;
};

class ProgressCallback : public ceres::IterationCallback {
 public:
  ProgressCallback(const SolverOptions& options, int residuals)
      : options_(options), residuals_(residuals) {}

  ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
    if (options_.progress) {
      try {
        const double total = std::sqrt(2.0 * summary.cost / std::max(residuals_, 1));
        if (!options_.progress(summary.iteration, total)) {
          stopped_ = true;
          return ceres::SOLVER_ABORT;
        }
      } catch (...) {
        error_ = std::current_exception();
        return ceres::SOLVER_ABORT;
      }
    }
    if (summary.iteration > 0 && summary.step_is_successful) {
      const double change = summary.cost_change;
      if (change < smallStepCost_) return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
      // Converging steadily, each step is about the same fraction of the one before it: the
      // next step's cost change is this one's times the ratio of this one to the last (a
      // step's cost change goes with its square).
      const bool steady = lastChange_ > change && std::fabs(summary.relative_decrease - 1.0) < kSteadyModel;
      if (steady && change * (change / lastChange_) < smallStepCost_) return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
      lastChange_ = change;
    }
    return ceres::SOLVER_CONTINUE;
  }

  // Ends the solve after a step that moved no unknown by more than the given fraction of its
  // standard deviation (of unit weight), or once the next would not; 0: Ceres's own
  // tolerances alone. A Gauss-Newton step d lowers the cost by about d'Nd / 2, N the normal
  // matrix, and |d_i| <= sqrt(d'Nd) sd_i.
  void StopBelowStep(double fraction) {
    smallStepCost_ = 0.5 * fraction * fraction;
    lastChange_ = 0;
  }

  bool stopped() const { return stopped_; }
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const SolverOptions& options_;
  int residuals_;
  bool stopped_ = false;
  double smallStepCost_ = 0;
  double lastChange_ = 0;  // the cost change of the last successful step
  std::exception_ptr error_;
};

SolverCamera CameraFrom(const double* scaled) {
  double in[kIntrinsics];
  for (int k = 0; k < kIntrinsics; ++k) in[k] = scaled[k] * kMetricPerScaled[k];
  SolverCamera c;
  c.focal = in[kFocal];
  c.ppX = in[kPpX];
  c.ppY = in[kPpY];
  c.k1 = in[kK1];
  c.k2 = in[kK2];
  c.p1 = in[kP1];
  c.p2 = in[kP2];
  return c;
}

bool Finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The working copy of all unknowns, laid out for Ceres.
struct Unknowns {
  std::array<double, kIntrinsics> intrinsics{};
  double markScale = 0;
  std::vector<std::array<double, 6>> stations;
  std::vector<std::array<double, 3>> points;
};

// The equations of the marks, the priors and the scale, made once for both passes: the
// problems only refer to them, so that building one allocates little.
struct Equations {
  std::deque<MarkCost> marks;  // one per observation
  std::vector<std::unique_ptr<ceres::CostFunction>> pointPriors;  // two per point
  std::unique_ptr<ceres::CostFunction> lensPrior, scale;
  std::unique_ptr<ceres::LossFunction> robust;
  // The marks' loss: the robust one in the robust pass, none (Reset to null) after it.
  ceres::LossFunctionWrapper markLoss{nullptr, ceres::DO_NOT_TAKE_OWNERSHIP};

  StationFrames& frames;

  Equations(const SolverProblem& in, StationFrames& frames, const double* start, double lensSd,
            double robustThreshold)
      : frames(frames) {
    for (const auto& o : in.observations) marks.emplace_back(in.photos[o.photo], o.u, o.v, o.sd, frames[o.photo]);
    for (const auto& p : in.points)
      for (int first : {0, 2})
        pointPriors.emplace_back(
            new ceres::AutoDiffCostFunction<PointPrior, 2, 3>(new PointPrior(p.xyz, p.sd, first)));
    if (lensSd > 0)
      lensPrior =
          std::make_unique<ceres::AutoDiffCostFunction<LensPrior, 4, kIntrinsics>>(new LensPrior(start, lensSd));
    if (in.scalePointA >= 0 && in.scalePointB >= 0 && in.scale > 0) {
      const double sd = in.scaleSd > 0 ? in.scaleSd : in.scale * 1e-6;
      scale = std::make_unique<ceres::AutoDiffCostFunction<ScaleResidual, 1, 3, 3>>(new ScaleResidual(in.scale, sd));
    }
    if (robustThreshold > 0) {
      robust = std::make_unique<ceres::HuberLoss>(robustThreshold);
      markLoss.Reset(robust.get(), ceres::DO_NOT_TAKE_OWNERSHIP);
    }
  }
};

// Builds the problem over all observations, with their residual blocks in marks (one per
// observation), the marks under eq.markLoss when there is a robust loss. ordering: the points
// to eliminate first, those that are free and not tied to another point.
std::unique_ptr<ceres::Problem> BuildProblem(const SolverProblem& in, Unknowns& x, Equations& eq,
                                             ceres::ParameterBlockOrdering& ordering,
                                             std::vector<ceres::ResidualBlockId>& marks) {
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  problemOptions.evaluation_callback = &eq.frames;
  auto problem = std::make_unique<ceres::Problem>(problemOptions);
  problem->AddParameterBlock(x.intrinsics.data(), kIntrinsics);
  // Held at 0 in the solve; the precisions consider it (CameraVariances).
  problem->AddParameterBlock(&x.markScale, 1);
  problem->SetParameterBlockConstant(&x.markScale);
  if (eq.lensPrior) problem->AddResidualBlock(eq.lensPrior.get(), nullptr, x.intrinsics.data());
  for (auto& s : x.stations) problem->AddParameterBlock(s.data(), 6);
  for (size_t i = 0; i < x.points.size(); ++i) {
    problem->AddParameterBlock(x.points[i].data(), 3);
    const auto& sd = in.points[i].sd;
    std::vector<int> fixed;
    for (int k = 0; k < 3; ++k)
      if (!(sd[k] > 0)) fixed.push_back(k);
    if (fixed.size() == 3) {
      problem->SetParameterBlockConstant(x.points[i].data());
    } else {
      if (!fixed.empty()) problem->SetManifold(x.points[i].data(), new ceres::SubsetManifold(3, fixed));
      for (int k = 0; k < 2; ++k)
        problem->AddResidualBlock(eq.pointPriors[2 * i + k].get(), nullptr, x.points[i].data());
    }
    const int index = static_cast<int>(i);
    const bool tied = eq.scale && (index == in.scalePointA || index == in.scalePointB);
    ordering.AddElementToGroup(x.points[i].data(), fixed.empty() && !tied ? 0 : 4);
  }
  // A group orders its blocks by their addresses: blocks of different allocations each get
  // a group of their own, so that the order (and the last bits of the solution) does not
  // follow where the heap put them.
  ordering.AddElementToGroup(x.intrinsics.data(), 1);
  ordering.AddElementToGroup(&x.markScale, 2);
  for (auto& s : x.stations) ordering.AddElementToGroup(s.data(), 3);
  ceres::LossFunction* loss = eq.robust ? &eq.markLoss : nullptr;
  marks.clear();
  for (size_t i = 0; i < in.observations.size(); ++i) {
    const auto& o = in.observations[i];
    marks.push_back(problem->AddResidualBlock(&eq.marks[i], loss, x.intrinsics.data(), &x.markScale,
                                              x.stations[o.photo].data(), x.points[o.point].data()));
  }
  if (eq.scale)
    problem->AddResidualBlock(eq.scale.get(), nullptr, x.points[in.scalePointA].data(),
                              x.points[in.scalePointB].data());
  return problem;
}

// Weighted residual of one observation (standard deviations) and its length in pixels.
void ObservationResidual(const SolverProblem& in, const Unknowns& x, size_t i, double& weighted,
                         double& pixels) {
  const auto& o = in.observations[i];
  const auto& ph = in.photos[o.photo];
  double metric[kIntrinsics], res[2];
  ToMetric(x.intrinsics.data(), metric);
  MarkResidual(ph, o.u, o.v, o.sd)
      .Derivatives(metric, x.markScale, x.stations[o.photo].data(), x.points[o.point].data(), res, nullptr, nullptr,
                   nullptr, nullptr);
  weighted = std::hypot(res[0], res[1]);
  pixels = weighted * o.sd;
}

// Variances of the interior orientation and of every station (in the solver's units), the
// diagonal of the inverse normal matrix over those blocks. The normal matrix is sparse: each
// point's block is eliminated on its own (a point tied to another by some equation, as the
// scale ties two, stays with the camera), which leaves a small dense camera part to invert.
// With markScaleSd (relative), also the variances that a scale of all marks about the
// principal point of that deviation brings: the solution's shift per unit of that scale,
// squared, times its variance (held at 0 in the solve, so the residuals cannot show it).
// The scale's column joins the dense part, after all others, and stays out of the inverse.
// The normal matrix is formed here from the equations' own derivatives, over the same
// equations as the plain least-squares problem (the kept marks, the priors and the scale).
bool CameraVariances(const SolverProblem& in, const Unknowns& x, const std::vector<bool>& kept, Equations& eq,
                     double markScaleSd, std::vector<double>& variances, std::vector<double>& systematic,
                     Eigen::Matrix<double, kIntrinsics, kIntrinsics>& intrinsics,
                     Eigen::Matrix<double, kIntrinsics, kIntrinsics>& intrinsicsSystematic,
                     Eigen::Matrix<double, kIntrinsics, kIntrinsics>& photoClustered) {
  const int photos = static_cast<int>(x.stations.size());
  const int cameraColumns = kIntrinsics + 6 * photos;
  // The points with unknown coordinates, each with its coordinates' places among them (-1: fixed).
  std::vector<int> indexOf(x.points.size(), -1);
  std::vector<std::array<int, 3>> place;
  std::vector<int> pointSize;
  for (size_t i = 0; i < x.points.size(); ++i) {
    std::array<int, 3> at{-1, -1, -1};
    int size = 0;
    for (int j = 0; j < 3; ++j)
      if (in.points[i].sd[j] > 0) at[j] = size++;
    if (size == 0) continue;
    indexOf[i] = static_cast<int>(place.size());
    place.push_back(at);
    pointSize.push_back(size);
  }
  const int points = static_cast<int>(pointSize.size());
  const bool consider = markScaleSd > 0;

  // The scale's equation ties its two points when both are unknown: they join the dense part.
  std::vector<bool> dense(points, false);
  if (eq.scale && in.scalePointA != in.scalePointB && indexOf[in.scalePointA] >= 0 &&
      indexOf[in.scalePointB] >= 0)
    dense[indexOf[in.scalePointA]] = dense[indexOf[in.scalePointB]] = true;
  std::vector<int> denseAt(points, -1);
  int denseColumns = cameraColumns;
  for (int k = 0; k < points; ++k)
    if (dense[k]) denseAt[k] = denseColumns, denseColumns += pointSize[k];
  // n: the dense columns of the solve's unknowns; after them the errors held in the solve:
  // the scale's column, if any, then six for each photograph whose image-to-film map has a
  // covariance (its fiducial marks' error).
  const int n = denseColumns;
  const int scaleColumn = consider ? denseColumns++ : -1;
  std::vector<int> mapAt(photos, -1);
  for (int ph = 0; ph < photos; ++ph)
    if (in.photos[ph].imageToFilmCovariance.size() == 36) mapAt[ph] = denseColumns, denseColumns += 6;
  const bool mapErrors = std::any_of(mapAt.begin(), mapAt.end(), [](int at) { return at >= 0; });

  Eigen::MatrixXd camera = Eigen::MatrixXd::Zero(denseColumns, denseColumns);
  std::vector<Eigen::Matrix3d> own(points, Eigen::Matrix3d::Zero());
  std::vector<Eigen::MatrixXd> coupling(points);
  for (int k = 0; k < points; ++k)
    if (!dense[k]) coupling[k] = Eigen::MatrixXd::Zero(3, denseColumns);

  // One equation given by its entries in the dense part and in point p's own block.
  std::vector<std::pair<int, double>> d, e;
  auto addRow = [&](int p) {
    // The lower triangle only: that is what the factorisations read.
    for (const auto& [i, a] : d)
      for (const auto& [j, b] : d)
        if (j <= i) camera(i, j) += a * b;
    for (const auto& [i, a] : e) {
      for (const auto& [j, b] : e) own[p](i, j) += a * b;
      for (const auto& [j, b] : d) coupling[p](i, j) += a * b;
    }
  };
  // Row r's entries of point i's derivatives dPoint (rows of 3).
  auto pointEntries = [&](int i, const double* dPoint, int r, int& p) {
    const int k = indexOf[i];
    if (k < 0) return;
    for (int j = 0; j < 3; ++j) {
      const int t = place[k][j];
      if (t < 0) continue;
      if (dense[k]) {
        d.emplace_back(denseAt[k] + t, dPoint[3 * r + j]);
      } else {
        e.emplace_back(t, dPoint[3 * r + j]);
        p = k;
      }
    }
  };

  if (eq.lensPrior) {
    const double* block[1] = {x.intrinsics.data()};
    double residual[4], dIn[4 * kIntrinsics];
    double* jacobians[1] = {dIn};
    if (!eq.lensPrior->Evaluate(block, residual, jacobians)) return false;
    for (int r = 0; r < 4; ++r) {
      d.clear();
      e.clear();
      for (int c = 0; c < kIntrinsics; ++c)
        if (dIn[r * kIntrinsics + c] != 0.0) d.emplace_back(c, dIn[r * kIntrinsics + c]);
      addRow(-1);
    }
  }
  for (size_t i = 0; i < x.points.size(); ++i) {
    if (indexOf[i] < 0) continue;
    const double* block[1] = {x.points[i].data()};
    for (int first = 0; first < 2; ++first) {
      double residual[2], dPoint[6];
      double* jacobians[1] = {dPoint};
      if (!eq.pointPriors[2 * i + first]->Evaluate(block, residual, jacobians)) return false;
      for (int r = 0; r < 2; ++r) {
        d.clear();
        e.clear();
        int p = -1;
        pointEntries(static_cast<int>(i), dPoint, r, p);
        addRow(p);
      }
    }
  }
  if (eq.scale) {
    const double* block[2] = {x.points[in.scalePointA].data(), x.points[in.scalePointB].data()};
    double residual[1], dA[3], dB[3];
    double* jacobians[2] = {dA, dB};
    if (!eq.scale->Evaluate(block, residual, jacobians)) return false;
    d.clear();
    e.clear();
    int p = -1;
    pointEntries(in.scalePointA, dA, 0, p);
    pointEntries(in.scalePointB, dB, 0, p);
    addRow(p);
  }

  // The marks, most of the work: their derivatives by the camera, the scale and the station
  // (14 columns; 20 with the maps') summed per photograph, and by the point into the point's
  // own blocks.
  // A mark's derivatives by its photograph's image-to-film map a11 .. a23: the film point
  // moves the residual as the principal point does, the other way (x through the squareness;
  // the principal point's derivatives are in mm in the solver's units as in the model's).
  auto mapEntries = [&](const SolverObservation& o, const double* dIn, int r, double out[6]) {
    const double fx = -in.photos[o.photo].squareness * dIn[r * kIntrinsics + kPpX];
    const double fy = -dIn[r * kIntrinsics + kPpY];
    const double values[6] = {fx * o.u, fx * o.v, fx, fy * o.u, fy * o.v, fy};
    std::copy(values, values + 6, out);
  };
  // The columns of a mark's row, W of them: the camera, the station, the scale, the map.
  auto marks = [&]<int W>() -> bool {
    using Row = Eigen::Matrix<double, 2, W, Eigen::RowMajor>;
    std::vector<Eigen::Matrix<double, W, W>> perPhoto(photos, Eigen::Matrix<double, W, W>::Zero());
    eq.frames.PrepareForEvaluation(true, true);
    for (size_t i = 0; i < in.observations.size(); ++i) {
      if (!kept[i]) continue;
      const auto& o = in.observations[i];
      const double* blocks[4] = {x.intrinsics.data(), &x.markScale, x.stations[o.photo].data(),
                                 x.points[o.point].data()};
      double residual[2], dIn[2 * kIntrinsics], dScale[2], dStation[12], dPoint[6];
      double* jacobians[4] = {dIn, dScale, dStation, dPoint};
      if (!eq.marks[i].Evaluate(blocks, residual, jacobians)) return false;
      const bool mapped = mapAt[o.photo] >= 0;
      const int k = indexOf[o.point];
      if (k >= 0 && dense[k]) {
        for (int r = 0; r < 2; ++r) {
          d.clear();
          e.clear();
          for (int c = 0; c < kIntrinsics; ++c) d.emplace_back(c, dIn[r * kIntrinsics + c]);
          for (int c = 0; c < 6; ++c) d.emplace_back(kIntrinsics + 6 * o.photo + c, dStation[r * 6 + c]);
          int p = -1;
          pointEntries(o.point, dPoint, r, p);
          if (consider) d.emplace_back(scaleColumn, dScale[r]);
          if (mapped) {
            double m[6];
            mapEntries(o, dIn, r, m);
            for (int c = 0; c < 6; ++c) d.emplace_back(mapAt[o.photo] + c, m[c]);
          }
          addRow(p);
        }
        continue;
      }
      Row row = Row::Zero();
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < kIntrinsics; ++c) row(r, c) = dIn[r * kIntrinsics + c];
        for (int c = 0; c < 6; ++c) row(r, kIntrinsics + c) = dStation[r * 6 + c];
        if (consider) row(r, 13) = dScale[r];
        if (W > 14 && mapped) {
          double m[6];
          mapEntries(o, dIn, r, m);
          for (int c = 0; c < 6; ++c) row(r, 14 + c) = m[c];
        }
      }
      perPhoto[o.photo].noalias() += row.transpose() * row;
      if (k < 0) continue;
      Eigen::Matrix<double, 2, 3> point = Eigen::Matrix<double, 2, 3>::Zero();
      for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 3; ++j)
          if (place[k][j] >= 0) point(r, place[k][j]) = dPoint[3 * r + j];
      own[k].noalias() += point.transpose() * point;
      const Eigen::Matrix<double, 3, W> b = point.transpose() * row;
      coupling[k].leftCols(kIntrinsics) += b.leftCols(kIntrinsics);
      coupling[k].middleCols(kIntrinsics + 6 * o.photo, 6) += b.middleCols(kIntrinsics, 6);
      if (consider) coupling[k].col(scaleColumn) += b.col(13);
      if (W > 14 && mapped) coupling[k].middleCols(mapAt[o.photo], 6) += b.middleCols(14, 6);
    }
    for (int ph = 0; ph < photos; ++ph) {
      int at[W];
      for (int c = 0; c < kIntrinsics; ++c) at[c] = c;
      for (int c = 0; c < 6; ++c) at[kIntrinsics + c] = kIntrinsics + 6 * ph + c;
      at[13] = scaleColumn;
      for (int c = 14; c < W; ++c) at[c] = mapAt[ph] >= 0 ? mapAt[ph] + c - 14 : -1;
      for (int i = 0; i < W; ++i)
        for (int j = 0; j < W; ++j)
          if (at[i] >= 0 && at[j] >= 0 && at[j] <= at[i]) camera(at[i], at[j]) += perPhoto[ph](i, j);
    }
    return true;
  };
  if (!(mapErrors ? marks.template operator()<20>() : marks.template operator()<14>())) return false;

  // The pivots of the whole elimination, each relative to its own unknown's diagonal, show a
  // singular (or nearly singular) problem: an unknown left with almost none of its own weight
  // once the others are known. Relative, so the units do not count: a principal point held
  // only weakly in far photographs is far below the stations' angles in absolute terms.
  double smallest = INFINITY;
  const Eigen::VectorXd weight = camera.diagonal().head(n);
  if (!(weight.minCoeff() > 0)) return false;
  // camera -= B' P^-1 B = Y' Y with Y = L^-1 B, for a batch of points at a time: one update of
  // many columns runs far faster than one a point.
  constexpr int kBatchColumns = 192;
  Eigen::MatrixXd batch(denseColumns, kBatchColumns);
  int filled = 0;
  auto update = [&] {
    if (filled > 0) camera.selfadjointView<Eigen::Lower>().rankUpdate(batch.leftCols(filled), -1.0);
    filled = 0;
  };
  for (int k = 0; k < points; ++k) {
    if (dense[k]) continue;
    const int size = pointSize[k];
    Eigen::LLT<Eigen::MatrixXd> block(own[k].topLeftCorner(size, size));
    if (block.info() != Eigen::Success) return false;
    for (int j = 0; j < size; ++j)
      smallest = std::min(smallest, std::pow(block.matrixLLT()(j, j), 2) / own[k](j, j));
    if (filled + size > kBatchColumns) update();
    batch.middleCols(filled, size) = block.matrixL().solve(coupling[k].topRows(size)).transpose();
    filled += size;
  }
  update();
  // The reduced matrix of the solve's unknowns; its row n holds the scale's reduced coupling.
  const Eigen::VectorXd unit = weight.cwiseSqrt().cwiseInverse();
  Eigen::MatrixXd scaled = camera.topLeftCorner(n, n).selfadjointView<Eigen::Lower>();
  scaled = unit.asDiagonal() * scaled * unit.asDiagonal();
  Eigen::LDLT<Eigen::MatrixXd> relative(scaled);
  if (relative.info() != Eigen::Success) return false;
  smallest = std::min(smallest, relative.vectorD().minCoeff());
  if (!(smallest > kSingularPivot)) return false;

  // The inverse from the relative factorisation, N = U^-1 S U^-1 with U = diag(unit): its
  // diagonal is unit^2 times S^-1's. With P S P' = L D L', S^-1 = P' L^-T D^-1 L^-1 P: entry
  // (c, c) is column P e_c of L^-1, squared and weighted by D^-1.
  Eigen::MatrixXd lInverse = Eigen::MatrixXd::Identity(n, n);
  relative.matrixL().solveInPlace(lInverse);
  const Eigen::VectorXd columns = lInverse.cwiseAbs2().transpose() * relative.vectorD().cwiseInverse();
  const Eigen::VectorXd diagonal = relative.transpositionsP().transpose() * columns;
  variances.resize(cameraColumns);
  for (int c = 0; c < cameraColumns; ++c) variances[c] = diagonal(c) * unit(c) * unit(c);
  // The interior orientation's whole block: the first columns of S^-1.
  const Eigen::MatrixXd first = relative.solve(Eigen::MatrixXd::Identity(n, kIntrinsics));
  if (relative.info() != Eigen::Success) return false;
  const Eigen::VectorXd u7 = unit.head(kIntrinsics);
  intrinsics = u7.asDiagonal() * first.topRows(kIntrinsics) * u7.asDiagonal();
  intrinsics = (0.5 * (intrinsics + intrinsics.transpose())).eval();

  // The interior orientation's covariance from the residuals themselves, clustered by
  // photograph: each photograph's marks moving the camera as their residuals do, summed,
  // the photographs independent. Errors that follow a pattern over a photograph's marks (as
  // the pixel grid's aliasing does, each target's by its sub-pixel phase) move the camera
  // far more than as many independent errors of the same size would.
  {
    // Rows of the inverse normal matrix for the interior orientation (n columns).
    const Eigen::Matrix<double, kIntrinsics, Eigen::Dynamic> rows =
        u7.asDiagonal() * first.transpose() * unit.asDiagonal();
    std::vector<Eigen::Matrix<double, kIntrinsics, 3>> through(points);
    std::vector<Eigen::Matrix3d> ownInverse(points);
    for (int k = 0; k < points; ++k) {
      if (dense[k]) continue;
      const int size = pointSize[k];
      ownInverse[k].setZero();
      ownInverse[k].topLeftCorner(size, size) = own[k].topLeftCorner(size, size).inverse();
      through[k].setZero();
      through[k].leftCols(size) = rows * coupling[k].topRows(size).leftCols(n).transpose();
    }
    std::vector<Eigen::Matrix<double, kIntrinsics, 1>> score(photos, Eigen::Matrix<double, kIntrinsics, 1>::Zero());
    for (size_t i = 0; i < in.observations.size(); ++i) {
      if (!kept[i]) continue;
      const auto& o = in.observations[i];
      const double* blocks[4] = {x.intrinsics.data(), &x.markScale, x.stations[o.photo].data(),
                                 x.points[o.point].data()};
      double residual[2], dIn[2 * kIntrinsics], dStation[12], dPoint[6];
      double* jacobians[4] = {dIn, nullptr, dStation, dPoint};
      if (!eq.marks[i].Evaluate(blocks, residual, jacobians)) return false;
      const int k = indexOf[o.point];
      // The camera's move by the observation's weighted derivatives (the camera's, the
      // station's, a dense point's), less, for a point of its own block, what the point takes up.
      const auto station = rows.middleCols(kIntrinsics + 6 * o.photo, 6);
      for (int r = 0; r < 2; ++r) {
        const Eigen::Map<const Eigen::Matrix<double, kIntrinsics, 1>> jIn(dIn + r * kIntrinsics);
        const Eigen::Map<const Eigen::Matrix<double, 6, 1>> jStation(dStation + r * 6);
        Eigen::Matrix<double, kIntrinsics, 1> g = rows.leftCols(kIntrinsics) * jIn + station * jStation;
        Eigen::Vector3d jp = Eigen::Vector3d::Zero();
        if (k >= 0)
          for (int j = 0; j < 3; ++j)
            if (place[k][j] >= 0) {
              if (dense[k]) g += rows.col(denseAt[k] + place[k][j]) * dPoint[3 * r + j];
              else jp(place[k][j]) = dPoint[3 * r + j];
            }
        if (k >= 0 && !dense[k]) g -= through[k] * (ownInverse[k] * jp);
        score[o.photo] += g * residual[r];
      }
    }
    photoClustered.setZero();
    for (const auto& sp : score) photoClustered += sp * sp.transpose();
    // The photographs' scores sum to nothing: one of them is not free.
    if (photos > 1) photoClustered *= static_cast<double>(photos) / (photos - 1);
  }

  systematic.assign(cameraColumns, 0.0);
  intrinsicsSystematic.setZero();
  if (denseColumns > n) {
    // The solution's shift per unit of each error held in the solve (rows n on hold their
    // reduced coupling), then its variance through each error's own.
    const Eigen::MatrixXd coupled = camera.bottomLeftCorner(denseColumns - n, n).transpose();
    const Eigen::MatrixXd shift = unit.asDiagonal() * relative.solve(unit.asDiagonal() * coupled);
    if (relative.info() != Eigen::Success) return false;
    if (consider) {
      const double sd = markScaleSd / kScaleUnit;
      const Eigen::VectorXd scaleShift = shift.col(scaleColumn - n);
      for (int c = 0; c < cameraColumns; ++c) systematic[c] += scaleShift(c) * scaleShift(c) * sd * sd;
      intrinsicsSystematic += scaleShift.head(kIntrinsics) * scaleShift.head(kIntrinsics).transpose() * (sd * sd);
    }
    for (int ph = 0; ph < photos; ++ph) {
      if (mapAt[ph] < 0) continue;
      const Eigen::Map<const Eigen::Matrix<double, 6, 6, Eigen::RowMajor>> cov(in.photos[ph].imageToFilmCovariance.data());
      const Eigen::MatrixXd s = shift.middleCols(mapAt[ph] - n, 6).topRows(cameraColumns);
      for (int c = 0; c < cameraColumns; ++c) systematic[c] += std::max(0.0, (s.row(c) * cov * s.row(c).transpose())(0, 0));
      intrinsicsSystematic += s.topRows(kIntrinsics) * cov * s.topRows(kIntrinsics).transpose();
    }
  }
  return true;
}

}  // namespace

double SolverPhoto::Scale() const {
  return std::sqrt(std::fabs(imageToFilm[0] * imageToFilm[4] - imageToFilm[1] * imageToFilm[3]));
}

void ImageToPhotoMm(const SolverPhoto& photo, double u, double v, double ppX, double ppY, double& x,
                    double& y) {
  const auto& a = photo.imageToFilm;
  x = (a[0] * u + a[1] * v + a[2]) * photo.squareness - ppX;
  y = -((a[3] * u + a[4] * v + a[5]) - ppY);
}

void CorrectPhotoMetres(const SolverCamera& camera, double x, double y, double& xc, double& yc) {
  const double in[kIntrinsics] = {camera.focal, camera.ppX, camera.ppY, camera.k1,
                                  camera.k2,    camera.p1,  camera.p2};
  Correct(in, x, y, xc, yc);
}

bool ProjectMetres(const SolverCamera& camera, const SolverStation& station,
                   const std::array<double, 3>& point, double& x, double& y) {
  const double in[kIntrinsics] = {camera.focal, camera.ppX, camera.ppY, camera.k1,
                                  camera.k2,    camera.p1,  camera.p2};
  const double s[6] = {station.angles[0],   station.angles[1],   station.angles[2],
                       station.position[0], station.position[1], station.position[2]};
  return Project(in, s, point.data(), x, y);
}

std::array<double, 9> RotationFromAngles(const std::array<double, 3>& angles) {
  std::array<double, 9> m;
  Rotation(angles.data(), m.data());
  return m;
}

void MarkEquations(const SolverPhoto& photo, const SolverObservation& mark, const SolverCamera& camera,
                   const SolverStation& station, const std::array<double, 3>& point, double residual[2],
                   double dCamera[14], double dStation[12], double dPoint[6], double markScale, double dScale[2]) {
  const double in[kIntrinsics] = {camera.focal, camera.ppX, camera.ppY, camera.k1,
                                  camera.k2,    camera.p1,  camera.p2};
  const double s[6] = {station.angles[0],   station.angles[1],   station.angles[2],
                       station.position[0], station.position[1], station.position[2]};
  MarkResidual(photo, mark.u, mark.v, mark.sd)
      .Derivatives(in, markScale / kScaleUnit, s, point.data(), residual, dCamera, dScale, dStation, dPoint);
  if (dScale)
    for (int r = 0; r < 2; ++r) dScale[r] /= kScaleUnit;
}

SolverResult SolveCamera(const SolverProblem& in, const SolverOptions& options) {
  SolverResult result;
  auto fail = [&](std::string why) {
    result.ok = false;
    result.failure = std::move(why);
    return result;
  };

  if (in.photos.empty() || in.points.empty() || in.observations.empty())
    return fail("nothing to solve");
  if (!(in.camera.focal > 0) || !std::isfinite(in.camera.focal)) return fail("no focal length");
  for (const auto& o : in.observations) {
    if (o.photo < 0 || o.photo >= static_cast<int>(in.photos.size()) || o.point < 0 ||
        o.point >= static_cast<int>(in.points.size()))
      return fail("observation out of range");
    if (!(o.sd > 0) || !std::isfinite(o.u) || !std::isfinite(o.v)) return fail("bad observation");
  }
  if (in.scalePointA >= 0 && in.scalePointB >= 0 && in.scale > 0 &&
      (in.scalePointA == in.scalePointB || in.scalePointA >= static_cast<int>(in.points.size()) ||
       in.scalePointB >= static_cast<int>(in.points.size())))
    return fail("bad scale");
  for (const auto& p : in.photos)
    if (!(p.Scale() > 0) || !std::isfinite(p.Scale()) || !(p.squareness > 0))
      return fail("unknown pixel size");

  Unknowns x;
  const double startMetric[kIntrinsics] = {in.camera.focal, in.camera.ppX, in.camera.ppY, in.camera.k1,
                                           in.camera.k2,    in.camera.p1,  in.camera.p2};
  for (int k = 0; k < kIntrinsics; ++k) x.intrinsics[k] = startMetric[k] / kMetricPerScaled[k];
  if (!Finite(x.intrinsics.data(), kIntrinsics)) return fail("no start camera");
  const std::array<double, kIntrinsics> start = x.intrinsics;
  const double lensPrior = options.lensPrior > 0 && std::isfinite(options.lensPrior) ? options.lensPrior : 0.0;
  const double markScaleSd =
      options.markScaleSd > 0 && std::isfinite(options.markScaleSd) ? options.markScaleSd : 0.0;
  for (const auto& p : in.photos) {
    const auto& s = p.station;
    x.stations.push_back({s.angles[0], s.angles[1], s.angles[2], s.position[0], s.position[1],
                          s.position[2]});
  }
  for (const auto& p : in.points) x.points.push_back(p.xyz);

  // Every observation must lie in front of its camera at the start.
  for (const auto& o : in.observations) {
    double px, py;
    SolverStation s{{x.stations[o.photo][0], x.stations[o.photo][1], x.stations[o.photo][2]},
                    {x.stations[o.photo][3], x.stations[o.photo][4], x.stations[o.photo][5]}};
    if (!ProjectMetres(in.camera, s, x.points[o.point], px, py))
      return fail("a marked point lies behind its camera");
  }

  std::vector<bool> kept(in.observations.size(), true);
  ceres::Solver::Options solverOptions;
  solverOptions.linear_solver_type = ceres::DENSE_SCHUR;
  solverOptions.max_num_iterations = options.maxIterations;
  solverOptions.num_threads = std::max(1, options.threads);
  solverOptions.logging_type = ceres::SILENT;
  // The unknowns are already in comparable units (see kRadius): scaling the Jacobian's columns
  // leaves the iterations as they are and costs a pass over the Jacobian at every evaluation.
  solverOptions.jacobi_scaling = false;
  solverOptions.function_tolerance = 1e-9;
  solverOptions.parameter_tolerance = 1e-9;
  solverOptions.gradient_tolerance = 1e-12;
  // Close to the start the marks' equations are nearly linear: Ceres's small first trust
  // region only damps the steps along the weakly determined directions and costs iterations.
  solverOptions.initial_trust_region_radius = kFirstTrustRegion;

  int keptCount = static_cast<int>(in.observations.size());
  ProgressCallback callback(options, 2 * keptCount);
  solverOptions.callbacks.push_back(&callback);
  solverOptions.update_state_every_iteration = false;

  // Pass 1: robust, to find wrong marks; it stops once its steps are small beside the
  // precisions, which is all the marks' screening needs. Pass 2: plain least squares on the
  // rest from there, to convergence. Both solve the one problem: the wrong marks leave it and
  // the loss is switched off in between.
  StationFrames frames(x.stations);
  Equations eq(in, frames, start.data(), lensPrior, options.robustThreshold);
  ceres::ParameterBlockOrdering ordering;
  std::vector<ceres::ResidualBlockId> markBlocks;
  const auto problem = BuildProblem(in, x, eq, ordering, markBlocks);
  for (int pass = 0; pass < 2; ++pass) {
    callback.StopBelowStep(pass == 0 ? kScreeningStep : 0.0);
    // A copy each pass: the solver takes the blocks it holds constant out of the one it is given.
    solverOptions.linear_solver_ordering = std::make_shared<ceres::ParameterBlockOrdering>(ordering);
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions, problem.get(), &summary);
    callback.rethrow();
    result.iterations += static_cast<int>(summary.iterations.size());
    if (callback.stopped()) {
      result.stopped = true;
      return fail("stopped");
    }
    if (summary.termination_type == ceres::FAILURE || !summary.IsSolutionUsable())
      return fail("no convergence");
    if (!Finite(x.intrinsics.data(), kIntrinsics) || !(x.intrinsics[kFocal] > 0))
      return fail("no convergence");

    if (pass == 0) {
      // sigma0 of the robust pass from the inliers, then drop marks far beyond their precision.
      double sum = 0;
      int n = 0;
      std::vector<double> w(in.observations.size()), px(w.size());
      for (size_t i = 0; i < w.size(); ++i) {
        ObservationResidual(in, x, i, w[i], px[i]);
        if (w[i] < options.robustThreshold) {
          sum += w[i] * w[i];
          ++n;
        }
      }
      const double s0 = n > 0 ? std::max(std::sqrt(sum / (2.0 * n)), 1e-3) : 1.0;
      // Marks that scatter far less than stated are also judged by their scatter: a mark
      // pixels off among marks good to hundredths is wrong, whatever its stated precision
      // allows. Within outlierLeastPx of the solution no mark is called wrong.
      for (size_t i = 0; i < w.size(); ++i) {
        const bool beyondScatter =
            options.outlierLeastPx > 0 && px[i] > options.outlierLeastPx && w[i] > options.outlierThreshold * s0;
        if (beyondScatter || w[i] > options.outlierThreshold * std::max(s0, 1.0)) {
          kept[i] = false;
          result.outliers.push_back(static_cast<int>(i));
          --keptCount;
          problem->RemoveResidualBlock(markBlocks[i]);
        }
      }
      eq.markLoss.Reset(nullptr, ceres::DO_NOT_TAKE_OWNERSHIP);
      continue;
    }

    // Precisions from the covariance, scaled by the variance of unit weight.
    int unknowns = kIntrinsics + 6 * static_cast<int>(x.stations.size());
    int equations = 2 * keptCount;
    for (const auto& p : in.points)
      for (double s : p.sd)
        if (s > 0) {
          ++unknowns;
          ++equations;
        }
    if (in.scalePointA >= 0 && in.scalePointB >= 0 && in.scale > 0) ++equations;
    if (equations <= unknowns) return fail("too few observations");

    double ssr = 0;
    double pixels2 = 0;
    double weighted2 = 0;
    double statedSd2 = 0;
    result.residualPx.assign(in.observations.size(), 0.0);
    for (size_t i = 0; i < in.observations.size(); ++i) {
      double w, px;
      ObservationResidual(in, x, i, w, px);
      result.residualPx[i] = px;
      if (!kept[i]) continue;
      weighted2 += w * w;
      pixels2 += px * px;
      statedSd2 += in.observations[i].sd * in.observations[i].sd;
    }
    // sigma0 is the marks' and the grid's: the lens prior's share is left out.
    ssr = 2.0 * summary.final_cost;
    if (lensPrior > 0)
      for (int k = kK1; k <= kP2; ++k) ssr -= std::pow((x.intrinsics[k] - start[k]) / lensPrior, 2);
    ssr = std::max(ssr, 0.0);
    result.sigma0 = std::sqrt(ssr / (equations - unknowns));
    result.totalError = std::sqrt(weighted2 / (2.0 * keptCount));
    result.rmsPx = std::sqrt(pixels2 / (2.0 * keptCount));

    // Marginal covariance of the camera and the stations, with the marks' common errors.
    double scaleSd = markScaleSd;
    const double pull = options.markPullPerCorrection > 0 && std::isfinite(options.markPullPerCorrection)
                            ? options.markPullPerCorrection
                            : 0.0;
    const double radialPull =
        options.radialPullPerCorrection > 0 && std::isfinite(options.radialPullPerCorrection)
            ? options.radialPullPerCorrection
            : 0.0;
    // The solved radial correction at the farthest mark, relative, and that radius squared (m^2).
    double correction = 0, r2 = 0;
    if (pull > 0 || radialPull > 0) {
      double m[kIntrinsics];
      ToMetric(x.intrinsics.data(), m);
      for (size_t i = 0; i < in.observations.size(); ++i) {
        if (!kept[i]) continue;
        const auto& o = in.observations[i];
        double px, py;
        ImageToPhotoMm(in.photos[o.photo], o.u, o.v, m[kPpX], m[kPpY], px, py);
        r2 = std::max(r2, (px * px + py * py) * 1e-6);
      }
      correction = std::fabs(m[kK1] * r2 + m[kK2] * r2 * r2);
      scaleSd += pull * correction;
    }
    std::vector<double> variances, systematic;
    Eigen::Matrix<double, kIntrinsics, kIntrinsics> covariance, common, clustered;
    if (!CameraVariances(in, x, kept, eq, scaleSd, variances, systematic, covariance, common, clustered))
      return fail("singular problem");
    for (int k : {kK1, kK2}) systematic[k] += std::pow(0.25 * pull * x.intrinsics[k], 2);
    if (radialPull > 0 && r2 > 0) {
      systematic[kK1] += std::pow(radialPull * correction / r2 / kMetricPerScaled[kK1], 2);
      systematic[kK2] += std::pow(radialPull * correction / (r2 * r2) / kMetricPerScaled[kK2], 2);
    }
    // The terms added to K1 and K2 alone are independent of the rest.
    for (int k : {kK1, kK2}) common(k, k) += systematic[k] - common(k, k);
    // The marks are taken as no better than the floor, whatever sigma0 says.
    double f = options.scaleCovariance ? result.sigma0 : 1.0;
    if (options.markAccuracyPx > 0)
      f = std::max(f, options.markAccuracyPx / std::sqrt(statedSd2 / keptCount));
    result.covarianceScale = f;
    const double f2 = f * f;
    size_t next = 0;
    auto sdOf = [&](int size, double* out) {
      for (int k = 0; k < size; ++k, ++next) out[k] = std::sqrt(std::max(0.0, variances[next] * f2 + systematic[next]));
    };
    double sdIn[kIntrinsics];
    sdOf(kIntrinsics, sdIn);
    // The marks' share never below what their residuals, taken photograph by photograph, show:
    // the part of that beyond the unit-weight covariance (its positive part) is added.
    Eigen::Matrix<double, kIntrinsics, kIntrinsics> marks = covariance * f2;
    if (options.scaleCovariance && options.photoClusteredPrecisions) {
      Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, kIntrinsics, kIntrinsics>> beyond(clustered - marks);
      if (beyond.info() != Eigen::Success) return fail("singular problem");
      const Eigen::Matrix<double, kIntrinsics, 1> positive = beyond.eigenvalues().cwiseMax(0.0);
      marks += beyond.eigenvectors() * positive.asDiagonal() * beyond.eigenvectors().transpose();
      for (int k = 0; k < kIntrinsics; ++k) sdIn[k] = std::sqrt(std::max(0.0, marks(k, k) + systematic[k]));
    }
    if (!Finite(sdIn, kIntrinsics)) return fail("singular problem");
    result.cameraSd = CameraFrom(sdIn);
    for (int i = 0; i < kIntrinsics; ++i)
      for (int j = 0; j < kIntrinsics; ++j)
        result.cameraCovariance[i * kIntrinsics + j] =
            (marks(i, j) + common(i, j)) * kMetricPerScaled[i] * kMetricPerScaled[j];
    // A focal length known no better than 5 % means the photographs do not determine the camera.
    if (result.cameraSd.focal > 0.05 * x.intrinsics[kFocal] * kMetricPerScaled[kFocal])
      return fail("the photographs do not determine the camera");
    result.camera = CameraFrom(x.intrinsics.data());
    for (auto& s : x.stations) {
      double sd[6];
      sdOf(6, sd);
      result.stations.push_back({{s[0], s[1], s[2]}, {s[3], s[4], s[5]}});
      result.stationsSd.push_back({{sd[0], sd[1], sd[2]}, {sd[3], sd[4], sd[5]}});
    }
    result.points = x.points;
  }
  result.ok = true;
  return result;
}

}  // namespace calib3
