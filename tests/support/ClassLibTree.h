#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/classlib/VAssoc.h"
#include "platform/classlib/VCollection.h"
#include "platform/classlib/VObjArray.h"

// Deletes what reads of class-library objects made: the roots and everything reachable
// through collections, arrays and entries, each once, except `keep` (an object of the
// caller's that was read into) and the objects `member` names (members of others,
// such as a collection's own array referred to by a damaged file). The class library's containers do not own their
// elements, so whoever reads them does.
inline void DeleteClassLibTree(const std::vector<VObject*>& roots, const VObject* keep = nullptr,
                               const std::function<bool(const VObject*)>& member = {}) {
  std::unordered_set<VObject*> seen;
  std::vector<VObject*> order, work(roots);
  while (!work.empty()) {
    VObject* o = work.back();
    work.pop_back();
    if (!o || !seen.insert(o).second) continue;
    order.push_back(o);
    if (auto* c = dynamic_cast<VCollection*>(o)) {
      for (int i = 0; i < c->count(); ++i) work.push_back(c->idAt(i));
    } else if (auto* a = dynamic_cast<VObjArray*>(o)) {
      for (int i = 0; i < a->size(); ++i) work.push_back(a->at(i));
    } else if (auto* e = dynamic_cast<VAssoc*>(o)) {
      work.push_back(e->key());
      work.push_back(e->value());
    }
  }
  for (VObject* o : order) {
    if (o != keep && !(member && member(o))) delete o;
  }
}

inline void DeleteClassLibTree(VObject* top, bool keepTop = false) {
  DeleteClassLibTree(std::vector<VObject*>{top}, keepTop ? top : nullptr);
}
