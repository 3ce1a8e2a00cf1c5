#pragma once

#include <vector>

#include "platform/classlib/VObject.h"

// Array of object slots, each null or an object. Elements are not owned.
// Archived as a long (number of slots) and one nested tracked record per slot.
class VObjArray : public VObject {
  VCLASS_DECLARE(VObjArray);

 public:
  VObjArray() = default;
  explicit VObjArray(int size) : slots(size > 0 ? size : 0, nullptr) {}
  VObjArray(const VObjArray& other) = default;
  VObjArray& operator=(const VObjArray& other) = default;
  ~VObjArray() override;

  int size() const { return static_cast<int>(slots.size()); }
  void resize(int n);                    // new slots are null
  VObject* at(int i) const;              // null outside 0..size-1
  VObject* setAt(int i, VObject* obj);   // the old element; nothing outside the range
  int indexOfSame(const VObject* obj) const;  // -1 when absent
  void deleteAll();                      // deletes every element, slots become null
  std::vector<VObject*>& data() { return slots; }
  const std::vector<VObject*>& data() const { return slots; }

  void reset() override { slots.clear(); }
  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  void getFrom(VArchiver& archiver) override;
  // Deletes, newest first, the elements from slot `from` on that the last getFrom made
  // itself, for a read that is given up; their slots become null.
  void discardRead(VArchiver& archiver, std::size_t from = 0);
  // Drops the null slots (with their read marks).
  void dropNullSlots();
  // Whether the last getFrom made the element now at index (false once the array has
  // changed since).
  bool madeByLastRead(int index) const {
    return madeByRead.size() == slots.size() && index >= 0 && index < size() && madeByRead[index];
  }
  void putTo(VArchiver& archiver) const override;

 private:
  std::vector<VObject*> slots;
  std::vector<bool> madeByRead;  // per slot: the last getFrom made the element
};

VCLASS_EXTERN(VObjArray);
