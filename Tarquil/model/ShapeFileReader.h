#pragma once

// The model's way to read a reference object's shape from a shape file (PLG, DXF): it
// knows no file format itself. The exchange implements the readers and the programs
// install them at start-up (InstallShapeFileReaders); WorldObject refuses a shape file
// whose type has no reader installed.
//
//   ShapeFileReader::Install("PLG", &plgReader);
//   if (const ShapeFileReader* reader = ShapeFileReader::Installed("PLG"))
//     ShapeFileContents read = reader->Read(path);

#include <memory>
#include <string>
#include <vector>

#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/numerics/Point3DDouble.h"

class VString;

struct ShapeFileContents {
  std::unique_ptr<ThreeDShape> shape;      // null: the file gave none
  std::vector<Point3DDouble> extraPoints;  // points the file holds beside the shape
  bool truncated = false;                  // a limit of the reader cut the file short
};

class ShapeFileReader {
 public:
  virtual ~ShapeFileReader() = default;

  // Never throws for a missing or damaged file: it gives no shape (the reader has told
  // the user where its format calls for it).
  virtual ShapeFileContents Read(const VString& fileName) const = 0;

  // The reader of a file type (the extension in upper case), or null.
  static const ShapeFileReader* Installed(const std::string& type);
  // Not owned; null removes the type's reader. Returns the reader installed before.
  static const ShapeFileReader* Install(const std::string& type, const ShapeFileReader* reader);
};
