/*
 * Gives integer keys equality and a matching hash, for use in lookups.
 */
#include "Tarquil/framework/Key.h"

VCLASS_DEFINE(Key, VObject)

Key::~Key() { value = 0; }

bool Key::isEqual(const VObject* other) const {
  return other && other->isA(KeyCls) && static_cast<const Key*>(other)->value == value;
}

// -1 and 2147483647 share a hash; isEqual tells them apart.
std::uint32_t Key::hash() const { return static_cast<std::uint32_t>(value) & 0x7fffffffu; }
