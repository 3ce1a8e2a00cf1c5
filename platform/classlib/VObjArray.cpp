/*
 * Keeps a vector of object pointers and, beside it, one mark per slot telling whether the last
 * archive read created that element. getFrom() fills both in step, and discardRead() uses the
 * marks to delete just the created objects when a read is given up, leaving back-referenced ones
 * alone. The marks count only while both vectors have the same size, so the methods that resize
 * the slots compare the sizes first.
 */
#include "platform/classlib/VObjArray.h"

#include <algorithm>

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VObjArray, VObject)

VObjArray::~VObjArray() = default;

void VObjArray::resize(int n) {
  // Must be asked before the slots change size, since equal sizes are what shows that the marks
  // are in use.
  const bool marks = madeByRead.size() == slots.size();
  slots.resize(n > 0 ? static_cast<std::size_t>(n) : 0, nullptr);
  if (marks) madeByRead.resize(slots.size(), false);
}

VObject* VObjArray::at(int i) const {
  if (i < 0 || i >= size()) return nullptr;
  return slots[static_cast<std::size_t>(i)];
}

VObject* VObjArray::setAt(int i, VObject* obj) {
  if (i < 0 || i >= size()) return nullptr;
  VObject* old = slots[static_cast<std::size_t>(i)];
  slots[static_cast<std::size_t>(i)] = obj;
  return old;
}

int VObjArray::indexOfSame(const VObject* obj) const {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Compares addresses only, so a null argument finds the first null slot.
    if (slots[i] == obj) return static_cast<int>(i);
  }
  return -1;
}

void VObjArray::deleteAll() {
  for (VObject*& o : slots) {
    delete o;
    o = nullptr;
  }
}

bool VObjArray::copyFrom(const VObject* other) {
  auto* a = dynamic_cast<const VObjArray*>(other);
  if (!a) return false;
  if (a != this) slots = a->slots;
  return true;
}

bool VObjArray::copyTo(VObject* other) const {
  auto* a = dynamic_cast<VObjArray*>(other);
  return a && a->copyFrom(this);
}

void VObjArray::putTo(VArchiver& archiver) const {
  archiver.putLong(static_cast<std::int32_t>(slots.size()));
  for (VObject* o : slots) archiver.putObject(o, 0);
}

void VObjArray::getFrom(VArchiver& archiver) {
  std::int32_t n = 0;
  if (!archiver.getLong(n)) return;
  // Every slot is at least one byte (a null record).
  if (!archiver.checkCount(n, 1)) return;
  slots.assign(static_cast<std::size_t>(n), nullptr);
  madeByRead.assign(slots.size(), false);
  try {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      slots[i] = archiver.getObject(nullptr);
      // A back reference yields an object that was not made here, so it stays unmarked. The mark
      // is set before the error test so that an element made by the failing read is discarded too.
      madeByRead[i] = slots[i] && archiver.lastObjectMade();
      if (archiver.errorCode() != 0) {
        // The elements read so far would belong to nobody.
        discardRead(archiver);
        slots.clear();
        return;
      }
    }
  } catch (...) {
    // An element's record threw (a version this program does not read): the same.
    discardRead(archiver);
    slots.clear();
    throw;
  }
}

void VObjArray::dropNullSlots() {
  std::size_t kept = 0;
  const bool marks = madeByRead.size() == slots.size();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    // Moves kept elements forward over the gaps, preserving order: a, null, b becomes a, b with
    // kept = 2. Each mark moves with its element.
    slots[kept] = slots[i];
    if (marks) madeByRead[kept] = madeByRead[i];
    ++kept;
  }
  slots.resize(kept);
  if (marks) madeByRead.resize(kept);
}

void VObjArray::discardRead(VArchiver& archiver, std::size_t from) {
  const std::size_t n = std::min(slots.size(), madeByRead.size());
  // The test compares before it decrements, so with n = 3 and from = 1 slots 2 and 1 are visited,
  // and an empty array is left alone without the unsigned index being used.
  for (std::size_t i = n; i-- > from;) {
    if (!madeByRead[i] || !slots[i]) continue;
    VObject* made = slots[i];
    // Cleared before the object is discarded, so the slot never points to a deleted object.
    slots[i] = nullptr;
    madeByRead[i] = false;
    archiver.discardMade(made);
  }
}
