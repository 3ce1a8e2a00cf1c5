#pragma once

// A path shortened with "/..." so that it fits a number of characters, for showing
// directories in dialogs: "/photos/calibration/set1/img001.tif" in 30 characters is
// "/.../set1/img001.tif". Case is kept.

#include <string>

#include "platform/classlib/VPathString.h"

class ShortPathString : public VPathString {
  VCLASS_DECLARE(ShortPathString);

 public:
  ShortPathString() = default;
  explicit ShortPathString(const VPathString& path) : VPathString(path) {}
  explicit ShortPathString(const char* text) : VPathString(text) {}
  ~ShortPathString() override;

  // result = this path shortened to fit maxChars - 1 characters; returns result.
  VString& Shorten(VString& result, int maxChars) const;
};
VCLASS_EXTERN(ShortPathString);
