#pragma once

#include <string>
#include <utility>

#include "Tarquil/model/ShapeFileReader.h"

// The reader of a shape file type for the object's lifetime (null: none); the previous
// one comes back afterwards.
//
//   ScopedShapeReader noDxf("DXF", nullptr);
class ScopedShapeReader {
 public:
  ScopedShapeReader(std::string type, const ShapeFileReader* reader)
      : type(std::move(type)), previous(ShapeFileReader::Install(this->type, reader)) {}
  ~ScopedShapeReader() { ShapeFileReader::Install(type, previous); }
  ScopedShapeReader(const ScopedShapeReader&) = delete;
  ScopedShapeReader& operator=(const ScopedShapeReader&) = delete;

 private:
  std::string type;
  const ShapeFileReader* previous;
};
