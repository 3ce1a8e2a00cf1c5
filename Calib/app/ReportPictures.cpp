/*
 * Turns calibration results into pictures with QPainter. Apart from the bar chart, a picture
 * function gets a white image and a frame rectangle from FramePicture and hands both to its
 * drawing function, which maps frame pixels into that rectangle through FrameTransform. Positions
 * and vectors are therefore computed in frame pixels and scaled only when drawn. The drawing
 * functions save and restore the painter, because it may belong to a caller's window. Scales and
 * contour levels come from NiceBelow or the same 1, 2, 5 series, which keeps the figures in the
 * legends round.
 */
#include "Calib/app/ReportPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Tarquil/framework/Format.h"

namespace calib3 {
namespace {

constexpr int kLegend = 28;  // the legend's strip under a frame picture, pixels
constexpr int kLensLegend = 4668, kVectorsLegend = 4669;

// The decimals shrink as the value grows, to keep about three significant figures: 12.34 gives
// 12.3, 1.234 gives 1.23 and 0.1234 gives 0.123. Below 0.01 two significant figures are kept, so a
// small value does not print as zero.
QString Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, v >= 10 ? "%.1f" : v >= 1 ? "%.2f" : v >= 0.01 ? "%.3f" : "%.2g", v);
  return QString::fromLatin1(text);
}

// 1, 2 or 5 times a power of ten, at most v.
double NiceBelow(double v) {
  // Written as a negation so that NaN is caught too. Callers divide by the result or multiply with
  // it, so a positive 1 is returned here and not 0.
  if (!(v > 0) || !std::isfinite(v)) return 1;
  // For v = 0.37 the power is 0.1; 0.5 is too large, so 0.2 is returned.
  const double p = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {5.0, 2.0, 1.0})
    if (m * p <= v) return m * p;
  // Reached only when rounding in log10 or pow leaves p a hair above v.
  return p;
}

// The transform of frame pixels into `target`, the frame's aspect kept, centred.
QTransform FrameTransform(const QRectF& target, int frameWidth, int frameHeight) {
  // The smaller ratio makes the whole frame fit. A 600 by 400 frame in a 300 by 300 target gets s
  // = 0.5, dx = 0 and dy = 50. The lower bound of 1 avoids a division by zero for an empty frame.
  const double s = std::min(target.width() / std::max(1, frameWidth), target.height() / std::max(1, frameHeight));
  const double dx = target.left() + 0.5 * (target.width() - s * frameWidth);
  const double dy = target.top() + 0.5 * (target.height() - s * frameHeight);
  return QTransform(s, 0, 0, s, dx, dy);
}

// At least one pixel each way, since a QImage of zero size is null and cannot be painted on.
QImage Blank(int width, int height) {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// A frame picture: the frame `width` wide with the legend's strip below.
QImage FramePicture(int frameWidth, int frameHeight, int width, QRectF& frame, QRectF& legend) {
  // Returns the image and sets both rectangles. A 6000 by 4000 frame at width 900 gives a frame
  // 600 high and an image of 900 by 628. Without a frame width the picture is square.
  const int w = std::max(64, width);
  const int h = frameWidth > 0 ? static_cast<int>(std::lround(double(w) * frameHeight / frameWidth)) : w;
  frame = QRectF(0, 0, w, std::max(1, h));
  legend = QRectF(0, frame.bottom(), w, kLegend);
  return Blank(w, static_cast<int>(frame.height()) + kLegend);
}

void FrameOutline(QPainter& p, const QTransform& t, int frameWidth, int frameHeight) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(t.mapRect(QRectF(0, 0, frameWidth, frameHeight)));
}

// Blue through yellow to red for f in [0, 1].
QColor Ramp(double f) {
  // The clamp keeps the colour components within 0 to 1, as fromRgbF requires. The ends are (0.2,
  // 0.4, 0.9) at 0 and (1.0, 0.2, 0.1) at 1.
  f = std::clamp(f, 0.0, 1.0);
  if (f < 0.5) return QColor::fromRgbF(0.2 + 1.6 * f * 0.5, 0.4 + 1.0 * f, 0.9 - 1.2 * f);
  const double g = (f - 0.5) * 2;
  return QColor::fromRgbF(1.0, 0.9 - 0.7 * g, 0.3 - 0.2 * g);
}

}  // namespace

QImage ResidualBarChart(std::vector<ResidualBar> bars, int width, int height) {
  // Sorts the function's own copy, so the caller's order is unchanged; an index from ResidualBarAt
  // refers to this sorted order. Bars of equal RMS keep the order they came in.
  std::stable_sort(bars.begin(), bars.end(), [](const ResidualBar& a, const ResidualBar& b) { return a.rmsPx > b.rmsPx; });
  constexpr int kRow = 20;
  // Twenty pixels a row plus a margin of 4 above and below: five bars give 108.
  if (height <= 0) height = kRow * static_cast<int>(std::max<size_t>(1, bars.size())) + 8;
  QImage image = Blank(std::max(200, width), height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  // The bars are scaled to the worst one. The tiny lower bound avoids 0 / 0 when every RMS is
  // zero.
  const double worst = bars.empty() ? 1.0 : std::max(bars.front().rmsPx, 1e-12);
  const int label = image.width() / 3, figure = 60;
  // ResidualBarAt repeats this row height and the top margin of 4; change them together, or a
  // click finds the wrong bar.
  const int row = bars.empty() ? kRow : std::max(1, (height - 8) / static_cast<int>(bars.size()));
  for (size_t i = 0; i < bars.size(); ++i) {
    const int y = 4 + static_cast<int>(i) * row;
    p.setPen(Qt::black);
    p.drawText(QRect(4, y, label - 8, row), Qt::AlignVCenter | Qt::AlignRight,
               p.fontMetrics().elidedText(QString::fromStdString(bars[i].name), Qt::ElideMiddle, label - 8));
    // The worst bar fills what the name and figure columns leave: at width 600 that is 600 - 200 -
    // 60 = 340 pixels. A bar is at least one pixel wide, so a zero still shows.
    const double length = (image.width() - label - figure) * bars[i].rmsPx / worst;
    p.fillRect(QRectF(label, y + 2, std::max(1.0, length), row - 4), Ramp(bars[i].rmsPx / worst));
    p.drawText(QRectF(label + length + 4, y, figure, row), Qt::AlignVCenter | Qt::AlignLeft, Figure(bars[i].rmsPx));
  }
  return image;
}

// Needs the height of the picture as drawn, not the 0 that lets the chart choose. With 5 bars and
// height 108 a row is 20, so y = 47 gives (47 - 4) / 20 = 2.
int ResidualBarAt(int barCount, int height, int y) {
  if (barCount <= 0) return -1;
  const int row = std::max(1, (height - 8) / barCount);
  const int at = (y - 4) / row;
  // The test on y is needed because integer division rounds towards zero: y = 3 would otherwise
  // count as row 0.
  return y >= 4 && at < barCount ? at : -1;
}

double ResidualMagnification(const std::vector<Calibrate::MarkResidual>& marks, int frameWidth, int frameHeight) {
  double largest = 0;
  // Rejected marks are left out, so one gross error does not shrink the other vectors to nothing.
  for (const auto& m : marks)
    if (!m.rejected) largest = std::max(largest, std::hypot(m.du, m.dv));
  if (!(largest > 0)) return 1;
  // For a 6000 pixel frame and a largest residual of 0.8 px this is 240 / 0.8 = 300, rounded down
  // to 200. Vectors are never drawn shorter than they are, and with no residuals the factor is 1.
  return std::max(1.0, NiceBelow(0.04 * std::max(frameWidth, frameHeight) / largest));
}

void DrawResidualVectors(QPainter& p, const QRectF& target, int frameWidth, int frameHeight,
                         const std::vector<Calibrate::MarkResidual>& marks, double magnification, int photo) {
  const QTransform t = FrameTransform(target, frameWidth, frameHeight);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  FrameOutline(p, t, frameWidth, frameHeight);
  for (const auto& m : marks) {
    if (photo >= 0 && m.photo != photo) continue;
    const QPointF from = t.map(QPointF(m.u, m.v));
    // The magnification applies in frame pixels before the mapping, so the picture's own scale
    // comes on top of it and is not part of the legend's figure.
    const QPointF to = t.map(QPointF(m.u + magnification * m.du, m.v + magnification * m.dv));
    p.setPen(QPen(m.rejected ? QColor(220, 0, 0) : QColor(0, 70, 200), 1));
    p.drawLine(from, to);
    p.drawEllipse(from, 1.2, 1.2);
  }
  p.restore();
}

QImage ResidualVectorPicture(const std::vector<Calibrate::MarkResidual>& marks, int frameWidth, int frameHeight,
                             int width, int photo) {
  QRectF frame, legend;
  QImage image = FramePicture(frameWidth, frameHeight, width, frame, legend);
  QPainter p(&image);
  // Taken over the marks of all photographs even when one is chosen, so pictures of single
  // photographs from the same marks share a scale.
  const double magnification = ResidualMagnification(marks, frameWidth, frameHeight);
  DrawResidualVectors(p, frame, frameWidth, frameHeight, marks, magnification, photo);
  p.setPen(Qt::black);
  p.drawText(legend, Qt::AlignCenter, QString::fromStdString(FormatTextId(kVectorsLegend, magnification)));
  return image;
}

void DrawCoverage(QPainter& p, const QRectF& target, int frameWidth, int frameHeight,
                  const std::vector<Calibrate::MarkResidual>& marks) {
  const QTransform t = FrameTransform(target, frameWidth, frameHeight);
  constexpr int kCells = 24;
  // Square cells, 24 along the longer side: 6000 by 4000 gives cells of 250 pixels in 24 columns
  // and 16 rows. Rounding up below counts a partial last row or column.
  const double cell = std::max(frameWidth, frameHeight) / double(kCells);
  if (!(cell > 0)) return;
  const int columns = static_cast<int>(std::ceil(frameWidth / cell)), rows = static_cast<int>(std::ceil(frameHeight / cell));
  std::map<std::pair<int, int>, std::set<int>> photosIn;
  std::set<int> photos;
  for (const auto& m : marks) {
    if (m.rejected) continue;
    photos.insert(m.photo);
    // The clamp puts a mark on the far edge into the last cell: u = 6000 gives 24, which becomes
    // 23. A set of photographs is kept, so many marks from one photograph count once.
    photosIn[{std::clamp(int(m.u / cell), 0, columns - 1), std::clamp(int(m.v / cell), 0, rows - 1)}].insert(m.photo);
  }
  p.save();
  for (const auto& [at, in] : photosIn) {
    // The share of the photographs with kept marks that reach this cell: 3 of 4 gives f = 0.75 and
    // the colour (0.4, 0.625, 0.925).
    const double f = double(in.size()) / std::max<size_t>(1, photos.size());
    p.fillRect(t.mapRect(QRectF(at.first * cell, at.second * cell, cell, cell)),
               QColor::fromRgbF(1.0 - 0.8 * f, 1.0 - 0.5 * f, 1.0 - 0.1 * f));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 60));
  for (const auto& m : marks)
    if (!m.rejected) p.drawEllipse(t.map(QPointF(m.u, m.v)), 0.8, 0.8);
  // Drawn last, so that the shaded cells do not cover the outline.
  FrameOutline(p, t, frameWidth, frameHeight);
  p.restore();
}

QImage CoveragePicture(const std::vector<Calibrate::MarkResidual>& marks, int frameWidth, int frameHeight, int width) {
  QRectF frame, legend;
  QImage image = FramePicture(frameWidth, frameHeight, width, frame, legend);
  QPainter p(&image);
  DrawCoverage(p, frame, frameWidth, frameHeight, marks);
  return image;
}

namespace {

// The lens correction at image pixel (u, v), in pixels (x right, y down).
QPointF CorrectionPx(const SolverCamera& camera, const SolverPhoto& photo, double u, double v) {
  double x, y, xc, yc;
  // The position goes from pixels to millimetres about the principal point, and to metres for the
  // correction. The difference returns to pixels through the scale in mm per pixel, with y negated
  // because it points up on the photograph: at 0.005 mm per pixel, 0.02 mm to the right is 4 px.
  ImageToPhotoMm(photo, u, v, camera.ppX, camera.ppY, x, y);
  CorrectPhotoMetres(camera, x / 1000, y / 1000, xc, yc);
  const double scale = photo.Scale();
  if (!(scale > 0)) return {};
  return QPointF((xc * 1000 - x) / scale, -(yc * 1000 - y) / scale);
}

}  // namespace

void DrawLensCorrection(QPainter& p, const QRectF& target, const SolverCamera& camera, const SolverPhoto& photo,
                        int frameWidth, int frameHeight) {
  const QTransform t = FrameTransform(target, frameWidth, frameHeight);
  constexpr int kArrows = 16;
  const double step = std::max(frameWidth, frameHeight) / double(kArrows);
  if (!(step > 0)) return;
  double largest = 0;
  // This first pass only finds the largest correction. It starts on the frame's edge, unlike the
  // arrows, which stand at cell centres; the extra 0.5 keeps rounding in the repeated sum from
  // losing the last sample.
  for (double v = 0; v <= frameHeight + 0.5; v += step)
    for (double u = 0; u <= frameWidth + 0.5; u += step) {
      const QPointF c = CorrectionPx(camera, photo, u, v);
      largest = std::max(largest, std::hypot(c.x(), c.y()));
    }
  // Keeps an arrow of the largest correction shorter than the spacing: with a step of 375 and 12
  // px, 337.5 / 12 = 28.1 becomes 20. The factor may fall below 1 when the corrections exceed the
  // spacing.
  const double magnification = largest > 0 ? NiceBelow(0.9 * step / largest) : 1.0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  FrameOutline(p, t, frameWidth, frameHeight);
  p.setPen(QPen(QColor(0, 110, 60), 1));
  for (double v = step / 2; v < frameHeight; v += step)
    for (double u = step / 2; u < frameWidth; u += step) {
      const QPointF c = CorrectionPx(camera, photo, u, v) * magnification;
      const QPointF from = t.map(QPointF(u, v)), to = t.map(QPointF(u + c.x(), v + c.y()));
      p.drawLine(from, to);
      const QPointF d = to - from;
      const double length = std::hypot(d.x(), d.y());
      // The head reaches 3 units back, so a shorter arrow gets none; this also avoids dividing by
      // a zero length.
      if (length > 3) {
        const QPointF unit = d / length, side(-unit.y(), unit.x());
        p.drawLine(to, to - 3 * unit + 2 * side);
        p.drawLine(to, to - 3 * unit - 2 * side);
      }
    }
  // The legend: the magnification and the largest correction (at the frame's edge).
  const QRectF frame = t.mapRect(QRectF(0, 0, frameWidth, frameHeight));
  p.setPen(Qt::black);
  p.drawText(QRectF(frame.left(), frame.bottom(), frame.width(), kLegend), Qt::AlignCenter,
             QString::fromStdString(FormatTextId(kLensLegend, magnification, largest)));
  p.restore();
}

QImage LensCorrectionPicture(const SolverCamera& camera, const SolverPhoto& photo, int frameWidth, int frameHeight,
                             int width) {
  QRectF frame, legend;
  QImage image = FramePicture(frameWidth, frameHeight, width, frame, legend);
  QPainter p(&image);
  DrawLensCorrection(p, frame, camera, photo, frameWidth, frameHeight);
  return image;
}

std::vector<double> UncertaintyLevels(const ProjectionUncertainty& u) {
  std::vector<double> levels;
  // Has to come first, as the smallest element of an empty map cannot be read. A flat map has no
  // levels either.
  if (u.Empty()) return levels;
  const double low = *std::min_element(u.sdPx.begin(), u.sdPx.end()), high = u.Max();
  if (!(high > low)) return levels;
  // A wide range in steps of 1, 2 and 5 times powers of ten, so the small values keep their
  // contours; a narrow one in even steps.
  if (low > 0 && high / low > 10) {
    // From 0.03 to 0.7 this gives 0.05, 0.1, 0.2 and 0.5. Levels lie strictly inside the range and
    // ascend, which the band search in DrawUncertaintyMap relies on.
    for (double p = std::pow(10.0, std::floor(std::log10(low))); p < high; p *= 10)
      for (double m : {1.0, 2.0, 5.0})
        if (m * p > low && m * p < high) levels.push_back(m * p);
    return levels;
  }
  // From 0.31 to 0.92, a fifth of the range is 0.122 and the step 0.1, giving levels from 0.4 to
  // 0.9.
  const double step = NiceBelow((high - low) / 5);
  for (double l = std::ceil(low / step) * step; l < high; l += step)
    if (l > low) levels.push_back(l);
  return levels;
}

namespace {

// The map's value at grid coordinates (x, y), bilinear.
double Sample(const ProjectionUncertainty& u, double x, double y) {
  x = std::clamp(x, 0.0, u.grid.columns - 1.0);
  y = std::clamp(y, 0.0, u.grid.rows - 1.0);
  // Stopping at the last but one index keeps i + 1 and j + 1 inside the grid; on the last column
  // fx becomes 1 and selects it. This needs a grid of at least 2 by 2, which DrawUncertaintyMap
  // checks.
  const int i = std::min(static_cast<int>(x), u.grid.columns - 2), j = std::min(static_cast<int>(y), u.grid.rows - 2);
  const double fx = x - i, fy = y - j;
  return (1 - fy) * ((1 - fx) * u.At(i, j) + fx * u.At(i + 1, j)) + fy * ((1 - fx) * u.At(i, j + 1) + fx * u.At(i + 1, j + 1));
}

}  // namespace

void DrawUncertaintyMap(QPainter& p, const QRectF& target, const ProjectionUncertainty& u, int frameWidth,
                        int frameHeight) {
  const QTransform t = FrameTransform(target, frameWidth, frameHeight);
  if (u.Empty() || u.grid.columns < 2 || u.grid.rows < 2) return;
  const std::vector<double> levels = UncertaintyLevels(u);
  const QRect frame = t.mapRect(QRectF(0, 0, frameWidth, frameHeight)).toAlignedRect();
  // Bands: each picture pixel's band below the next level.
  const double s = t.m11();
  QImage bands(std::max(1, frame.width()), std::max(1, frame.height()), QImage::Format_RGB32);
  for (int y = 0; y < bands.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(bands.scanLine(y));
    for (int x = 0; x < bands.width(); ++x) {
      // From the picture pixel's centre, dividing by s gives frame pixels and by stepPx grid
      // coordinates.
      const double v = Sample(u, (x + 0.5) / s / u.grid.stepPx, (y + 0.5) / s / u.grid.stepPx);
      // The band is the number of levels at or below v: with levels 0.05, 0.1, 0.2 and 0.5, a
      // value of 0.1 falls in band 2 and is coloured Ramp(2 / 4).
      const size_t band = std::upper_bound(levels.begin(), levels.end(), v) - levels.begin();
      line[x] = Ramp(levels.empty() ? 0.0 : double(band) / levels.size()).lighter(130).rgb();
    }
  }
  p.save();
  p.drawImage(frame.topLeft(), bands);
  p.setRenderHint(QPainter::Antialiasing);
  // Contour lines by marching squares over the grid, inside the frame (the grid's last row
  // and column lie beyond it).
  p.setClipRect(frame);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  const double step = u.grid.stepPx;
  for (double level : levels)
    for (int j = 0; j + 1 < u.grid.rows; ++j)
      for (int i = 0; i + 1 < u.grid.columns; ++i) {
        // The corners run round the cell, so each and the next bound one edge.
        const double v[4] = {u.At(i, j), u.At(i + 1, j), u.At(i + 1, j + 1), u.At(i, j + 1)};
        const QPointF c[4] = {{i * step, j * step}, {(i + 1) * step, j * step}, {(i + 1) * step, (j + 1) * step},
                              {i * step, (j + 1) * step}};
        std::vector<QPointF> crossings;
        for (int e = 0; e < 4; ++e) {
          const double a = v[e], b = v[(e + 1) % 4];
          // A corner equal to the level counts as above it, so going round gives 0, 2 or 4
          // crossings and never an odd one. It also means a and b differ, so the division is
          // sound: level 0.2 between 0.1 and 0.5 lies a quarter along the edge.
          if ((a < level) != (b < level)) crossings.push_back(c[e] + (c[(e + 1) % 4] - c[e]) * ((level - a) / (b - a)));
        }
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) p.drawLine(t.map(crossings[k]), t.map(crossings[k + 1]));
      }
  // The legend lies outside the clip rectangle and would not appear with it on.
  p.setClipping(false);
  FrameOutline(p, t, frameWidth, frameHeight);
  // The legend: each band's colour and its upper level.
  const QRectF below(frame.left(), frame.bottom() + 1, frame.width(), kLegend - 2);
  // One more entry than levels, since n levels separate n + 1 bands; the last entry is bounded by
  // the map's maximum. The colours must follow the same formula as the bands.
  const int entries = static_cast<int>(levels.size()) + 1;
  const double w = below.width() / entries;
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  for (int k = 0; k < entries; ++k) {
    const QRectF box(below.left() + k * w, below.top() + 4, 14, 14);
    p.fillRect(box, Ramp(levels.empty() ? 0.0 : double(k) / levels.size()).lighter(130));
    p.setPen(Qt::black);
    p.drawRect(box);
    const QString text = k < entries - 1 ? QString("< %1 px").arg(Figure(levels[k])) : QString("<= %1 px").arg(Figure(u.Max()));
    p.drawText(QRectF(box.right() + 3, below.top(), w - 18, below.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
  p.restore();
}

QImage UncertaintyMapPicture(const ProjectionUncertainty& u, int frameWidth, int frameHeight, int width) {
  QRectF frame, legend;
  QImage image = FramePicture(frameWidth, frameHeight, width, frame, legend);
  QPainter p(&image);
  DrawUncertaintyMap(p, frame, u, frameWidth, frameHeight);
  return image;
}

std::array<double, 7> CornerEffectsPx(const SolverCamera& camera, const SolverCamera& sd, const Calibrate::Frame& frame) {
  std::array<double, 7> out{};
  const double pixelMm = frame.photo.Scale();
  // Returns seven zeros when the frame, the scale or the focal length is not positive, instead of
  // dividing by it.
  if (frame.width <= 0 || frame.height <= 0 || !(pixelMm > 0) || !(camera.focal > 0)) return out;
  const double cornerM = 0.5 * std::hypot(frame.width, frame.height) * pixelMm / 1000.0;
  const double pixelM = pixelMm / 1000.0;
  // Effects are in metres until the division by the pixel size below. A focal deviation scales the
  // corner's radius: 0.01 in 50 at 3606 px gives 0.72 px. Principal point deviations, in
  // millimetres, shift every point alike. The distortion terms grow with the radius to the powers
  // 3, 5 and 2, the last with the factor 3 that P1 and P2 reach along their own axis.
  out = {sd.focal / camera.focal * cornerM, sd.ppX / 1000.0, sd.ppY / 1000.0, sd.k1 * std::pow(cornerM, 3),
         sd.k2 * std::pow(cornerM, 5), 3 * sd.p1 * cornerM * cornerM, 3 * sd.p2 * cornerM * cornerM};
  for (double& v : out) v /= pixelM;
  return out;
}

}  // namespace calib3
