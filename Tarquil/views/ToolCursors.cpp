/*
 * Supplies the tools' mouse cursors from one table that gives each name its shape, label and hot
 * spot. Find walks the table, prefers a picture from the resources and otherwise has Make draw the
 * entry on a transparent pixmap, with Stroke outlining the figure. Both ways use the table's hot
 * spot, so a replacement picture must be made to match it.
 */
#include "Tarquil/views/ToolCursors.h"

#include <map>
#include <strings.h>

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

enum class Shape { cross, arrow, hand };

struct CursorEntry {
  const char* name;
  Shape shape;
  const char* label;  // drawn beside the hot spot; may be empty
  int hotX, hotY;
};

// Width and height of a drawn cursor; hot spot 15, 15 lies next to its centre, and the figures
// reach at most 11 pixels from there.
constexpr int kSize = 32;

const CursorEntry kCursors[] = {
    {"UC_Plus", Shape::cross, "+", 15, 15},       {"UC_Minus", Shape::cross, "-", 15, 15},
    {"UC_Point", Shape::cross, "P", 15, 15},      {"UC_Line", Shape::cross, "L", 15, 15},
    {"UC_PointRef", Shape::cross, "R", 15, 15},   {"UC_CylRef", Shape::cross, "CR", 15, 15},
    {"UC_Pan", Shape::hand, "", 15, 15},          {"UC_None", Shape::cross, "", 15, 15},
    {"UC_Measure", Shape::cross, "M", 15, 15},    {"UC_Sel", Shape::arrow, "", 1, 1},
    {"UC_Fiducial", Shape::cross, "F", 15, 15},   {"UC_ZoomArea", Shape::cross, "[]", 15, 15},
    {"UC_Control", Shape::cross, "C", 15, 15},    {"UC_SURFDRAW", Shape::cross, "S", 15, 15},
    {"UC_Cyl1", Shape::cross, "C1", 15, 15},      {"UC_MarkOne", Shape::cross, "1", 15, 15},
    {"UC_MarkTwo", Shape::cross, "2", 15, 15},    {"UC_MarkThree", Shape::cross, "3", 15, 15},
    {"UC_MarkFour", Shape::cross, "4", 15, 15},   {"UC_Move", Shape::hand, "M", 15, 15},
    {"UC_CurveHelper", Shape::cross, "~", 15, 15},
};

// Strokes a path twice: a wide black outline, then the white figure.
void Stroke(QPainter& p, const QPainterPath& path) {
  // The black pen is 3 wide and the white one 1, so a pixel of black remains on each side; the
  // black pass must come first.
  p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap));
  p.drawPath(path);
  p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap));
  p.drawPath(path);
}

QCursor Make(const CursorEntry& e) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  QPainterPath path;
  switch (e.shape) {
    case Shape::cross:
      // An open cross: the hot spot itself stays visible.
      path.moveTo(e.hotX - 10, e.hotY + 0.5);
      // The half pixel puts the line on the middle of the hot spot's pixel. For hot spot 15 the
      // arms run from 5 to 12 and from 19 to 26, leaving the gap between.
      path.lineTo(e.hotX - 3, e.hotY + 0.5);
      path.moveTo(e.hotX + 4, e.hotY + 0.5);
      path.lineTo(e.hotX + 11, e.hotY + 0.5);
      path.moveTo(e.hotX + 0.5, e.hotY - 10);
      path.lineTo(e.hotX + 0.5, e.hotY - 3);
      path.moveTo(e.hotX + 0.5, e.hotY + 4);
      path.lineTo(e.hotX + 0.5, e.hotY + 11);
      break;
    case Shape::arrow:
      path.moveTo(e.hotX + 0.5, e.hotY + 0.5);
      path.lineTo(e.hotX + 0.5, e.hotY + 16.5);
      path.lineTo(e.hotX + 4.5, e.hotY + 12.5);
      path.lineTo(e.hotX + 10.5, e.hotY + 12.5);
      path.closeSubpath();
      break;
    case Shape::hand:
      // Four arrows out of the hot spot.
      for (int d = 0; d < 4; ++d) {
        // The directions are right, left, down and up for d = 0 to 3.
        int dx = d == 0 ? 1 : d == 1 ? -1 : 0;
        int dy = d == 2 ? 1 : d == 3 ? -1 : 0;
        QPointF tip(e.hotX + 0.5 + 11 * dx, e.hotY + 0.5 + 11 * dy);
        path.moveTo(e.hotX + 0.5 + 3 * dx, e.hotY + 0.5 + 3 * dy);
        path.lineTo(tip);
        // The two barbs start 3 back from the tip and 3 to either side: the right arrow's tip at
        // 26.5, 15.5 gets barbs from 23.5, 12.5 and 23.5, 18.5.
        path.moveTo(tip.x() - 3 * dx - 3 * dy, tip.y() - 3 * dy - 3 * dx);
        path.lineTo(tip);
        path.lineTo(tip.x() - 3 * dx + 3 * dy, tip.y() - 3 * dy + 3 * dx);
      }
      break;
  }
  Stroke(p, path);
  if (*e.label) {
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    // The label gets what is left below and to the right of the hot spot, 14 x 14 pixels for hot
    // spot 15, 15.
    QRect box(e.hotX + 3, e.hotY + 3, kSize - e.hotX - 3, kSize - e.hotY - 3);
    // Black copies shifted by a pixel all round form the outline; the white text must follow them.
    for (int ox = -1; ox <= 1; ++ox)
      for (int oy = -1; oy <= 1; ++oy) {
        p.setPen(Qt::black);
        p.drawText(box.translated(ox, oy), Qt::AlignLeft | Qt::AlignTop, e.label);
      }
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, e.label);
  }
  // The painter has to let go of the pixmap before the cursor is made from it.
  p.end();
  return QCursor(pixmap, e.hotX, e.hotY);
}

}  // namespace

std::optional<QCursor> ToolCursors::Find(const std::string& name) {
  for (const CursorEntry& e : kCursors) {
    if (strcasecmp(e.name, name.c_str()) != 0) continue;
    // A picture among the program's resources takes the place of the drawn one.
    QString path = QStringLiteral(":/cursors/%1.png").arg(QString::fromUtf8(e.name));
    if (QFile::exists(path)) {
      QPixmap picture(path);
      // A picture that exists but can't be loaded falls through to the drawn cursor.
      if (!picture.isNull()) return QCursor(picture, e.hotX, e.hotY);
    }
    return Make(e);
  }
  return std::nullopt;
}

std::vector<std::string> ToolCursors::Names() {
  std::vector<std::string> names;
  for (const CursorEntry& e : kCursors) names.emplace_back(e.name);
  return names;
}
