/*
 * Builds keyed lookup on a set whose elements are VAssoc entries. Searches pass the bare key,
 * which works because an entry hashes and compares as its key does. A second list, `owned`,
 * records the entries made here, so that removal and reset delete those and leave callers' entries
 * alone.
 */
#include "platform/classlib/VDictionary.h"

#include <algorithm>

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VDictionary, VSet)

VDictionary::~VDictionary() { reset(); }

VObject* VDictionary::atKeyPut(VObject* key, VObject* value) {
  if (!key) return nullptr;
  if (auto* a = static_cast<VAssoc*>(find(key))) {
    VObject* old = a->value();
    a->setValue(value);
    return old;
  }
  auto* a = new VAssoc(key, value);
  VSet::add(a);
  // Only entries made here join the list; those given to add() stay with their caller.
  owned.push_back(a);
  return nullptr;
}

VObject* VDictionary::getValueAtKey(const VObject* key) const {
  auto* a = static_cast<VAssoc*>(find(key));
  return a ? a->value() : nullptr;
}

VObject* VDictionary::getKey(const VObject* key) const {
  auto* a = static_cast<VAssoc*>(find(key));
  return a ? a->key() : nullptr;
}

VAssoc* VDictionary::assocAt(int i) const { return static_cast<VAssoc*>(idAt(i)); }

VObject* VDictionary::add(VObject* assoc) {
  if (!dynamic_cast<VAssoc*>(assoc)) return nullptr;
  return VSet::add(assoc);
}

VObject* VDictionary::removeKey(const VObject* key) {
  // The qualified call matters: this class's own remove() calls removeKey, so an unqualified call
  // would recurse without end.
  auto* a = static_cast<VAssoc*>(VSet::remove(key));
  if (!a) return nullptr;
  // The value is fetched before dropOwned, which may delete the entry.
  VObject* value = a->value();
  dropOwned(a);
  return value;
}

VObject* VDictionary::remove(const VObject* key) { return removeKey(key); }

void VDictionary::dropOwned(VObject* assoc) {
  auto it = std::find(owned.begin(), owned.end(), assoc);
  if (it != owned.end()) {
    owned.erase(it);
    delete assoc;
  }
}

void VDictionary::reset() {
  VSet::reset();
  std::vector<VObject*> mine;
  mine.swap(owned);
  for (VObject* a : mine) delete a;
}

void VDictionary::deleteAll() {
  // A copy of the pointers is needed because the set is emptied before the entries are deleted.
  std::vector<VObject*> elems = slots.data();
  for (VObject* o : elems) {
    auto* a = static_cast<VAssoc*>(o);
    VObject* k = a->key();
    VObject* v = a->value();
    delete k;
    // An entry may use one object as both key and value; it must be deleted once.
    if (v != k) delete v;
  }
  VSet::reset();
  // Without this the destructor's reset() would delete the same entries again.
  owned.clear();
  for (VObject* o : elems) delete o;
}

void VDictionary::getFrom(VArchiver& archiver) {
  reset();
  VSet::getFrom(archiver);
  for (VObject* o : slots.data()) {
    auto* a = dynamic_cast<VAssoc*>(o);
    // Later lookups cast elements to VAssoc unchecked, so every element read must be an entry with
    // a key.
    if (!a || !a->key()) {
      VSet::reset();
      archiver.setError(VArchiver::kDamaged);
      return;
    }
  }
}
