#pragma once

// The renderer's shape library, as the PLG reader drives it: objects loaded from the
// object data of a PLG file, with integer vertices and polygons of a colour word and
// vertex indices. Our own small stand-in of the outside library.
//
// The object data is the usual PLG text layout, blank lines and lines starting with
// '#' skipped:
//
//   name vertexCount polygonCount
//   x y z                                  (vertexCount lines, numbers rounded)
//   colour n i1 i2 ... in                  (polygonCount lines; colour decimal or 0x hex)
//
//   RenderInit(40, 800);
//   RenderObject* o = RenderLoadPlg(file);   // null: not a valid object
//   int vertices = 0, polygons = 0;
//   RenderGetObjectInfo(o, &vertices, &polygons);
//   RenderFreeObject(o);
//   RenderShutdown();

#include <cstdio>

struct RenderObject;

// maxObjects: objects loaded at once; maxPolygonVertices: vertices of one polygon.
void RenderInit(int maxObjects, int maxPolygonVertices);
void RenderShutdown();
bool RenderIsInitialised();

// Reads one object from the stream and leaves the stream just after the object's data
// (the line of its last polygon). Null when the library is not initialised, the data
// is not a valid object (a count, number or vertex index wrong or missing, a colour
// outside 0..0xFFFF) or too many objects are loaded.
RenderObject* RenderLoadPlg(std::FILE* stream);
void RenderGetObjectInfo(const RenderObject* object, int* vertexCount, int* polygonCount);
// An index outside the object gives zeros (get) or changes nothing (set).
void RenderGetVertex(const RenderObject* object, int index, long* x, long* y, long* z);
void RenderSetVertex(RenderObject* object, int index, long x, long y, long z);
// The colour word, the vertex count and at most maxIndices vertex indices.
void RenderGetPolygon(const RenderObject* object, int index, int* colour, int* vertexCount, int vertexIndices[],
                      int maxIndices);
void RenderFreeObject(RenderObject* object);
