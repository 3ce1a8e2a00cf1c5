/*
 * Holds the end points and optional tick of one line and paints them on request. Set only stores
 * the values and asks the window for a repaint; the lines appear when Draw is called with a
 * painter.
 */
#include "Tarquil/views/EpipolarLine.h"

#include <cmath>

#include <QPainter>

#include "Tarquil/views/ImageView.h"

VCLASS_DEFINE(EpipolarLine, VObject)

EpipolarLine::EpipolarLine() = default;

EpipolarLine::EpipolarLine(ImageView* window, const Point2DDouble& start, const Point2DDouble& end,
                           const Point2DDouble* tick)
    : window(window) {
  Set(start, end, tick);
}

void EpipolarLine::Set(const Point2DDouble& start, const Point2DDouble& end, const Point2DDouble* tick) {
  startPoint = start;
  endPoint = end;
  // Without a tick the old tickPoint stays stored, and this flag keeps it from being drawn.
  hasTick = tick ? 1 : 0;
  if (tick) tickPoint = *tick;
  Draw();
}

void EpipolarLine::Draw() {
  if (window) window->update();
}

void EpipolarLine::Draw(QPainter& painter) const {
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
  painter.drawLine(QPoint(int(startPoint.x()), int(startPoint.y())), QPoint(int(endPoint.x()), int(endPoint.y())));
  if (hasTick) {
    double dx = endPoint.x() - startPoint.x();
    double dy = endPoint.y() - startPoint.y();
    double length = std::sqrt(dx * dx + dy * dy);
    if (length >= 1e-10) {
      dx /= length;
      dy /= length;
      // The unit direction turned by 90 degrees, 12 pixels long. A line from (0, 0) to (30, 40)
      // has direction (0.6, 0.8) and normal (-9.6, 7.2), so a tick at (100, 100) runs from (109,
      // 92) to (90, 107).
      double nx = -dy * 12.0, ny = dx * 12.0;
      painter.drawLine(QPoint(int(tickPoint.x() - nx), int(tickPoint.y() - ny)),
                       QPoint(int(tickPoint.x() + nx), int(tickPoint.y() + ny)));
    } else {
      // A direction of length 0 gives a tick of length 0: nothing visible.
    }
  }
  painter.restore();
}
