/*
 * Implements an ordered list of unowned objects on top of a VObjArray, whose slots are exactly the
 * elements. Adding, inserting and replacing refuse null, which lets searches call isEqual on each
 * element unchecked. Removal and replacement by object first look up an index, then share the
 * bounds checks of removeAt() and replaceAt(). Reading from an archive restores the no-null rule
 * before the result is used.
 */
#include "platform/classlib/VOrdCollect.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VOrdCollect, VCollection)

VOrdCollect::VOrdCollect(int capacity) {
  // Only memory is reserved; the count stays 0.
  if (capacity > 0) array.data().reserve(static_cast<std::size_t>(capacity));
}

VOrdCollect::VOrdCollect(const VOrdCollect& other) : VCollection(other), array(other.array) {}

VOrdCollect& VOrdCollect::operator=(const VOrdCollect& other) {
  if (this != &other) {
    reset();
    array.data() = other.array.data();
  }
  return *this;
}

VOrdCollect::~VOrdCollect() = default;

VObject* VOrdCollect::add(VObject* obj) {
  if (!obj) return nullptr;
  array.data().push_back(obj);
  return obj;
}

VObject* VOrdCollect::insertAt(int index, VObject* obj) {
  if (!obj) return nullptr;
  auto& v = array.data();
  // An index equal to the count is already an append; other values outside the range are turned
  // into one.
  if (index < 0 || index > count()) index = count();
  v.insert(v.begin() + index, obj);
  return obj;
}

// An absent object gives index -1, which removeAt answers with null.
VObject* VOrdCollect::removeSame(const VObject* obj) { return removeAt(indexOfSame(obj)); }

VObject* VOrdCollect::remove(const VObject* obj) { return removeAt(indexOf(obj)); }

VObject* VOrdCollect::removeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  auto& v = array.data();
  VObject* o = v[static_cast<std::size_t>(index)];
  v.erase(v.begin() + index);
  return o;
}

VObject* VOrdCollect::replaceAt(int index, VObject* obj) {
  if (!obj || index < 0 || index >= count()) return nullptr;
  return array.setAt(index, obj);
}

VObject* VOrdCollect::replaceSame(const VObject* old, VObject* obj) {
  return replaceAt(indexOfSame(old), obj);
}

int VOrdCollect::indexOf(const VObject* obj) const {
  if (!obj) return -1;
  const auto& v = array.data();
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Identity is tried first, sparing the virtual call; otherwise the element's own isEqual
    // decides.
    if (v[i] == obj || v[i]->isEqual(obj)) return static_cast<int>(i);
  }
  return -1;
}

int VOrdCollect::indexOfSame(const VObject* obj) const { return obj ? array.indexOfSame(obj) : -1; }

VObject* VOrdCollect::find(const VObject* obj) const { return idAt(indexOf(obj)); }

void VOrdCollect::reset() { array.data().clear(); }

void VOrdCollect::deleteAll() {
  // Take the elements first: a destructor may look at the collection.
  std::vector<VObject*> elems;
  // The collection is already empty when the first destructor runs.
  elems.swap(array.data());
  for (VObject* o : elems) delete o;
}

bool VOrdCollect::copyFrom(const VObject* other) {
  auto* c = dynamic_cast<const VOrdCollect*>(other);
  if (!c) return false;
  *this = *c;
  return true;
}

bool VOrdCollect::copyTo(VObject* other) const {
  auto* c = dynamic_cast<VOrdCollect*>(other);
  return c && c->copyFrom(this);
}

void VOrdCollect::putTo(VArchiver& archiver) const {
  archiver.putLong(count());
  // The array writes its own slot count as well, and getFrom checks the two counts against each
  // other.
  archiver.putObject(&array, 0);
}

void VOrdCollect::getFrom(VArchiver& archiver) {
  std::int32_t n = 0;
  if (!archiver.getLong(n)) return;
  if (!archiver.checkCount(n, 1)) return;
  // The member array is offered as the target; any other object coming back, null included, means
  // the record was not read into it.
  VObject* got = archiver.getObject(&array);
  if (archiver.errorCode() != 0) {
    reset();
    return;
  }
  if (got != &array || n > array.size()) {
    // Discarding makes sense only if this array received the elements; it must precede reset(),
    // which would forget the pointers.
    if (got == &array) array.discardRead(archiver);
    reset();
    archiver.setError(VArchiver::kDamaged);
    return;
  }
  // Only the first n slots are elements; null slots are dropped (and made ones beyond
  // them deleted).
  array.discardRead(archiver, static_cast<std::size_t>(n));
  // Cutting follows the discard because resize drops pointers without deleting. With n = 2 and
  // slots a, null, c, a made c is deleted, the cut leaves a, null, and dropping nulls leaves a
  // count of 1.
  array.resize(n);
  array.dropNullSlots();
}
