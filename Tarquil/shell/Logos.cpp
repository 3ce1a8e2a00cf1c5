/*
 * Paints the two logos with QPainter and puts them into dialogs. A static registration makes
 * DrawLogo known as a maker of bitmap resources, and DrawLogo picks the painting function by name.
 * PlaceLogo asks LoadBitmapResource for a bitmap by name and wraps it in a BitMapView where the
 * dialog's placeholder was, so it does not depend on how the bitmap was made.
 */
#include "Tarquil/shell/Logos.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>

#include <cstring>

#include "Tarquil/framework/KarvinDialog.h"
#include "Tarquil/images/BitMapView.h"
#include "Tarquil/shell/BitmapResource.h"

namespace {

// A calibration target: rings around a cross, centred at (cx, cy).
void DrawTarget(QPainter& painter, double cx, double cy, double radius, const QColor& colour) {
  painter.setPen(QPen(colour, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(cx, cy), radius, radius);
  painter.drawEllipse(QPointF(cx, cy), radius * 0.55, radius * 0.55);
  painter.setBrush(colour);
  painter.drawEllipse(QPointF(cx, cy), radius * 0.18, radius * 0.18);
  painter.setPen(QPen(colour, 1));
  painter.drawLine(QPointF(cx - radius * 1.3, cy), QPointF(cx + radius * 1.3, cy));
  painter.drawLine(QPointF(cx, cy - radius * 1.3), QPointF(cx, cy + radius * 1.3));
}

QImage ProductLogo() {
  QImage image(310, 50, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 50);
  sky.setColorAt(0, QColor(24, 48, 96));
  sky.setColorAt(1, QColor(8, 20, 48));
  // A new QImage has undefined pixels, so the background must cover the whole image before
  // anything else is drawn.
  painter.fillRect(image.rect(), sky);
  DrawTarget(painter, 25, 25, 14, QColor(250, 200, 60));

  QFont name(QStringLiteral("Sans Serif"));
  name.setPixelSize(28);
  name.setBold(true);
  painter.setFont(name);
  painter.setPen(Qt::white);
  painter.drawText(QRect(52, 2, 130, 46), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("calib3"));

  QFont line(QStringLiteral("Sans Serif"));
  line.setPixelSize(13);
  painter.setFont(line);
  painter.setPen(QColor(200, 215, 240));
  // The box ends at 160 + 146 = 306, which leaves 4 pixels to the right edge.
  painter.drawText(QRect(160, 4, 146, 42), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Camera Calibrator"));
  return image;
}

QImage CompanyLogo() {
  QImage image(250, 42, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(image.rect(), QColor(236, 236, 232));
  // A corner of the printed calibration grid.
  painter.setPen(Qt::NoPen);
  // Dot centres lie at 10, 21 and 32 in both directions; with radius 3 the grid ends at 35, clear
  // of the text that starts at 46.
  painter.setBrush(QColor(40, 40, 40));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) painter.drawEllipse(QPointF(10 + col * 11, 10 + row * 11), 3, 3);

  QFont font(QStringLiteral("Sans Serif"));
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(24, 48, 96));
  painter.drawText(QRect(46, 2, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("calib3"));
  font.setBold(false);
  font.setPixelSize(11);
  // The painter keeps its own copy of the font, so the changes take effect only when it is set
  // again.
  painter.setFont(font);
  painter.setPen(QColor(70, 70, 70));
  painter.drawText(QRect(46, 21, 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("close-range photogrammetry"));
  return image;
}

// The comparison is exact, including case; other names give a null image.
QImage DrawLogo(const char* name) {
  if (std::strcmp(name, "UB_VELMARO") == 0) return ProductLogo();
  if (std::strcmp(name, "UB_Company") == 0) return CompanyLogo();
  return QImage();
}

const BitmapMakerRegistration logoMaker(&DrawLogo);

}  // namespace

BitMapView* PlaceLogo(KarvinDialog& dialog, int id, const char* bitmapName) {
  int x, y, width, height;
  dialog.MeasurePlaceholder(id, x, y, width, height);
  QImage bitmap = LoadBitmapResource(bitmapName);
  // The view takes a heap copy that it owns, or null for a missing bitmap, whose width and height
  // of 0 then make the view empty. The placeholder's own width and height are measured but not
  // used.
  QImage* shown = bitmap.isNull() ? nullptr : new QImage(bitmap);
  auto* view = new BitMapView(QRect(x, y, bitmap.width(), bitmap.height()), &dialog, shown, nullptr);
  view->show();
  return view;
}
