#include "Calib/app/ResultsDrawing.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace calib3 {
namespace {

void DrawArrow(QPainter& p, QPointF from, QPointF to) {
  p.drawLine(from, to);
  const QPointF d = to - from;
  const double length = std::hypot(d.x(), d.y());
  if (length < 4) return;
  const QPointF unit = d / length, side(-unit.y(), unit.x());
  const double head = std::min(4.0, 0.3 * length);
  p.drawLine(to, to - unit * head + side * head * 0.5);
  p.drawLine(to, to - unit * head - side * head * 0.5);
}

QColor Ramp(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Blue through green and yellow to red.
  return QColor::fromHsvF((1.0 - t) * 0.66, 0.75, 0.95);
}

}  // namespace

QRectF FrameRect(const CalibrationResults& results, const QRectF& target) {
  if (results.width <= 0 || results.height <= 0 || target.isEmpty()) return QRectF();
  const double scale = std::min(target.width() / results.width, target.height() / results.height);
  const QSizeF size(results.width * scale, results.height * scale);
  return QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

int ResidualMagnification(const CalibrationResults& results) {
  double largest = 0;
  for (const CalibrationResults::Mark& m : results.marks)
    if (!m.rejected) largest = std::max(largest, m.lengthPx);
  const double diagonal = std::hypot(results.width, results.height);
  if (!(largest > 0) || !(diagonal > 0)) return 1;
  return std::max(1, static_cast<int>(0.05 * diagonal / largest));
}

int LensMagnification(const CalibrationResults& results) {
  double largest = 0;
  for (const auto& s : results.lensShiftPx) largest = std::max(largest, std::hypot(s[0], s[1]));
  if (!(largest > 0) || !(results.lensGrid.stepPx > 0)) return 1;
  return std::max(1, static_cast<int>(0.8 * results.lensGrid.stepPx / largest));
}

double UncertaintyContourStep(const ProjectionUncertainty& uncertainty) {
  if (uncertainty.Empty()) return 0;
  const double top = uncertainty.Max();
  if (!(top > 0) || !std::isfinite(top)) return 0;
  // A round step: 1, 2 or 5 times a power of ten.
  const double raw = top / 8, power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

void DrawUncertaintyMap(QPainter& p, const QRectF& frame, int widthPx, const ProjectionUncertainty& u) {
  const ProjectionGrid& g = u.grid;
  if (u.Empty() || g.columns < 2 || g.rows < 2 || frame.isEmpty() || widthPx <= 0) return;
  const double top = u.Max();
  // The grid's last column and row may lie beyond the frame: clipped.
  const double scale = frame.width() / widthPx;
  auto at = [&](double i, double j) { return frame.topLeft() + QPointF(i * g.stepPx * scale, j * g.stepPx * scale); };
  p.save();
  p.setClipRect(frame);
  p.setPen(Qt::NoPen);
  for (int j = 0; j + 1 < g.rows; ++j)
    for (int i = 0; i + 1 < g.columns; ++i) {
      const double mean = 0.25 * (u.At(i, j) + u.At(i + 1, j) + u.At(i, j + 1) + u.At(i + 1, j + 1));
      p.setBrush(Ramp(top > 0 ? mean / top : 0));
      p.drawRect(QRectF(at(i, j), at(i + 1, j + 1)));
    }
  // Contours by marching squares on each cell.
  const double step = UncertaintyContourStep(u);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  if (step > 0)
    for (double level = step; level < top; level += step)
      for (int j = 0; j + 1 < g.rows; ++j)
        for (int i = 0; i + 1 < g.columns; ++i) {
          const double c[4] = {u.At(i, j), u.At(i + 1, j), u.At(i + 1, j + 1), u.At(i, j + 1)};
          const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          QPointF cut[4];
          int n = 0;
          for (int e = 0; e < 4; ++e) {
            const double a = c[e], b = c[(e + 1) % 4];
            if ((a < level) == (b < level)) continue;
            const double t = (level - a) / (b - a);
            const double* p0 = corner[e];
            const double* p1 = corner[(e + 1) % 4];
            cut[n++] = at(i + p0[0] + t * (p1[0] - p0[0]), j + p0[1] + t * (p1[1] - p0[1]));
          }
          if (n >= 2) p.drawLine(cut[0], cut[1]);
          if (n == 4) p.drawLine(cut[2], cut[3]);
        }
  p.restore();
}

void DrawResultsPicture(QPainter& p, const QRectF& target, const CalibrationResults& r, ResultsPicture picture,
                        int photo, const QImage* background) {
  const QRectF frame = FrameRect(r, target);
  if (frame.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (picture == ResultsPicture::photoResiduals && background && !background->isNull())
    p.drawImage(frame, *background);
  else
    p.fillRect(frame, QColor(235, 235, 235));
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(frame);
  const double scale = frame.width() / r.width;
  auto at = [&](double u, double v) { return frame.topLeft() + QPointF(u * scale, v * scale); };
  switch (picture) {
    case ResultsPicture::allResiduals:
    case ResultsPicture::photoResiduals: {
      const double magnify = ResidualMagnification(r) * scale;
      for (const CalibrationResults::Mark& m : r.marks) {
        if (picture == ResultsPicture::photoResiduals && m.photo != photo) continue;
        p.setPen(QPen(m.rejected ? QColor(220, 0, 0) : QColor(0, 70, 200), 1));
        const QPointF from = at(m.u, m.v);
        DrawArrow(p, from, from + QPointF(m.du * magnify, m.dv * magnify));
      }
      break;
    }
    case ResultsPicture::coverage: {
      const int n = CalibrationResults::kCoverageCells;
      const int most = r.coverage.empty() ? 0 : *std::max_element(r.coverage.begin(), r.coverage.end());
      p.setPen(Qt::NoPen);
      for (int cy = 0; cy < n; ++cy)
        for (int cx = 0; cx < n; ++cx) {
          const int count = r.coverage[cy * n + cx];
          const QRectF cell(at(cx * r.width / double(n), cy * r.height / double(n)),
                            at((cx + 1) * r.width / double(n), (cy + 1) * r.height / double(n)));
          p.setBrush(count == 0 ? QColor(255, 215, 215) : QColor(0, 140, 60, 40 + 200 * count / std::max(most, 1)));
          p.drawRect(cell);
        }
      p.setBrush(QColor(0, 0, 0));
      for (const CalibrationResults::Mark& m : r.marks)
        if (!m.rejected) p.drawEllipse(at(m.u, m.v), 1.2, 1.2);
      break;
    }
    case ResultsPicture::lensField: {
      const double magnify = LensMagnification(r) * scale;
      p.setPen(QPen(QColor(120, 0, 140), 1));
      const ProjectionGrid& g = r.lensGrid;
      for (int j = 0; j < g.rows; ++j)
        for (int i = 0; i < g.columns; ++i) {
          const auto& s = r.lensShiftPx[static_cast<size_t>(j) * g.columns + i];
          const QPointF from = at(i * g.stepPx, j * g.stepPx);
          DrawArrow(p, from, from + QPointF(s[0] * magnify, s[1] * magnify));
        }
      break;
    }
    case ResultsPicture::uncertainty:
      DrawUncertaintyMap(p, frame, r.width, r.uncertainty);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(frame);
      break;
  }
  p.restore();
}

}  // namespace calib3
