#pragma once

#include "platform/classlib/VObject.h"

// Base of every algorithm object: construct it on its inputs, run it through the
// subclass's own run operation (nonzero on success, 0 on failure, a failed run keeping the
// previous result), then ask for the result.
//
// The base only holds the result pointer and never allocates, copies or frees what it
// refers to; each subclass states who owns its result (its own working object, or a new
// object that the caller takes over). Not archivable.
class Transform : public VObject {
  VCLASS_DECLARE(Transform);

 public:
  Transform();
  ~Transform() override;  // the result survives

  // The object holding the output of the last successful run; null before one.
  VObject* GetResult() const { return result; }

 protected:
  VObject* result;
};

VCLASS_EXTERN(Transform);
