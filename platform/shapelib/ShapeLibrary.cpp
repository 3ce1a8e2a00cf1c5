/*
 * Loads polygon objects from text, hands them out by pointer and answers queries on them by index.
 * RenderLoadPlg passes the stream to Parse, which takes data lines from ReadDataLine and splits
 * each with Words; a failed load deletes the partial object. The limits and the count of live
 * objects are process-wide, and RenderInit must come before a load because it sets those limits.
 * An object belongs to the caller until RenderFreeObject, which also gives back its place under
 * the object limit.
 */
#include "platform/shapelib/ShapeLibrary.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct RenderObject {
  struct Vertex {
    long x, y, z;
  };
  struct Polygon {
    int colour;
    std::vector<int> vertices;
  };
  std::vector<Vertex> vertices;
  std::vector<Polygon> polygons;
};

namespace {

constexpr size_t kMaxLine = 65536;  // longer lines are not object data

int initCount = 0;  // RenderInit calls not yet shut down
int maxObjects = 0;
int maxPolygonVertices = 0;
int liveObjects = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// One whole line without its end; false at the end of the stream or for an overlong line.
bool ReadLine(std::FILE* stream, std::string& line) {
  line.clear();
  char piece[512];
  while (std::fgets(piece, sizeof piece, stream)) {
    line += piece;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
    // Reached only when no line end has come yet; false here ends the whole load, not just this
    // line.
    if (line.size() > kMaxLine) return false;
  }
  // A last line without a line end still counts.
  return !line.empty();
}

// The next line that holds data (not blank, not a comment).
bool ReadDataLine(std::FILE* stream, std::string& line) {
  while (ReadLine(stream, line)) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && line[i] != '#') return true;
  }
  return false;
}

// Cuts words off the front of a view into the line, so it must not be used after that string is
// refilled; Parse makes a new one per line.
class Words {
 public:
  explicit Words(std::string_view text) : rest(text) {}
  bool Next(std::string_view& word) {
    size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    rest.remove_prefix(i);
    if (rest.empty()) return false;
    i = 0;
    while (i < rest.size() && !IsBlank(rest[i])) ++i;
    word = rest.substr(0, i);
    rest.remove_prefix(i);
    return true;
  }
  bool Int(long& value, int base = 10) {
    std::string_view w;
    if (!Next(w)) return false;
    // Base 0 takes "0x1F" as 31 and reads anything else as decimal, so "010" is 10, not octal.
    if (base == 0) {
      base = 10;
      if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        w.remove_prefix(2);
        base = 16;
      }
    }
    const auto r = std::from_chars(w.data(), w.data() + w.size(), value, base);
    // The number must use up the whole word: "12a" fails.
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
  }
  bool Coordinate(long& value) {
    std::string_view w;
    if (!Next(w)) return false;
    double d = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), d);
    // The 2e9 limit keeps the rounded value inside a 32-bit long.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(d) || std::fabs(d) > 2e9) return false;
    value = std::lround(d);
    return true;
  }

 private:
  std::string_view rest;
};

bool Parse(std::FILE* stream, RenderObject& object) {
  std::string line;
  if (!ReadDataLine(stream, line)) return false;
  Words header(line);
  std::string_view name;
  long vertexCount = 0, polygonCount = 0;
  if (!header.Next(name) || !header.Int(vertexCount) || !header.Int(polygonCount)) return false;
  // Both counts fit an int, the type used for the stored indices and by RenderGetObjectInfo.
  // Nothing is reserved from them: storage grows only with the lines read.
  if (vertexCount < 0 || polygonCount < 0 || vertexCount > 0x7FFFFFF || polygonCount > 0x7FFFFFF) return false;
  for (long i = 0; i < vertexCount; ++i) {
    if (!ReadDataLine(stream, line)) return false;
    Words words(line);
    RenderObject::Vertex v{};
    if (!words.Coordinate(v.x) || !words.Coordinate(v.y) || !words.Coordinate(v.z)) return false;
    object.vertices.push_back(v);
  }
  for (long i = 0; i < polygonCount; ++i) {
    if (!ReadDataLine(stream, line)) return false;
    Words words(line);
    long colour = 0, count = 0;
    if (!words.Int(colour, 0) || colour < 0 || colour > 0xFFFF) return false;
    if (!words.Int(count) || count < 1 || count > maxPolygonVertices) return false;
    RenderObject::Polygon polygon{static_cast<int>(colour), {}};
    for (long k = 0; k < count; ++k) {
      long index = 0;
      if (!words.Int(index) || index < 0 || index >= vertexCount) return false;
      polygon.vertices.push_back(static_cast<int>(index));
    }
    object.polygons.push_back(std::move(polygon));
  }
  return true;
}

}  // namespace

// A repeated call replaces the limits and needs its own RenderShutdown; objects already loaded
// stay.
void RenderInit(int objects, int polygonVertices) {
  ++initCount;
  maxObjects = objects;
  maxPolygonVertices = polygonVertices;
}

// Loaded objects are not freed here and can still be read and freed afterwards; a surplus call
// does nothing.
void RenderShutdown() {
  if (initCount > 0) --initCount;
}

bool RenderIsInitialised() { return initCount > 0; }

RenderObject* RenderLoadPlg(std::FILE* stream) {
  if (!stream || initCount == 0 || liveObjects >= maxObjects) return nullptr;
  auto* object = new RenderObject;
  if (!Parse(stream, *object)) {
    delete object;
    return nullptr;
  }
  ++liveObjects;
  return object;
}

void RenderGetObjectInfo(const RenderObject* object, int* vertexCount, int* polygonCount) {
  *vertexCount = object ? static_cast<int>(object->vertices.size()) : 0;
  *polygonCount = object ? static_cast<int>(object->polygons.size()) : 0;
}

void RenderGetVertex(const RenderObject* object, int index, long* x, long* y, long* z) {
  *x = *y = *z = 0;
  if (!object || index < 0 || index >= static_cast<int>(object->vertices.size())) return;
  const auto& v = object->vertices[index];
  *x = v.x;
  *y = v.y;
  *z = v.z;
}

void RenderSetVertex(RenderObject* object, int index, long x, long y, long z) {
  if (!object || index < 0 || index >= static_cast<int>(object->vertices.size())) return;
  object->vertices[index] = {x, y, z};
}

// vertexCount gets the full count even when fewer indices fit: 5 vertices with maxIndices 3 gives
// 5 and writes 3, so callers must not read past maxIndices.
void RenderGetPolygon(const RenderObject* object, int index, int* colour, int* vertexCount, int vertexIndices[],
                      int maxIndices) {
  *colour = 0;
  *vertexCount = 0;
  if (!object || index < 0 || index >= static_cast<int>(object->polygons.size())) return;
  const auto& p = object->polygons[index];
  *colour = p.colour;
  *vertexCount = static_cast<int>(p.vertices.size());
  for (int i = 0; i < *vertexCount && i < maxIndices; ++i) vertexIndices[i] = p.vertices[i];
}

void RenderFreeObject(RenderObject* object) {
  // Null must return before the count drops, or a later load could pass maxObjects.
  if (!object) return;
  delete object;
  --liveObjects;
}
