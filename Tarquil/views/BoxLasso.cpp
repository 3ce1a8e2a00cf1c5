/*
 * Draws a dotted box over an image view by exclusive-or and asks the view to repaint as the box
 * changes. Construction registers the object as an overlay of the view and destruction removes it;
 * without a view both steps are skipped. The corners stay in the order given, so the outline walk
 * begins at the first corner and may run leftwards or upwards, while repainting and GetRect use
 * the ordered form.
 */
#include "Tarquil/views/BoxLasso.h"

#include <vector>

#include <QPainter>

#include "Tarquil/views/ImageView.h"

VCLASS_DEFINE(BoxLasso, VObject)

namespace {

// The outline's pixels, each once, walking left-top, right-top, right-bottom,
// left-bottom.
std::vector<QPoint> OutlinePixels(const VRectangle& r) {
  int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
  std::vector<QPoint> points;
  if (left == right || top == bottom) {
    // A flat box is walked once, because going there and back could put a dot twice on one pixel
    // and the exclusive-or would erase it. A single point has both steps 0 and ends after one
    // pixel.
    int dx = right > left ? 1 : (right < left ? -1 : 0);
    int dy = bottom > top ? 1 : (bottom < top ? -1 : 0);
    for (int x = left, y = top;; x += dx, y += dy) {
      points.emplace_back(x, y);
      if (x == right && y == bottom) break;
    }
    return points;
  }
  int sx = right > left ? 1 : -1;
  int sy = bottom > top ? 1 : -1;
  // Each side stops before its end corner, which the next side adds. Corners (0, 0) and (3, 2)
  // give 3 + 2 + 3 + 2 = 10 pixels, of which Draw paints 5.
  for (int x = left; x != right; x += sx) points.emplace_back(x, top);
  for (int y = top; y != bottom; y += sy) points.emplace_back(right, y);
  for (int x = right; x != left; x -= sx) points.emplace_back(x, bottom);
  for (int y = bottom; y != top; y -= sy) points.emplace_back(left, y);
  return points;
}

}  // namespace

BoxLasso::BoxLasso() = default;

BoxLasso::BoxLasso(ImageView* window, const Point2DDouble& firstPoint, const Point2DDouble& secondPoint)
    : window(window),
      corners(VRectangle::Corners, int(firstPoint.x()), int(firstPoint.y()), int(secondPoint.x()),
              int(secondPoint.y())) {
  if (window) window->AddOverlay(this);
  RequestPaint();
}

BoxLasso::~BoxLasso() {
  if (!window) return;
  window->RemoveOverlay(this);
  RequestPaint();
}

void BoxLasso::RequestPaint() const {
  if (!window) return;
  VRectangle r = GetRect();
  // The extra pixel takes in the right and bottom sides, since the outline is drawn on those
  // coordinates themselves.
  window->update(QRect(r.left(), r.top(), r.width() + 1, r.height() + 1));
}

void BoxLasso::MoveCorner(const Point2DDouble& point) {
  // One request before the change covers the old box, whose dots must go, and one after it covers
  // the new box.
  RequestPaint();
  corners.set(VRectangle::Corners, corners.left(), corners.top(), int(point.x()), int(point.y()));
  RequestPaint();
}

void BoxLasso::Draw(QPainter& painter) const {
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::white, 1));
  std::vector<QPoint> points = OutlinePixels(corners);
  for (size_t i = 0; i < points.size(); i += 2) painter.drawPoint(points[i]);
  painter.restore();
}

VRectangle BoxLasso::GetRect() const { return corners.normalized(); }
