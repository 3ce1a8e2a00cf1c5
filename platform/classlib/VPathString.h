#pragma once

#include "platform/classlib/VString.h"

// A file path with directory, name and extension parts. Both '/' and '\' separate
// directories (paths read from old files may use '\'). The directory part keeps its
// trailing separator; the extension has no dot; case is kept.
//   "C:\photos\grid01.TIF": directory "C:\photos\", name "grid01", extension "TIF".
class VPathString : public VString {
  VCLASS_DECLARE(VPathString);

 public:
  VPathString() = default;
  VPathString(const char* path) : VString(path) {}
  VPathString(const std::string& path) : VString(path) {}
  VPathString(const VString& path) : VString(path) {}
  VPathString& operator=(const char* path) { VString::operator=(path); return *this; }

  VString directory() const;  // up to and including the last separator; "" when none
  VString name() const;       // file name without its extension
  VString extension() const;  // after the last '.' of the file name; "" when none
  VString fileName() const;   // name and extension

  void setDirectory(const char* dir);  // a separator is added when missing
  void setName(const char* name);
  void setExtension(const char* ext);  // "" removes the extension
  void setFileName(const char* fileName);

  // Makes a new empty file with a unique name in `dir` (the system temporary directory
  // when null or empty) and returns its path; "" when none could be made.
  static VPathString makeTempName(const char* dir = nullptr, const char* prefix = "calib3");
};

VCLASS_EXTERN(VPathString);
