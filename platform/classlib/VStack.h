#pragma once

#include "platform/classlib/VOrdCollect.h"

// Last in, first out, on an ordered collection: the top is the last element. Elements
// are not owned. Archived as a VOrdCollect.
class VStack : public VOrdCollect {
  VCLASS_DECLARE(VStack);

 public:
  VStack() = default;
  ~VStack() override;

  // Puts obj on top; obj, or null for a null object.
  VObject* push(VObject* obj) { return add(obj); }
  // Takes the top element off; it, or null when empty.
  VObject* pop() { return removeLast(); }
  // The top element, or null when empty.
  VObject* top() const { return last(); }
};

VCLASS_EXTERN(VStack);
