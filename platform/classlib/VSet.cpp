/*
 * Keeps a set of object pointers in two structures that must change together: slots gives the
 * insertion order and positions, index finds candidates by hash. Lookups go through slotOf(),
 * which add(), find() and remove() share. An element's hash and equality must not change while it
 * is in the set, or the lookup searches under the wrong key.
 */
#include "platform/classlib/VSet.h"

#include <algorithm>

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VSet, VCollection)

VSet::VSet(const VSet& other) : VCollection(other), slots(other.slots), index(other.index) {}

// The copied index holds the same pointers as the other set's, so both sets refer to the same
// elements.
VSet& VSet::operator=(const VSet& other) {
  if (this != &other) {
    slots = other.slots;
    index = other.index;
  }
  return *this;
}

VSet::~VSet() = default;

int VSet::slotOf(const VObject* obj) const {
  if (!obj) return -1;
  auto range = index.equal_range(obj->hash());
  for (auto it = range.first; it != range.second; ++it) {
    // Different objects can share a hash, so equality decides; the pointer test first spares
    // isEqual() for the element itself.
    if (it->second == obj || it->second->isEqual(obj)) return slots.indexOfSame(it->second);
  }
  return -1;
}

// Does not look for equal elements, so slots must already hold distinct, non-null objects.
void VSet::rebuildIndex() {
  index.clear();
  for (VObject* o : slots.data()) index.emplace(o->hash(), o);
}

VObject* VSet::add(VObject* obj) {
  if (!obj || slotOf(obj) >= 0) return nullptr;
  slots.data().push_back(obj);
  index.emplace(obj->hash(), obj);
  return obj;
}

VObject* VSet::find(const VObject* obj) const { return slots.at(slotOf(obj)); }

VObject* VSet::remove(const VObject* obj) {
  int i = slotOf(obj);
  if (i < 0) return nullptr;
  VObject* found = slots.at(i);
  slots.data().erase(slots.data().begin() + i);
  // The index entry is matched by pointer, since unequal elements may have the same hash. The
  // element is handed back undeleted.
  auto range = index.equal_range(found->hash());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == found) {
      index.erase(it);
      break;
    }
  }
  return found;
}

void VSet::reset() {
  slots.reset();
  index.clear();
}

void VSet::deleteAll() {
  std::vector<VObject*> elems;
  // The set is emptied before the first delete, so it holds no dangling pointers while destructors
  // run.
  elems.swap(slots.data());
  index.clear();
  for (VObject* o : elems) delete o;
}

bool VSet::copyFrom(const VObject* other) {
  auto* s = dynamic_cast<const VSet*>(other);
  if (!s) return false;
  *this = *s;
  return true;
}

bool VSet::copyTo(VObject* other) const {
  auto* s = dynamic_cast<VSet*>(other);
  return s && s->copyFrom(this);
}

void VSet::putTo(VArchiver& archiver) const {
  archiver.putObject(&slots, 0);
  archiver.putLong(count());
}

void VSet::getFrom(VArchiver& archiver) {
  reset();
  VObject* got = archiver.getObject(&slots);
  archiver.moveHeld(&slots, this);
  std::int32_t n = 0;
  if (archiver.errorCode() == 0 && got == &slots) archiver.getLong(n);
  if (archiver.errorCode() != 0) {
    reset();
    return;
  }
  auto& v = slots.data();
  // Null slots are dropped before the comparison, because n counts elements and not slots.
  std::erase(v, nullptr);
  if (got != &slots || n != static_cast<std::int32_t>(v.size())) {
    reset();
    archiver.setError(VArchiver::kDamaged);
    return;
  }
  // Equal elements in a damaged stream keep only the first.
  std::vector<VObject*> elems;
  // Moving the pointers out lets add() refill slots and index together. Three stored elements of
  // which two are equal leave a count of 2 against n = 3, and the set is emptied as damaged.
  elems.swap(v);
  index.clear();
  for (VObject* o : elems) add(o);
  if (count() != n) {
    reset();
    archiver.setError(VArchiver::kDamaged);
  }
}
