/*
 * Draws lines, markers and polygons on a borrowed QPainter and keeps the 16-colour palette they
 * use. The functions share one process-wide DrawingState, so target, flags, pen point and extents
 * last from call to call. A drawing session sets flags and target, calls RenderPrepareContext to
 * pass them on to the painter, draws, and sets a null target again. RenderDrawPolygon hands its
 * points to the marker, line, outline or fill functions, or in extents mode to the bounding box.
 */
#include "Tarquil/exchange/RenderInterface.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <algorithm>

namespace {

struct DrawingState {
  QPainter* painter = nullptr;
  int xOffset = 0;
  int yOffset = 0;
  bool squareMarkers = false;
  bool outlineOnly = false;
  bool xorDrawing = false;
  bool extentsMode = false;
  int outlineColour = 0;
  QPoint penPoint;
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool firstPoint = true;
  int paletteIndex = 0;
  QColor palette[kRenderPaletteSize];
};

// The local static is built at first use, so the initialiser of paletteReady can fill the palette
// during static initialisation.
DrawingState& State() {
  static DrawingState state;
  return state;
}

const bool paletteReady = (InitRenderPalette(), true);

int ColourValue(int colour) { return (colour & 0x8000) ? 15 : (colour & 0xFF); }

// For example 0x24B9 has 2 in bits 12-13 and gives grey 185 (0xB9), while 0xA4B9 also has bit 15
// and gives grey 15.
QBrush BrushFor(int colour) {
  const int value = ColourValue(colour);
  switch ((colour >> 12) & 3) {
    case 2:
      return QBrush(QColor(value, value, value));
    case 3:
      return QBrush(RenderPaletteColour(value), Qt::DiagCrossPattern);
    default:
      return QBrush(RenderPaletteColour(value));
  }
}

// Applied just before painting, so the pen point and the extents stay in the caller's coordinates.
QPoint Offset(const QPoint& p) { return p + QPoint(State().xOffset, State().yOffset); }

// Width 0 makes a cosmetic pen, one pixel wide whatever the painter's transform. The pen is
// removed afterwards, as RenderPrepareContext left it.
void Line(const QPoint& from, const QPoint& to, int colour) {
  QPainter* painter = State().painter;
  painter->setPen(QPen(RenderPaletteColour(colour & 0xF), 0, Qt::SolidLine));
  painter->drawLine(Offset(from), Offset(to));
  painter->setPen(Qt::NoPen);
}

// The remainder closes the figure: three points are joined to 1, 2 and back to 0. count must be
// above 0, since it divides and points[0] is read.
void Outline(int count, const QPoint* points, int colour) {
  State().penPoint = points[0];
  for (int i = 1; i <= count; ++i) RenderLineTo(points[i % count].x(), points[i % count].y(), colour);
}

}  // namespace

void InitRenderPalette() {
  // Entry 3 repeats entry 2, and entries 9 to 14 repeat lower ones, so a search by colour ends at
  // the lower index.
  const QColor darkGrey(110, 110, 110);
  const QColor colours[kRenderPaletteSize] = {Qt::black, Qt::yellow, darkGrey, darkGrey, Qt::blue,   Qt::green,
                                              Qt::cyan,  Qt::red,    Qt::magenta, Qt::yellow, Qt::blue, Qt::green,
                                              Qt::cyan,  Qt::red,    Qt::magenta, Qt::white};
  std::copy(std::begin(colours), std::end(colours), State().palette);
}

// The mask keeps every index inside the table: 16 gives entry 0.
QColor RenderPaletteColour(int index) { return State().palette[index & 0xF]; }

// The painter is borrowed. Set a null target before it is destroyed, or the next drawing call uses
// a dead pointer.
void RenderSetTarget(int, int, QPainter* painter, int xOffset, int yOffset) {
  DrawingState& s = State();
  s.xOffset = xOffset;
  s.yOffset = yOffset;
  s.painter = painter;
}

// The exclusive-or flag reaches the painter at the next RenderPrepareContext; the other flags are
// read at each drawing call.
void RenderSetDrawingFlags(bool squareMarkers, bool outlineOnly, bool xorDrawing, int outlineColour) {
  DrawingState& s = State();
  s.squareMarkers = squareMarkers;
  s.outlineOnly = outlineOnly;
  s.xorDrawing = xorDrawing;
  s.outlineColour = outlineColour & 0xFF;
}

void RenderPrepareContext() {
  QPainter* painter = State().painter;
  if (!painter) return;
  painter->setPen(Qt::NoPen);
  painter->setBackgroundMode(Qt::OpaqueMode);
  painter->setCompositionMode(State().xorDrawing ? QPainter::RasterOp_SourceXorDestination
                                                 : QPainter::CompositionMode_SourceOver);
}

void RenderDrawLine(int x1, int y1, int x2, int y2, int colour) {
  if (!State().painter) return;
  Line(QPoint(x1, y1), QPoint(x2, y2), colour);
  State().penPoint = QPoint(x2, y2);
}

void RenderLineTo(int x, int y, int colour) {
  if (!State().painter) return;
  Line(State().penPoint, QPoint(x, y), colour);
  State().penPoint = QPoint(x, y);
}

void RenderDrawMarker(int x, int y, int colour) {
  if (!State().painter) return;
  // The square reads the whole colour word, the cross its low four bits: 0x8007 gives palette
  // entry 15 for the square and 7 for the cross.
  if (State().squareMarkers) {
    RenderFillQuad(x - 4, y - 4, x + 3, y - 4, x + 3, y + 3, x - 4, y + 3, colour);
  } else {
    RenderDrawLine(x + 3, y, x - 4, y, colour);
    RenderDrawLine(x, y + 3, x, y - 4, colour);
  }
}

void RenderFillPolygon(int count, const QPoint* points, int colour) {
  QPainter* painter = State().painter;
  if (!painter || count <= 0) return;
  QPolygon polygon(count);
  for (int i = 0; i < count; ++i) polygon[i] = Offset(points[i]);
  // The caller's brush is put back after the fill; the pen stays off.
  const QBrush saved = painter->brush();
  painter->setPen(Qt::NoPen);
  painter->setBrush(BrushFor(colour));
  painter->drawPolygon(polygon);
  painter->setBrush(saved);
}

void RenderFillQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int colour) {
  const QPoint points[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  RenderFillPolygon(4, points, colour);
}

void RenderDrawPolygon(int count, const QPoint* points, int colour) {
  DrawingState& s = State();
  // Tested before the painter, because extents are gathered while the target is null.
  if (s.extentsMode) {
    RenderAccumulateExtents(count, points);
    return;
  }
  if (!s.painter || count <= 0) return;
  if (count == 1) {
    RenderDrawMarker(points[0].x(), points[0].y(), colour);
  } else if (count == 2) {
    RenderDrawLine(points[0].x(), points[0].y(), points[1].x(), points[1].y(), colour);
  } else if (s.outlineOnly) {
    Outline(count, points, colour);
  } else {
    RenderFillPolygon(count, points, colour);
    if (colour & 0x8000) Outline(count, points, s.outlineColour);
  }
}

void RenderAccumulateExtents(int count, const QPoint* points) {
  DrawingState& s = State();
  for (int i = 0; i < count; ++i) {
    const QPoint& p = points[i];
    // The first point sets all four limits. Otherwise the zeros from the reset would pull the
    // origin into a box such as 5 to 9.
    if (s.firstPoint) {
      s.minX = s.maxX = p.x();
      s.minY = s.maxY = p.y();
      s.firstPoint = false;
    }
    s.minX = std::min(s.minX, p.x());
    s.maxX = std::max(s.maxX, p.x());
    s.minY = std::min(s.minY, p.y());
    s.maxY = std::max(s.maxY, p.y());
  }
}

// Without any point the box stays at zero, and so do all results. The call clears painter and
// offsets, so a caller that goes on drawing must set its target again. The four output pointers
// must not be null.
int RenderComputeExtents(int a, int b, int* width, int* height, int* centreX, int* centreY) {
  DrawingState& s = State();
  s.firstPoint = true;
  s.minX = s.minY = s.maxX = s.maxY = 0;
  s.extentsMode = true;
  RenderSetTarget(a, b, nullptr, 0, 0);
  *width = s.maxX - s.minX;
  *height = s.maxY - s.minY;
  *centreX = (s.maxX + s.minX) / 2;
  *centreY = (s.maxY + s.minY) / 2;
  s.extentsMode = false;
  return *centreY;
}

void* RenderPick(int* index, int* second, int, int, int c, int d) {
  // As with the extents, the previous target is gone after this call.
  RenderSetTarget(c, d, nullptr, 0, 0);
  if (index) *index = -1;
  if (second) *second = -1;
  return nullptr;
}

void RenderFindPaletteIndex(const QColor& colour) {
  DrawingState& s = State();
  for (int i = 0; i < kRenderPaletteSize; ++i) {
    // rgb() compares red, green and blue in 8 bits each and leaves alpha out.
    if (s.palette[i].rgb() == colour.rgb()) {
      s.paletteIndex = i;
      return;
    }
  }
}

int RenderGetPaletteIndex() { return State().paletteIndex; }
