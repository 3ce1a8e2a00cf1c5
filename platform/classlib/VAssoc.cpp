/*
 * Implements two pair objects that compare by key alone, so their values never affect a lookup.
 * VAssoc matches another entry or a bare key, while VIntAssoc matches only its own type. Both read
 * into locals and set their members last.
 */
#include "platform/classlib/VAssoc.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VAssoc, VObject)
VCLASS_DEFINE(VIntAssoc, VObject)

VAssoc::~VAssoc() = default;

bool VAssoc::isEqual(const VObject* other) const {
  if (!other || !keyObj) return false;
  if (auto* a = dynamic_cast<const VAssoc*>(other)) return a->keyObj && keyObj->isEqual(a->keyObj);
  // A bare key goes to the stored key's isEqual, which lets a dictionary search with the key
  // itself instead of a temporary entry.
  return keyObj->isEqual(other);
}

std::uint32_t VAssoc::hash() const { return keyObj ? keyObj->hash() : 0; }

void VAssoc::putTo(VArchiver& archiver) const {
  archiver.putObject(keyObj, 0);
  archiver.putObject(valueObj, 0);
}

void VAssoc::getFrom(VArchiver& archiver) {
  // Clearing first means a failed read leaves a pair with no key, which equals nothing and hashes
  // to 0.
  keyObj = nullptr;
  valueObj = nullptr;
  VObject* key = archiver.getObject(nullptr);
  archiver.holdRead(this, key);
  if (archiver.errorCode() != 0) return;
  // An entry keyed by an entry would compare and hash through itself without end.
  if (dynamic_cast<VAssoc*>(key)) {
    archiver.setError(VArchiver::kDamaged);
    return;
  }
  VObject* value = archiver.getObject(nullptr);
  archiver.holdRead(this, value);
  if (archiver.errorCode() != 0) return;
  keyObj = key;
  valueObj = value;
}

VIntAssoc::~VIntAssoc() = default;

bool VIntAssoc::isEqual(const VObject* other) const {
  auto* a = dynamic_cast<const VIntAssoc*>(other);
  return a && a->keyValue == keyValue;
}

void VIntAssoc::putTo(VArchiver& archiver) const {
  archiver.putLong(keyValue);
  archiver.putLong(number);
}

void VIntAssoc::getFrom(VArchiver& archiver) {
  std::int32_t key = 0, value = 0;
  // Both longs must arrive before either member changes, so a failed read keeps the old pair
  // whole.
  if (!archiver.getLong(key) || !archiver.getLong(value)) return;
  keyValue = key;
  number = value;
}
