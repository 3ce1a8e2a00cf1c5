/*
 * Steps through a collection by index; pos counts the elements handed out, so the current one lies
 * at pos - 1.
 */
#include "platform/classlib/VIterator.h"

VObject* VIterator::next() {
  // The count is asked afresh at each step, so changes to the collection are noticed; at the end
  // pos stays put.
  if (!coll || pos >= coll->count()) return nullptr;
  return coll->idAt(pos++);
}

VObject* VIterator::current() const { return (coll && pos > 0) ? coll->idAt(pos - 1) : nullptr; }
