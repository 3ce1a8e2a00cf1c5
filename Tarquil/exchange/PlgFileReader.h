#pragma once

#include "platform/classlib/VString.h"

class ThreeDShape;

// Reader of a PLG polygon file: its shape and its extra points. Reading of the
// format itself is not there yet: every file answers that it has no shape.
class PlgFileReader {
 public:
  explicit PlgFileReader(const VString& path);
  PlgFileReader(const PlgFileReader&) = delete;
  PlgFileReader& operator=(const PlgFileReader&) = delete;
  ~PlgFileReader();

  // A new shape owned by the caller (the same one on later calls), or null.
  ThreeDShape* GetShape();
  int GetExtraPointCount();
  // 0, 0, 0 for an index without a point.
  void GetExtraPoint(int index, double& x, double& y, double& z);

 private:
  void Read();

  VString path;
  bool read = false;
  ThreeDShape* shape = nullptr;
};
