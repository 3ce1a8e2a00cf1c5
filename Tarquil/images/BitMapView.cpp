/*
 * Paints one bitmap scaled to the widget's current size: paintEvent opens a painter and hands it
 * to paint, which gives ScaleBlt the whole image and the view's whole area.
 */
#include "Tarquil/images/BitMapView.h"

#include <QPainter>

#include "Tarquil/images/ScaleBlt.h"

VCLASS_DEFINE(BitMapView, VObject)

BitMapView::BitMapView() = default;

BitMapView::BitMapView(const QRect& frame, QWidget* parent, QImage* bitmap, Palette* palette)
    : QWidget(parent), palette(palette), bitmap(bitmap) {
  setGeometry(frame);
}

BitMapView::BitMapView(const QRect& frame, QWidget* parent, Palette* palette)
    : BitMapView(frame, parent, nullptr, palette) {}

// Deletes whichever bitmap is held at this moment; after Clear that is null, and the image is left
// to the caller.
BitMapView::~BitMapView() { delete bitmap; }

void BitMapView::SetBitmap(QImage* image) {
  bitmap = image;
  update();
}

void BitMapView::Clear() {
  bitmap = nullptr;
  palette = nullptr;
}

int BitMapView::paint(QPainter& painter) {
  if (!bitmap) return 0;
  ScaleBlt blt(bitmap, &painter, palette);
  blt.stretch(0, 0, bitmap->width(), bitmap->height(), 0, 0, width(), height());
  return 1;
}

void BitMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter);
}
