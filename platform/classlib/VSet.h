#pragma once

#include <unordered_map>

#include "platform/classlib/VCollection.h"
#include "platform/classlib/VObjArray.h"

// Set of objects by equality (isEqual and hash); at most one of each value.
// Elements are not owned. Iteration order is insertion order.
// Archived as its slot array (a nested tracked "VObjArray" record, empty slots as
// null records) and then a long, the number of elements.
class VSet : public VCollection {
  VCLASS_DECLARE(VSet);

 public:
  VSet() = default;
  VSet(const VSet& other);
  VSet& operator=(const VSet& other);
  ~VSet() override;

  // Adds `obj` unless an equal element is present; `obj` when added, else null.
  virtual VObject* add(VObject* obj);
  // The element equal to `obj`, or null.
  VObject* find(const VObject* obj) const;
  bool contains(const VObject* obj) const { return find(obj) != nullptr; }
  // Removes the element equal to `obj`; the removed element, or null.
  virtual VObject* remove(const VObject* obj);

  int count() const override { return slots.size(); }
  VObject* idAt(int i) const override { return slots.at(i); }
  void reset() override;
  void deleteAll();  // deletes the elements, then empties the set

  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 protected:
  int slotOf(const VObject* obj) const;  // position of the equal element, -1 when absent
  void rebuildIndex();
  VObjArray slots;  // elements in insertion order, no null among them
  std::unordered_multimap<std::uint32_t, VObject*> index;
};

VCLASS_EXTERN(VSet);
