/*
 * Turns a finished solve into figures that stand on their own: From takes the solution, the
 * parameter effects and the photo and mark residuals from the calibration, then sorts, bins and
 * samples them. One pass over the marks gathers the counts, the squared sum and the coverage
 * cells, and the overall RMS follows from these. The list of worst marks holds indices into marks,
 * so marks must not be reordered once it is built.
 */
#include "Calib/solve/CalibrationResults.h"

#include <algorithm>
#include <cmath>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "platform/classlib/VPathString.h"

namespace calib3 {

int CalibrationResults::FindPhoto(int photo) const {
  for (size_t i = 0; i < photos.size(); ++i)
    if (photos[i].photo == photo) return static_cast<int>(i);
  return -1;
}

CalibrationResults CalibrationResults::From(const Calibrate& calibrate, Project& solved) {
  CalibrationResults out;
  const SolverResult& s = calibrate.GetSolution();
  // A failed solve gives back the default object, whose empty parameters make Empty() true.
  if (!s.ok) return out;
  // Paired with the effects by index, so both must keep the same order. The focal length is scaled
  // by 1000: 0.035 is listed as 35.
  const double values[7] = {s.camera.focal * 1000.0, s.camera.ppX, s.camera.ppY, s.camera.k1,
                            s.camera.k2,             s.camera.p1,  s.camera.p2};
  const std::vector<Calibrate::PoorParameter>& effects = calibrate.GetParameterEffects();
  for (size_t i = 0; i < effects.size() && i < 7; ++i)
    out.parameters.push_back({effects[i].name, values[i], effects[i].sd, effects[i].cornerPx,
                              effects[i].cornerPx > Calibrate::kPoorlyDeterminedPx});

  ChangableCollection* list = solved.GetPhotoCollection()->GetPhotographs();
  auto fileOf = [&](int place) {
    if (place < 0 || place >= list->count()) return std::string();
    return VPathString(static_cast<Photograph*>(list->idAt(place))->GetFileName().str()).fileName().str();
  };
  for (const Calibrate::PhotoResiduals& p : calibrate.GetPhotoResiduals())
    out.photos.push_back({p.photo, fileOf(p.photo), p.marks, p.rmsPx, p.worstPx});
  // From here an index in photos is no longer the project's place, which is why FindPhoto
  // searches. Equal RMS values keep the calibration's order.
  std::stable_sort(out.photos.begin(), out.photos.end(),
                   [](const Photo& a, const Photo& b) { return a.rmsPx > b.rmsPx; });

  const Calibrate::Frame& frame = calibrate.GetFrame();
  out.width = frame.width;
  out.height = frame.height;
  out.coverage.assign(kCoverageCells * kCoverageCells, 0);
  double sum2 = 0;
  for (const Calibrate::MarkResidual& m : calibrate.GetMarkResiduals()) {
    out.marks.push_back({m.photo, m.pointId, m.u, m.v, m.du, m.dv, m.residualPx, m.rejected});
    if (m.rejected) {
      ++out.rejectedMarks;
      continue;
    }
    ++out.keptMarks;
    sum2 += m.residualPx * m.residualPx;
    // The strict upper bounds keep both cell indices at 11 or less: with a width of 1200, u = 1199
    // gives 11, but u = 1200 would give 12 and land in the next row.
    if (out.width > 0 && out.height > 0 && m.u >= 0 && m.v >= 0 && m.u < out.width && m.v < out.height) {
      const int cx = static_cast<int>(m.u * kCoverageCells / out.width);
      const int cy = static_cast<int>(m.v * kCoverageCells / out.height);
      ++out.coverage[cy * kCoverageCells + cx];
    }
  }
  // Each mark has two coordinates, hence the factor 2: two kept marks of 3 and 4 px give sqrt(25 /
  // 4) = 2.5.
  out.rmsPx = out.keptMarks > 0 ? std::sqrt(sum2 / (2.0 * out.keptMarks)) : 0.0;
  for (size_t i = 0; i < out.marks.size(); ++i) out.worst.push_back(static_cast<int>(i));
  // Rejected marks take part too, so a gross error heads the list although it is left out of the
  // RMS.
  std::stable_sort(out.worst.begin(), out.worst.end(),
                   [&](int a, int b) { return out.marks[a].lengthPx > out.marks[b].lengthPx; });
  if (out.worst.size() > kWorstMarks) out.worst.resize(kWorstMarks);

  out.coverageArea = calibrate.GetCoverage().area;
  out.coverageRadius = calibrate.GetCoverage().radius;

  // The lens correction: the corrected ray of each position in the camera without it.
  if (out.width > 0 && out.height > 0) {
    SolverCamera pinhole = s.camera;
    pinhole.k1 = pinhole.k2 = pinhole.p1 = pinhole.p2 = 0;
    out.lensGrid = ProjectionGrid::Over(out.width, out.height);
    for (int j = 0; j < out.lensGrid.rows; ++j)
      for (int i = 0; i < out.lensGrid.columns; ++i) {
        const double u = i * out.lensGrid.stepPx, v = j * out.lensGrid.stepPx;
        double direction[2];
        DirectionOfPixel(s.camera, frame.photo, u, v, direction);
        double pu = u, pv = v;
        // A direction that cannot be projected gets a zero shift. It must still be stored, since
        // readers find a position at j * columns + i.
        if (!PixelOfDirection(pinhole, frame.photo, direction, pu, pv)) pu = u, pv = v;
        out.lensShiftPx.push_back({pu - u, pv - v});
      }
  }
  out.uncertainty = calibrate.GetProjectionUncertainty();
  out.camera = s.camera;
  out.framePhoto = frame.photo;
  out.warning = calibrate.GetWarning();
  return out;
}

}  // namespace calib3
