#pragma once

// A child view that shows one bitmap stretched to fill it (aspect not kept), drawn
// through the application's palette. The splash window and the About box use it.

#include <memory>

#include <QImage>
#include <QWidget>

#include "platform/classlib/VObject.h"

class Palette;

class BitMapView : public QWidget, public VObject {
  VCLASS_DECLARE(BitMapView);

 public:
  // The view on frame inside parent, showing bitmap (owned) with palette (not owned;
  // may be null).
  BitMapView(const QRect& frame, QWidget* parent, QImage* bitmap, Palette* palette);
  BitMapView(const QRect& frame, QWidget* parent, Palette* palette);
  BitMapView();
  ~BitMapView() override;

  // Replaces the bitmap pointer; the previous bitmap is not deleted.
  void SetBitmap(QImage* bitmap);
  // Bitmap and palette to null.
  void Clear();
  QImage* GetBitmap() const { return bitmap; }
  // Stretches the whole bitmap onto the whole view; 0 without a bitmap, else 1.
  int paint(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Palette* palette = nullptr;
  QImage* bitmap = nullptr;
};

VCLASS_EXTERN(BitMapView);
