#pragma once

// The renderer's drawing fallback on a painter, and its 16-colour palette. Every
// drawing operation does nothing while no painter is set; the x and y offsets are
// added to every point.
//
// The 16-bit renderer colour word of a polygon:
//   bit 15      the colour index or grey level is 15 instead of the colour byte, and a
//               filled polygon also gets an outline in the outline colour
//   bits 12-13  2: grey shade of the colour byte's level; 3: cross-hatched in the
//               palette colour; 0 and 1: solid palette colour
//   bits 0-7    the colour byte (its low four bits select the palette entry)
//
//   QImage image(200, 200, QImage::Format_RGB32);
//   QPainter painter(&image);
//   RenderSetTarget(0, 0, &painter, 0, 0);
//   RenderPrepareContext();
//   RenderDrawPolygon(3, points, 0x2400 | 185);
//   RenderSetTarget(0, 0, nullptr, 0, 0);

#include <QColor>
#include <QPoint>

class QPainter;

constexpr int kRenderPaletteSize = 16;

// Sets the palette (at program start, and again by any caller).
void InitRenderPalette();
QColor RenderPaletteColour(int index);

// a and b are the renderer's view arguments (no role here).
void RenderSetTarget(int a, int b, QPainter* painter, int xOffset, int yOffset);
// The module's drawing flags and the outline colour byte.
void RenderSetDrawingFlags(bool squareMarkers, bool outlineOnly, bool xorDrawing, int outlineColour);
// No pen, opaque background, exclusive-or or copy drawing.
void RenderPrepareContext();

void RenderDrawLine(int x1, int y1, int x2, int y2, int colour);
void RenderLineTo(int x, int y, int colour);
void RenderDrawMarker(int x, int y, int colour);
void RenderFillPolygon(int count, const QPoint* points, int colour);
void RenderFillQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int colour);
// In extents mode only widens the extents box; one point: a marker; two: a line.
void RenderDrawPolygon(int count, const QPoint* points, int colour);
void RenderAccumulateExtents(int count, const QPoint* points);
// The extents of what the renderer draws for the view a, b; returns centreY.
int RenderComputeExtents(int a, int b, int* width, int* height, int* centreX, int* centreY);
// The owner of the polygon at a point and its index; null when none (the shape
// library here picks nothing).
void* RenderPick(int* index, int* second, int a, int b, int c, int d);
// The first palette entry of the colour becomes the remembered index; unchanged when
// none matches.
void RenderFindPaletteIndex(const QColor& colour);
int RenderGetPaletteIndex();
