/*
 * Adds marks and an epipolar line to the image view's painting and keeps the marks' window
 * positions in step with its geometry. Each change goes to ImageView first, so that the display
 * list then converts its marks with the new source rectangle. The display list and the line are
 * optional, and each is tested for null before use.
 */
#include "Tarquil/views/ImageGraphicView.h"

#include <QApplication>
#include <QPainter>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/views/DisplayList.h"
#include "Tarquil/views/EpipolarLine.h"

VCLASS_DEFINE(ImageGraphicView, ImageView)

ImageGraphicView::ImageGraphicView() = default;

ImageGraphicView::ImageGraphicView(const QRect& frame, QWidget* parent, int style, Image* image)
    : ImageView(frame, parent, style, image) {}

ImageGraphicView::~ImageGraphicView() = default;

void ImageGraphicView::DrawMarks(QPainter& painter) {
  if (displayList) displayList->DrawDisplayList(painter);
}

void ImageGraphicView::PaintView(QPainter& painter) {
  if (IsDeferring()) return;
  // Caught here although paintEvent also catches it, because paintEvent would leave the wait
  // cursor and the mouse grab in place.
  try {
    DrawImage(painter);
    if (displayList) displayList->EraseDragLines(painter);
    if (showEpipolar && epipolarLine) epipolarLine->Draw(painter);
    DrawMarks(painter);
    DrawOverlays(painter);
  } catch (const Exception&) {
    // End any wait state: the wait cursor and a mouse grab.
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  }
}

void ImageGraphicView::RefreshPositions() {
  if (displayList) displayList->RefreshPositions();
}

void ImageGraphicView::ScrollHorizontal(int position, int range) {
  // Deferring holds back the repaint requested by the base class until the marks have their new
  // positions, so image and marks move together.
  SetDeferUpdates(1);
  ImageView::ScrollHorizontal(position, range);
  RefreshPositions();
  SetDeferUpdates(0);
}

void ImageGraphicView::ScrollVertical(int position, int range) {
  SetDeferUpdates(1);
  ImageView::ScrollVertical(position, range);
  RefreshPositions();
  SetDeferUpdates(0);
}

void ImageGraphicView::SetZoom(int num, int den, int parentWidth, int parentHeight) {
  ImageView::SetZoom(num, den, parentWidth, parentHeight);
  // Ending a deferral does not re-read the marks. After a zoom made while deferring they keep
  // their old window positions until RefreshPositions runs.
  if (!IsDeferring()) RefreshPositions();
}

void ImageGraphicView::SetOrigin(int left, int top) {
  ImageView::SetOrigin(left, top);
  if (!IsDeferring()) RefreshPositions();
}

void ImageGraphicView::CentreOn(int x, int y) {
  ImageView::CentreOn(x, y);
  if (!IsDeferring()) RefreshPositions();
}

void ImageGraphicView::ClientResized(int width, int height) {
  ImageView::ClientResized(width, height);
  RefreshPositions();
}
