/*
 * Shows an image in a Qt widget, leaving zoom and coordinate arithmetic to imageGeometry and the
 * holding back of repaints to deferral. SetZoom, SetOrigin and CentreOn change only the geometry,
 * so the caller must ask for a repaint, while scrolling asks for one itself when the edge moved.
 * Requests that are not held back end in update(), after which Qt calls paintEvent and PaintView
 * draws the image and then the overlays. The image and the overlays are held as plain pointers and
 * are not deleted here.
 */
#include "Tarquil/views/ImageView.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/views/ImageRenderer.h"
#include "Tarquil/views/XorOverlay.h"

VCLASS_DEFINE(ImageView, VObject)

ImageView::ImageView() = default;

ImageView::ImageView(const QRect& frame, QWidget* parent, int /*style*/, Image* shown) : QWidget(parent) {
  setGeometry(frame);
  // The window never erases: every paint covers the whole client area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Mouse input goes to the parent, which converts it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Must come before CreateSourceRect, which takes its size from the client size.
  imageGeometry.SetClientSize(frame.width(), frame.height());
  if (!shown) return;
  int handle = -1;
  try {
    handle = shown->GetImageHandle();
  } catch (const FileException& e) {
    // The file's name and why it cannot be read.
    WarnUser(503, (shown->GetFileName().str() + " (" + ImageReadFailureText(e) + ")").c_str());
    // Leaving the constructor this way means the caller gets no view at all.
    throw;
  }
  if (handle >= 0) {
    SetImage(shown);
    imageGeometry.CreateSourceRect();
  } else {
    // The image is kept without a size or source rectangle, so DrawImage returns early and the
    // geometry ignores zoom and scrolling.
    image = shown;
  }
}

ImageView::~ImageView() = default;

void ImageView::TakeImageSize() {
  int width = 0, height = 0;
  image->GetSize(width, height);
  imageGeometry.SetImageSize(width, height);
  // The logical scale relates the logical size to the image size, so a new image size needs it
  // worked out again.
  imageGeometry.RecomputeTransform();
}

void ImageView::SetImage(Image* newImage) {
  image = newImage;
  if (image) TakeImageSize();
  else imageGeometry.ClearImage();
}

void ImageView::ReplaceImage(Image* newImage) {
  if (newImage == image) return;
  if (!image || !newImage) {
    // SetImage neither creates nor drops a source rectangle; a view that never had one still draws
    // nothing until it gets one.
    SetImage(newImage);
    return;
  }
  // The new image is drawn from its own pixels in the same source rectangle, kept
  // inside the new image; the old image keeps its pixels.
  SetImage(newImage);
  int num, den;
  imageGeometry.GetZoom(num, den);
  // Applying the same zoom again limits the rectangle to the new image: at 2/2 with a 300 x 200
  // client, origin (340, 280) becomes (20, 40) in a 320 x 240 image. A parent size of 0 is never
  // larger than the client, so it cannot force the whole width or height.
  imageGeometry.SetZoom(num, den, 0, 0);
}

void ImageView::SetZoom(int num, int den, int parentWidth, int parentHeight) {
  if (!image) return;
  imageGeometry.SetZoom(num, den, parentWidth, parentHeight);
}

void ImageView::SetSourceRect(int left, int top, int width, int height) {
  imageGeometry.SetSourceRect(left, top, width, height);
}

void ImageView::SetSourceSize(int width, int height) { imageGeometry.SetSourceSize(width, height); }

void ImageView::SetOrigin(int left, int top) { imageGeometry.SetOrigin(left, top); }

void ImageView::RecomputeTransform() { imageGeometry.RecomputeTransform(); }

void ImageView::CentreOn(int x, int y) { imageGeometry.CentreOn(x, y); }

void ImageView::ScrollVertical(int position, int range) {
  if (!image) return;
  if (imageGeometry.ScrollVertical(position, range)) Refresh();
}

void ImageView::ScrollHorizontal(int position, int range) {
  if (!image) return;
  if (imageGeometry.ScrollHorizontal(position, range)) Refresh();
}

void ImageView::FitWindowToImage(int maxWidth, int maxHeight) {
  imageGeometry.FitWindowToImage(maxWidth, maxHeight);
  if (maxWidth != imageGeometry.GetClientWidth() || maxHeight != imageGeometry.GetClientHeight()) {
    // The geometry is updated before the widget, so the resizeEvent that follows finds equal sizes
    // and does not repeat the work. The call is virtual, which lets ImageGraphicView move its
    // marks as well.
    ClientResized(maxWidth, maxHeight);
    resize(maxWidth, maxHeight);
  }
}

void ImageView::SetLogicalSize(int width, int height) { imageGeometry.SetLogicalSize(width, height); }

void ImageView::WindowToImage(const Point2DDouble& windowPoint, Point2DDouble& imagePoint) const {
  imageGeometry.ConvertPoint(windowPoint.x(), windowPoint.y(), imagePoint.x(), imagePoint.y(),
                        ImageGeometry::windowToImage);
}

void ImageView::WindowToLogical(const Point2DDouble& windowPoint, Point2DDouble& logicalPoint) const {
  imageGeometry.ConvertPoint(windowPoint.x(), windowPoint.y(), logicalPoint.x(), logicalPoint.y(),
                        ImageGeometry::windowToLogical);
}

void ImageView::LogicalToWindow(Point2DDouble& point) const {
  double x = point.x(), y = point.y();
  imageGeometry.ConvertPoint(x, y, point.x(), point.y(), ImageGeometry::logicalToWindow);
}

ImageView* ImageView::ViewAtScreenPoint(int screenX, int screenY) {
  // The point is tested in the widget's own coordinates, and one outside its area gives null.
  QPoint local = mapFromGlobal(QPoint(screenX, screenY));
  return rect().contains(local) ? this : nullptr;
}

void ImageView::SetDeferUpdates(int flag) {
  // The flag changes first, so that an area handed back when a deferral ends is not held back
  // again by Invalidate.
  std::optional<VRectangle> pending = deferral.SetDeferUpdates(flag);
  if (pending) Invalidate(*pending, true);
}

void ImageView::Refresh() {
  // False means the request is held back for now, so no paint is asked for.
  if (!deferral.Refresh(width(), height())) return;
  update();
}

void ImageView::Invalidate(const VRectangle& rect, bool updateNow) {
  if (!deferral.Invalidate(rect)) return;
  // Corners given in the wrong order would make a QRect of negative size, which covers nothing.
  VRectangle r = rect.normalized();
  QRect area(r.left(), r.top(), r.width(), r.height());
  // Drawing happens only in paint events: an update at once is a request too.
  (void)updateNow;
  update(area);
}

void ImageView::AddOverlay(XorOverlay* overlay) {
  // An overlay listed twice would be drawn twice, and exclusive-or drawing would then cancel
  // itself. The caller must remove an overlay before destroying it.
  if (std::find(overlays.begin(), overlays.end(), overlay) == overlays.end()) overlays.push_back(overlay);
}

void ImageView::RemoveOverlay(XorOverlay* overlay) {
  overlays.erase(std::remove(overlays.begin(), overlays.end(), overlay), overlays.end());
}

void ImageView::paintEvent(QPaintEvent*) {
  // Exceptions must not pass through Qt's event dispatch, so a failed paint ends here with
  // whatever was already drawn.
  try {
    QPainter painter(this);
    PaintView(painter);
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

void ImageView::PaintView(QPainter& painter) {
  DrawImage(painter);
  DrawOverlays(painter);
}

void ImageView::DrawImage(QPainter& painter) {
  if (!image || !imageGeometry.HasSourceRect()) return;
  // An image load started here steps the progress monitor, which must not dispatch
  // further paints from inside this one.
  ProgressMonitor* monitor = ProgressMonitor::Current();
  // There may be no current monitor, hence the null checks. Every way out below must turn
  // dispatching on again, including the one through an exception.
  if (monitor) monitor->SetPumpMessages(false);
  try {
    int handle = image->GetImageHandle();
    // A negative handle or a null picture draws nothing and is not treated as an error.
    if (handle >= 0) {
      QImage picture = ImageRenderer::RenderHandle(handle, imageGeometry.GetSourceRect(), width(), height());
      if (!picture.isNull()) painter.drawImage(0, 0, picture);
    }
  } catch (...) {
    if (monitor) monitor->SetPumpMessages(true);
    throw;
  }
  if (monitor) monitor->SetPumpMessages(true);
}

void ImageView::DrawOverlays(QPainter& painter) {
  // Drawn in the order they were added, over the finished image, since exclusive-or needs the
  // final pixels beneath.
  for (const XorOverlay* overlay : overlays) overlay->Draw(painter);
}

void ImageView::ClientResized(int width, int height) { imageGeometry.Resized(width, height); }

void ImageView::resizeEvent(QResizeEvent* event) {
  QSize size = event->size();
  // Sizes already equal mean that FitWindowToImage or the constructor has set the geometry.
  if (size.width() != imageGeometry.GetClientWidth() || size.height() != imageGeometry.GetClientHeight())
    ClientResized(size.width(), size.height());
}
