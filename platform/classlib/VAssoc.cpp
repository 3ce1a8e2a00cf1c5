#include "platform/classlib/VAssoc.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VAssoc, VObject)
VCLASS_DEFINE(VIntAssoc, VObject)

VAssoc::~VAssoc() = default;

bool VAssoc::isEqual(const VObject* other) const {
  if (!other || !keyObj) return false;
  if (auto* a = dynamic_cast<const VAssoc*>(other)) return a->keyObj && keyObj->isEqual(a->keyObj);
  return keyObj->isEqual(other);
}

std::uint32_t VAssoc::hash() const { return keyObj ? keyObj->hash() : 0; }

void VAssoc::putTo(VArchiver& archiver) const {
  archiver.putObject(keyObj, 0);
  archiver.putObject(valueObj, 0);
}

void VAssoc::getFrom(VArchiver& archiver) {
  keyObj = archiver.getObject(nullptr);
  valueObj = archiver.getObject(nullptr);
  // An entry keyed by an entry would compare and hash through itself without end.
  if (dynamic_cast<VAssoc*>(keyObj)) {
    keyObj = nullptr;
    archiver.setError(VArchiver::kDamaged);
  }
}

VIntAssoc::~VIntAssoc() = default;

bool VIntAssoc::isEqual(const VObject* other) const {
  auto* a = dynamic_cast<const VIntAssoc*>(other);
  return a && a->keyValue == keyValue;
}
