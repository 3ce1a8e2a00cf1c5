#pragma once

#include "platform/classlib/VCollection.h"
#include "platform/classlib/VObjArray.h"

// Ordered collection of objects; elements are not owned (deleteAll deletes them).
// Null elements are refused. Archived as a long (number of elements) and then its
// element array as a nested tracked "VObjArray" record.
//
//   VOrdCollect points;
//   points.add(p);
//   VIterator it(points);
//   while (VObject* o = it.next()) ...
class VOrdCollect : public VCollection {
  VCLASS_DECLARE(VOrdCollect);

 public:
  VOrdCollect() = default;
  explicit VOrdCollect(int capacity);
  VOrdCollect(const VOrdCollect& other);             // copies the element pointers
  VOrdCollect& operator=(const VOrdCollect& other);  // reset, then the other's elements
  ~VOrdCollect() override;

  // Appends; the element, or null when nothing was appended (null element).
  virtual VObject* add(VObject* obj);
  // Inserts before position `index`; an index below 0 or beyond the count appends.
  virtual VObject* insertAt(int index, VObject* obj);
  // Removes the first element identical to `obj`; it, or null when absent.
  virtual VObject* removeSame(const VObject* obj);
  // Removes the first element equal to `obj` (isEqual); it, or null.
  VObject* remove(const VObject* obj);
  // Removes the element at `index`; it, or null outside the range.
  VObject* removeAt(int index);
  VObject* removeFirst() { return removeAt(0); }
  VObject* removeLast() { return removeAt(count() - 1); }
  // Replaces the element at `index`; the old one, or null (nothing done) outside the range.
  VObject* replaceAt(int index, VObject* obj);
  // Replaces the first element identical to `old`; `old`, or null when absent.
  VObject* replaceSame(const VObject* old, VObject* obj);

  int count() const override { return array.size(); }
  VObject* idAt(int index) const override { return array.at(index); }
  // Whether the last getFrom made the element at index itself (not a back reference);
  // false once the collection has changed since.
  bool madeByLastRead(int index) const { return array.madeByLastRead(index); }
  // Deletes the elements the last getFrom made and empties the collection.
  void discardRead(VArchiver& archiver) {
    array.discardRead(archiver);
    VOrdCollect::reset();
  }
  VObject* first() const { return idAt(0); }
  VObject* last() const { return idAt(count() - 1); }
  // Position of the first element equal to `obj` (isEqual) / identical to it; -1 when absent.
  int indexOf(const VObject* obj) const;
  int indexOfSame(const VObject* obj) const;
  // The first element equal to `obj`, or null.
  VObject* find(const VObject* obj) const;
  bool containsSame(const VObject* obj) const { return indexOfSame(obj) >= 0; }

  // Empties the collection; elements are not deleted.
  void reset() override;
  // Deletes every element (in order), then empties the collection.
  void deleteAll();

  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 private:
  VObjArray array;  // exactly count() slots, no null among them
};

VCLASS_EXTERN(VOrdCollect);
