#pragma once

#include "platform/classlib/VObject.h"

// The output of a stage-1 algorithm object as its Transform result: a value held by the
// algorithm object, which the caller reads through GetResult or takes over with the
// object's own Take operation.
template <class T>
class ChainResult : public VObject {
 public:
  T value{};
};
