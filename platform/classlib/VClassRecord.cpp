/*
 * Keeps the registry that maps class names to records and makes objects from them. Each record
 * adds itself to the one table when built and removes itself when destroyed. Name lookup scans
 * that table, and creation by name goes on to the found record's factory. Ancestry tests instead
 * follow the parent pointers held in the records.
 */
#include "platform/classlib/VClassRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/VObject.h"

VClassRecord::VClassRecord(VClassRecord** classPointer, const char* name, VClassFactory factory,
                           std::size_t size, VClassRecord** parent1)
    : VClassRecord(classPointer, name, factory, size, parent1, nullptr, nullptr) {}

VClassRecord::VClassRecord(VClassRecord** classPointer, const char* name, VClassFactory factory,
                           std::size_t size, VClassRecord** parent1, VClassRecord** parent2)
    : VClassRecord(classPointer, name, factory, size, parent1, parent2, nullptr) {}

VClassRecord::VClassRecord(VClassRecord** classPointer, const char* name, VClassFactory factory,
                           std::size_t size, VClassRecord** parent1, VClassRecord** parent2,
                           VClassRecord** parent3)
    : factory(factory), parents{parent1, parent2, parent3}, className(name), size(size) {
  VClassTable::instance().add(this);
  // The class pointer is set only here; child records hold its address and read it later, so they
  // may be built before this one.
  if (classPointer) *classPointer = this;
}

VClassRecord::~VClassRecord() { VClassTable::instance().remove(this); }

bool VClassRecord::isKindOf(const VClassRecord* other) const {
  if (this == other) return true;
  for (VClassRecord** p : parents) {
    // The inner check skips a parent whose record has not been built yet. A null `other` matches
    // nothing and ends in false.
    if (p && *p && (*p)->isKindOf(other)) return true;
  }
  return false;
}

VObject* VClassRecord::newInstance() const { return factory ? factory() : nullptr; }

std::size_t VClassRecord::ownSize() const {
  VClassRecord* p = parent(0);
  // With no parent the whole size counts; a 24-byte class over a 16-byte first parent gives 8.
  return p ? size - p->size : size;
}

VClassRecord* VClassRecord::parent(int i) const {
  if (i < 0 || i > 2 || !parents[i]) return nullptr;
  return *parents[i];
}

VClassTable& VClassTable::instance() {
  // Never destroyed: records remove themselves from it during exit.
  static VClassTable* table = new VClassTable;
  return *table;
}

void VClassTable::add(VClassRecord* record) { records.push_back(record); }

void VClassTable::remove(VClassRecord* record) {
  auto it = std::find(records.begin(), records.end(), record);
  if (it != records.end()) records.erase(it);
}

VClassRecord* VClassTable::find(const char* name) const {
  if (!name) return nullptr;
  for (VClassRecord* r : records) {
    // The first match wins, so a later record with a duplicate name is not reachable by name.
    if (std::strcmp(r->name(), name) == 0) return r;
  }
  return nullptr;
}

VClassRecord* findClass(const char* name) { return VClassTable::instance().find(name); }

VObject* createByName(const char* name) {
  VClassRecord* r = findClass(name);
  return r ? r->newInstance() : nullptr;
}
