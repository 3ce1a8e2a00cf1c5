// The calibrator's tool-bar bitmaps ("UB_NewOut", "UB_NewIn", "UB_NewDis", ...), drawn in
// code: a light grey button with a bevel, raised when released, sunk when pressed, its
// picture grey when disabled. (The application icon "UI_CC" is a PNG of the resources.)

#include <QPainter>
#include <QPainterPath>

#include <cstring>
#include <string>

#include "Tarquil/shell/BitmapResource.h"

namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 22;

// The three states of a button, matching the name endings Out, In and Dis.
enum class Look { out, in, dis };

// Draws the picture in one ink colour over whatever is there; a base it does not know draws
// nothing and leaves a blank button.
void DrawPicture(QPainter& p, const std::string& base, const QColor& ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  QFont font = p.font();
  // A size in pixels keeps the digits fitting the 16 by 16 box whatever the screen's resolution.
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  const QRect box(4, 3, 16, 16);
  auto text = [&](const char* t) { p.drawText(box, Qt::AlignCenter, t); };
  if (base == "New") {
    p.drawPolygon(QPolygon({QPoint(7, 4), QPoint(14, 4), QPoint(17, 7), QPoint(17, 18), QPoint(7, 18)}));
    p.drawLine(14, 4, 14, 7);
    p.drawLine(14, 7, 17, 7);
  } else if (base == "Open") {
    p.drawRect(5, 8, 12, 9);
    p.drawLine(5, 8, 8, 5);
    p.drawLine(8, 5, 12, 5);
    p.drawLine(12, 5, 13, 8);
  } else if (base == "Save") {
    p.drawRect(5, 4, 13, 14);
    p.drawRect(8, 4, 7, 5);
    // fillRect covers exactly 7 by 5 pixels, rows 13 to 17, and so ends right above the frame's
    // bottom line: drawRect with a 1-pixel pen reaches one further, to row 18.
    p.fillRect(8, 13, 7, 5, ink);
  } else if (base == "OpenPhoto") {
    p.drawRect(4, 5, 15, 12);
    p.drawEllipse(QPoint(11, 11), 3, 3);
    p.fillRect(15, 6, 3, 2, ink);
  } else if (base == "Select") {
    QPainterPath arrow;
    arrow.moveTo(8, 4);
    arrow.lineTo(8, 16);
    arrow.lineTo(11, 13);
    arrow.lineTo(14, 18);
    arrow.lineTo(15, 17);
    arrow.lineTo(13, 12);
    arrow.lineTo(16, 12);
    arrow.closeSubpath();
    p.fillPath(arrow, ink);
  } else if (base == "One") {
    text("1");
  } else if (base == "Two") {
    text("2");
  } else if (base == "Three") {
    text("3");
  } else if (base == "Four") {
    text("4");
  } else if (base == "Fiducal") {
    p.drawLine(11, 4, 11, 18);
    p.drawLine(4, 11, 18, 11);
    p.drawEllipse(QPoint(11, 11), 4, 4);
  } else if (base == "Fit") {
    p.drawRect(5, 5, 12, 12);
    p.drawLine(5, 5, 9, 9);
    p.drawLine(17, 17, 13, 13);
  } else if (base == "MagPlus" || base == "MagMinus") {
    // Both magnifiers share the lens, handle and horizontal stroke; the plus adds the vertical
    // one.
    p.drawEllipse(QPoint(10, 10), 5, 5);
    p.drawLine(14, 14, 18, 18);
    // A second line beside the first thickens the handle.
    p.drawLine(15, 14, 18, 17);
    p.drawLine(8, 10, 12, 10);
    if (base == "MagPlus") p.drawLine(10, 8, 10, 12);
  } else if (base == "FitArea") {
    // Dots are for the outer frame alone, so the solid pen is set again before the inner one.
    p.setPen(QPen(ink, 1, Qt::DotLine));
    p.drawRect(4, 5, 15, 12);
    p.setPen(QPen(ink, 1));
    p.drawRect(8, 8, 7, 6);
  } else if (base == "Pan") {
    p.drawLine(11, 4, 11, 18);
    p.drawLine(4, 11, 18, 11);
    p.drawLine(11, 4, 9, 6);
    p.drawLine(11, 4, 13, 6);
    p.drawLine(11, 18, 9, 16);
    p.drawLine(11, 18, 13, 16);
    p.drawLine(4, 11, 6, 9);
    p.drawLine(4, 11, 6, 13);
    p.drawLine(18, 11, 16, 9);
    p.drawLine(18, 11, 16, 13);
  }
}

QImage DrawButton(const std::string& base, Look look) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(192, 192, 192));
  QPainter p(&image);
  // Pressing swaps the two edge colours, which makes the same bevel look sunk.
  const QColor light = look == Look::in ? QColor(128, 128, 128) : Qt::white;
  const QColor dark = look == Look::in ? Qt::white : QColor(128, 128, 128);
  p.setPen(light);
  // The light edges stop one pixel short, leaving the top right and bottom left corners to the
  // dark edges.
  p.drawLine(0, 0, kWidth - 2, 0);
  p.drawLine(0, 0, 0, kHeight - 2);
  p.setPen(dark);
  p.drawLine(kWidth - 1, 0, kWidth - 1, kHeight - 1);
  p.drawLine(0, kHeight - 1, kWidth - 1, kHeight - 1);
  // Moves the picture one pixel down and right when pressed. It comes after the bevel, which must
  // stay at the border.
  if (look == Look::in) p.translate(1, 1);
  DrawPicture(p, base, look == Look::dis ? QColor(128, 128, 128) : Qt::black);
  return image;
}

// Returns a null image for a name it does not draw, including a null name or an unknown ending.
QImage Draw(const char* name) {
  if (!name || std::strncmp(name, "U", 1) != 0) return QImage();
  const std::string text(name);
  if (text.rfind("UB_", 0) != 0) return QImage();
  static const char* const kBases[] = {"New",  "Open", "Save",    "OpenPhoto", "Select",  "One",     "Two", "Three",
                                       "Four", "Fiducal", "Fit", "MagPlus",   "MagMinus", "FitArea", "Pan"};
  for (const char* base : kBases) {
    const std::string prefix = std::string("UB_") + base;
    // Whole names are compared, so "UB_OpenPhotoOut" is not mistaken for "Open", whatever the
    // order of the list.
    if (text == prefix + "Out") return DrawButton(base, Look::out);
    if (text == prefix + "In") return DrawButton(base, Look::in);
    if (text == prefix + "Dis") return DrawButton(base, Look::dis);
  }
  return QImage();
}

// Its construction during static initialization registers Draw, so no other code has to call into
// here by name.
const BitmapMakerRegistration registration(&Draw);

}  // namespace
