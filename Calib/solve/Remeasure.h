#pragma once

// Re-measurement of the grid's targets through the solved lens, and the solves that
// follow it. Once stage 2 has solved the camera, every target is measured again by the
// stage-1 chain with each support pixel's position taken through the camera's lens
// correction before the line fits, so the edges it fits are straight; the crossing is
// taken back to image pixels and replaces the mark, and the camera is solved again.

#include <memory>
#include <set>
#include <string>

#include "Calib/detect/PointMapping.h"
#include "Calib/solve/CameraSolver.h"

class Calibrate;
class KeptPixels;
class Project;

namespace calib3 {

constexpr int kMaxRemeasureRounds = 3;
// Another round while some camera parameter moved by more than this many of its
// standard deviations.
constexpr double kRemeasureSettled = 0.1;

// Image pixels of one photograph to the pixels of the same photograph through a lens
// without distortion: pixels to film to photo millimetres as stage 2 converts marks, the
// camera's lens correction, and back by the same affine map.
class LensCorrectionMapping : public PointMapping {
 public:
  LensCorrectionMapping(const SolverCamera& camera, const SolverPhoto& photo);
  // False when the photograph's affine map cannot be inverted.
  bool IsValid() const { return valid; }
  PixelPoint Forward(const PixelPoint& image) const override;
  // By Newton's method; NaN where it does not converge.
  PixelPoint Inverse(const PixelPoint& straight) const override;

 private:
  SolverCamera camera;
  SolverPhoto photo;
  std::array<double, 4> inverse{};  // of the affine map's linear part
  bool valid = false;
};

// A store for the pixels of one calibration's photographs, of the size [General]
// "KeptPixelsMB" of calib3.ini sets (0: nothing kept, each round decodes again).
std::unique_ptr<KeptPixels> NewKeptPixels();

// [General] "RemeasureTargets" of calib3.ini: 0 turns re-measurement off (default 1).
bool RemeasureEnabled();

// Measures again, through `camera`'s lens correction, every mark of `source` that stands
// at a target of the grid, and writes the positions found into the same marks of
// `target`, a copy of `source` (photographs and marks in the same order). The pixels come
// from each photograph's image file; a photograph whose file is missing or of another
// size, and a target not found, keep their marks. With `leftOut`, photographs whose file
// names it holds are not read, and one whose file cannot be read is added to it, with
// message 4369 (without it, such a photograph keeps its marks). `source` is not changed.
// The number of marks measured again.
// With `kept`, a photograph's pixels come from there where it holds every box, and
// pixels decoded are kept there for the rounds after.
int RemeasureMarks(Project& source, Project& target, const SolverCamera& camera,
                   std::set<std::string>* leftOut = nullptr, KeptPixels* kept = nullptr);

struct RemeasureOutcome {
  int rounds = 0;        // re-measurements that ended in a finished solve
  bool stopped = false;  // cancelled in the progress dialog; the last finished solve kept
};

// After `calibrate` has solved `input` into `solved`: rounds of re-measurement and solve
// while the camera moves by more than kRemeasureSettled of its standard deviations, at
// most kMaxRemeasureRounds, each solve with `calibrate`'s model for re-measured marks
// (Calibrate::SetRemeasuredModel). `calibrate` and `solved` become those of the last finished
// solve (a round whose solve fails or is not finite ends the rounds and keeps the one
// before); `input` is not changed. A photograph whose file cannot be read is left out of
// the rounds' solves with a message (Calibrate::LeaveOut) and keeps its station of the
// solve before them. The Calibrate handed back has
// run on a copy that no longer exists: read its results, do not run it again.
// `kept`: the photographs' pixels kept by stage 1 (CalibMark::SetKeptPixels), also kept
// there from the rounds; without it the rounds keep their own.
RemeasureOutcome RemeasureAndSolve(Project& input, std::unique_ptr<Calibrate>& calibrate,
                                   std::unique_ptr<Project>& solved, KeptPixels* kept = nullptr);

}  // namespace calib3
