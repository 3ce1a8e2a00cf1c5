#pragma once

#include "platform/classlib/VString.h"

class ThreeDShape;

// Reader of a DXF drawing into a shape. Reading of the format itself is not there
// yet: every file answers that nothing could be read.
class DXFFileReader {
 public:
  explicit DXFFileReader(const VString& path);
  DXFFileReader(const DXFFileReader&) = delete;
  DXFFileReader& operator=(const DXFFileReader&) = delete;
  ~DXFFileReader();

  // A new shape owned by the caller, or null; truncated is 1 when the reader stopped
  // at its feature limit.
  ThreeDShape* GetShape(int& truncated);

 private:
  VString path;
  bool read = false;
  ThreeDShape* shape = nullptr;
  int stopped = 0;
};
