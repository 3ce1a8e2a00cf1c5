#pragma once

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/classlib/VOrdCollect.h"

// Class-wide list of the live instances of a model class, in order of
// construction, with a fast membership test (used to tell a live object from a
// stale pointer during the consistency check).
template <class T>
class LiveList {
 public:
  void Add(T* object) {
    order.push_back(object);
    members.insert(object);
  }
  // False when the object was not in the list.
  bool Remove(T* object) {
    if (members.erase(object) == 0) return false;
    auto it = std::find(order.rbegin(), order.rend(), object);
    order.erase(std::next(it).base());
    return true;
  }
  bool Contains(const T* object) const { return members.count(const_cast<T*>(object)) != 0; }
  const std::vector<T*>& Items() const { return order; }
  // A new ordered collection holding every live instance (the caller owns the
  // collection, not its elements).
  std::unique_ptr<VOrdCollect> Copy() const {
    auto list = std::make_unique<VOrdCollect>();
    for (T* object : order) list->add(object);
    return list;
  }

 private:
  std::vector<T*> order;
  std::unordered_set<T*> members;
};
