#pragma once

// An integer key for keyed lookups (dictionaries of the photo views); not archived.

#include "platform/classlib/VObject.h"

class Key : public VObject {
  VCLASS_DECLARE(Key);

 public:
  Key() = default;
  explicit Key(int value) : value(value) {}
  ~Key() override;

  int& Value() { return value; }
  int Value() const { return value; }

  // True for another Key with the same value.
  bool isEqual(const VObject* other) const override;
  // The value with its top bit cleared.
  std::uint32_t hash() const override;

 private:
  int value = 0;
};
VCLASS_EXTERN(Key);
