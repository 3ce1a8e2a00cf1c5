#pragma once

#include <cstdio>
#include <vector>

#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VString.h"

class ThreeDShape;
struct RenderObject;

// Reader of a PLG polygon file into a shape, through the renderer's shape library,
// and of the two short sections that may follow the object data: a skipped section
// ("word n" and up to n lines of two numbers) and the extra points ("word n" and up to
// n lines "x y z"). The object's y and z are exchanged; extra points are kept as read.
// A relative path is taken from the [General] "path" directory.
//
//   PlgFileReader reader(path);
//   ThreeDShape* shape = reader.GetShape();  // the caller owns it; throws FileException
//
// The first live reader initialises the shape library, the last one shuts it down.
class PlgFileReader : public VObject {
  VCLASS_DECLARE(PlgFileReader);

 public:
  PlgFileReader();
  explicit PlgFileReader(const VString& path);
  PlgFileReader(const PlgFileReader&) = delete;
  PlgFileReader& operator=(const PlgFileReader&) = delete;
  ~PlgFileReader() override;

  // Loads the file when needed and builds the shape on the first call; later calls
  // give the same shape. Null without a path. Throws FileException when the file is
  // missing, and after message 404 when it holds no valid object.
  ThreeDShape* GetShape();
  // Load when needed, like GetShape. The points the section holds, at most as many as it
  // declares (0 without the section).
  int GetExtraPointCount();
  // 0, 0, 0 for an index without a point.
  void GetExtraPoint(int index, double& x, double& y, double& z);
  int GetNumberOfPoints();

  // Reads the file; throws FileException on failure (see GetShape).
  virtual void LoadPlg();
  // The two sections after the object data; 1 when the extra points section was there.
  virtual int ReadExtraSections(std::FILE* stream);

 private:
  void LoadWhenNeeded();

  std::vector<Point3DDouble> extraPoints;
  ThreeDShape* shape = nullptr;
  int extraPointCount = 0;
  VString path;
  RenderObject* object = nullptr;
};
VCLASS_EXTERN(PlgFileReader);
