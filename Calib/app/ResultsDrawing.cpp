/*
 * Turns a calibration's results into one of five pictures by choosing a drawing function and
 * handing it the figures in the form it takes. Marks are first copied into the solver's residual
 * type, and the frame is fitted into the target by one common scale. Nothing is kept between
 * calls, so each repaint works from the results passed in.
 */
#include "Calib/app/ResultsDrawing.h"

#include <algorithm>
#include <vector>

#include "Calib/app/ReportPictures.h"

namespace calib3 {
namespace {

constexpr double kLegendStrip = 30;

std::vector<Calibrate::MarkResidual> Residuals(const CalibrationResults& r) {
  std::vector<Calibrate::MarkResidual> out;
  out.reserve(r.marks.size());
  for (const CalibrationResults::Mark& m : r.marks) {
    Calibrate::MarkResidual c;
    c.photo = m.photo;
    c.pointId = m.pointId;
    c.u = m.u;
    c.v = m.v;
    c.du = m.du;
    c.dv = m.dv;
    c.residualPx = m.lengthPx;
    c.rejected = m.rejected;
    out.push_back(c);
  }
  return out;
}

}  // namespace

QRectF FrameRect(const CalibrationResults& results, const QRectF& target) {
  if (results.width <= 0 || results.height <= 0 || target.isEmpty()) return QRectF();
  // The smaller ratio wins so that both sides fit: a 3000 x 2000 frame in a 600 x 300 target gets
  // min(0.2, 0.15) = 0.15, hence 450 x 300 with 75 left free on either side.
  const double scale = std::min(target.width() / results.width, target.height() / results.height);
  const QSizeF size(results.width * scale, results.height * scale);
  return QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

double ResidualMagnification(const CalibrationResults& results) {
  return ResidualMagnification(Residuals(results), results.width, results.height);
}

void DrawResultsPicture(QPainter& p, const QRectF& target, const CalibrationResults& r, ResultsPicture picture,
                        int photo, const QImage* background) {
  if (r.width <= 0 || r.height <= 0 || target.isEmpty()) return;
  const int w = r.width, h = r.height;
  switch (picture) {
    case ResultsPicture::allResiduals:
    case ResultsPicture::photoResiduals: {
      // The magnification below comes from the marks of all photographs even when one is drawn, so
      // arrow lengths compare between photographs and agree with the figure ResidualMagnification
      // gives for captions.
      const std::vector<Calibrate::MarkResidual> marks = Residuals(r);
      const QRectF frame = FrameRect(r, target);
      // The image is stretched to the frame rectangle and must be painted first, or it would cover
      // the arrows.
      if (picture == ResultsPicture::photoResiduals && background && !background->isNull())
        p.drawImage(frame, *background);
      DrawResidualVectors(p, target, w, h, marks, ResidualMagnification(marks, w, h),
                          picture == ResultsPicture::photoResiduals ? photo : -1);
      break;
    }
    case ResultsPicture::coverage:
      DrawCoverage(p, target, w, h, Residuals(r));
      break;
    case ResultsPicture::lensField:
      DrawLensCorrection(p, target.adjusted(0, 0, 0, -kLegendStrip), r.camera, r.framePhoto, w, h);
      break;
    case ResultsPicture::uncertainty:
      DrawUncertaintyMap(p, target.adjusted(0, 0, 0, -kLegendStrip), r.uncertainty, w, h);
      break;
  }
}

}  // namespace calib3
