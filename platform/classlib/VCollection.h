#pragma once

#include "platform/classlib/VObject.h"

// Base of the collections that VIterator walks: elements by position in iteration order.
class VCollection : public VObject {
  VCLASS_DECLARE(VCollection);

 public:
  ~VCollection() override;
  virtual int count() const { return 0; }
  // The element at position i of the iteration order, or null outside 0..count-1.
  virtual VObject* idAt(int) const { return nullptr; }
  bool isEmpty() const { return count() == 0; }
};

VCLASS_EXTERN(VCollection);
