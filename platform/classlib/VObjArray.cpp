#include "platform/classlib/VObjArray.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VObjArray, VObject)

VObjArray::~VObjArray() = default;

void VObjArray::resize(int n) { slots.resize(n > 0 ? static_cast<std::size_t>(n) : 0, nullptr); }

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

void VObjArray::getFrom(VArchiver& archiver) { getFrom(archiver, nullptr, 0); }

void VObjArray::getFrom(VArchiver& archiver, void* data, int flag) {
  const VClassRecord* elementClass = VArchiver::ElementClassOf(data, flag);
  slots.clear();
  std::int32_t n = 0;
  if (!archiver.getLong(n)) return;
  // Every slot is at least one byte (a null record).
  if (!archiver.checkCount(n, 1)) return;
  // The slots are filled only once all were read: a failed read leaves the array empty
  // and the archiver frees the elements it made for it.
  std::vector<VObject*> read;
  read.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    VObject* o = archiver.getObject(nullptr, elementClass);
    if (archiver.errorCode() != 0) return;
    archiver.holdRead(this, o);
    read.push_back(o);
  }
  slots = std::move(read);
}
