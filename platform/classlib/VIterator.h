#pragma once

#include "platform/classlib/VCollection.h"

// Walks a collection in order; next() gives null at the end. The collection may change
// between steps: the iterator keeps a position, and back() steps back one place (after
// removing the element just returned, so that none is skipped).
class VIterator {
 public:
  explicit VIterator(const VCollection& collection) : coll(&collection) {}
  explicit VIterator(const VCollection* collection) : coll(collection) {}

  VObject* next();                         // the next element, or null at the end
  VObject* operator++(int) { return next(); }
  VObject* current() const;                // the element last returned, or null
  void back() { if (pos > 0) --pos; }
  void reset() { pos = 0; }
  int position() const { return pos; }     // number of elements returned so far

 private:
  const VCollection* coll;
  int pos = 0;
};
