/*
 * Copies, compares and archives a boolean object, with a runtime type check guarding each copy and
 * comparison.
 */
#include "platform/classlib/VBool.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VBool, VObject)

VBool::~VBool() = default;

bool VBool::copyFrom(const VObject* other) {
  auto* b = dynamic_cast<const VBool*>(other);
  if (!b) return false;
  state = b->state;
  return true;
}

bool VBool::copyTo(VObject* other) const {
  auto* b = dynamic_cast<VBool*>(other);
  // The target's copyFrom does the work, so a null target or one of another class gives false and
  // nothing is written.
  return b && b->copyFrom(this);
}

bool VBool::isEqual(const VObject* other) const {
  auto* b = dynamic_cast<const VBool*>(other);
  return b && b->state == state;
}

void VBool::putTo(VArchiver& archiver) const { archiver << state; }

void VBool::getFrom(VArchiver& archiver) {
  // The value is 16 bits wide: what lies above is not part of it.
  archiver >> state;
}
