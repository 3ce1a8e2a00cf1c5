#include <algorithm>

#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VObjArray.h"
#include "platform/classlib/VOrdCollect.h"

// ---- ownership of what a read makes -----------------------------------------

void VArchiver::holdRead(const VObject* holder, VObject* obj) {
  if (!holder || !obj || obj == holder || !loose.count(obj) || isHeld.count(obj) || inProgress.count(obj)) return;
  held[holder].push_back(obj);
  isHeld.insert(obj);
}

void VArchiver::moveHeld(const VObject* from, const VObject* to) {
  auto it = held.find(from);
  if (it == held.end() || from == to) return;
  std::vector<VObject*> objects = std::move(it->second);
  held.erase(it);
  auto& target = held[to];
  target.insert(target.end(), objects.begin(), objects.end());
}

bool VArchiver::claim(VObject* obj) {
  if (!obj) return true;
  if (readInto.count(obj) || claimed.count(obj) || inProgress.count(obj)) return false;
  loose.erase(obj);
  claimed.insert(obj);
  return true;
}

bool VArchiver::claimWhenRead(VObject* obj, VOrdCollect* list, int index, const VClassRecord* cls) {
  if (!obj || !list || !inProgress.count(obj) || readInto.count(obj) || claimed.count(obj)) return false;
  if (index < 0 || index >= list->count() || list->idAt(index) != obj) return false;
  list->removeAt(index);
  pendingClaims.push_back({obj, list, index, cls});
  return true;
}

void VArchiver::dropPendingClaims(const VObject* obj) {
  // Claims waiting for this object's read lapse with it (kept out of readRecord's frame,
  // which every level of nesting repeats).
  if (pendingClaims.empty() || inProgress.count(obj)) return;
  std::erase_if(pendingClaims, [obj](const PendingClaim& p) { return p.obj == obj; });
}

void VArchiver::completePendingClaims(VObject* obj) {
  for (std::size_t i = 0; i < pendingClaims.size();) {
    if (pendingClaims[i].obj != obj) {
      ++i;
      continue;
    }
    const PendingClaim p = pendingClaims[i];
    pendingClaims.erase(pendingClaims.begin() + static_cast<std::ptrdiff_t>(i));
    // The stream has not failed since the claim, so the list's owner is alive.
    if (errCode != 0) continue;
    if ((p.cls && !obj->getClass()->isKindOf(p.cls)) || !claim(obj)) {
      damaged();
      continue;
    }
    p.list->insertAt(std::min(p.index, p.list->count()), obj);
  }
}

void VArchiver::dropHeld(const VObject* holder) {
  auto it = held.find(holder);
  if (it == held.end()) return;
  std::vector<VObject*> objects = std::move(it->second);
  held.erase(it);
  deleteLoose(std::move(objects));
}

void VArchiver::forget(const VObject* obj) {
  if (!obj) return;
  dropHeld(obj);
  unlist(obj);
}

void VArchiver::unlist(const VObject* obj) {
  loose.erase(obj);
  isHeld.erase(obj);
  claimed.erase(obj);
  readInto.erase(obj);
  referencedBack.erase(obj);
  untrack(obj);
}

void VArchiver::freed(const VObject* obj) {
  for (VArchiver* a = readingNow; a; a = a->outerReader) {
    // While a failed read frees what it made, an object freed with it (a list its owner
    // claimed) takes along what it held; at other times an owner may have moved that on.
    if (a->freeingFailed) a->dropHeld(obj);
    a->unlist(obj);
  }
}

void VArchiver::madeLoose(VObject* obj) {
  // A new object at the address of one freed earlier in this stream starts afresh.
  held.erase(obj);
  isHeld.erase(obj);
  readInto.erase(obj);
  claimed.erase(obj);
  referencedBack.erase(obj);
  loose.insert(obj);
}

void VArchiver::track(VObject* obj) {
  readIndex[obj] = readObjects.size();
  readObjects.push_back(obj);
}

void VArchiver::referredBack(const VObject* obj) { referencedBack.insert(obj); }

void VArchiver::untrack(const VObject* obj) {
  // The entry is the latest at its address: an earlier one was freed before it was made.
  auto it = readIndex.find(obj);
  if (it == readIndex.end()) return;
  readObjects[it->second] = nullptr;
  readIndex.erase(it);
}

void VArchiver::discard(VObject* obj) {
  // Claimed, the archiver no longer frees it itself; what it holds goes first. One that
  // another record refers to as well is not the reader's to give up.
  if (!obj || !isLoose(obj) || referencedBack.count(obj) || !claim(obj)) return;
  dropHeld(obj);
  // Given up: the hook may free it, so a later reference back to it is a damaged file.
  untrack(obj);
  if (discardHook) {
    discardHook(obj);
  } else {
    delete obj;
  }
}

void VArchiver::deleteLoose(std::vector<VObject*> objects) {
  // The latest first: later objects may refer to earlier ones.
  for (auto o = objects.rbegin(); o != objects.rend(); ++o) {
    VObject* obj = *o;
    if (!loose.erase(obj)) continue;  // claimed or freed already
    isHeld.erase(obj);
    std::vector<VObject*> inner;
    if (auto h = held.find(obj); h != held.end()) {
      inner = std::move(h->second);
      held.erase(h);
    }
    delete obj;
    deleteLoose(std::move(inner));
  }
}

void VArchiver::failRead(VObject* obj, bool made) {
  if (!obj) return;
  struct Freeing {
    bool& flag;
    bool outer;
    explicit Freeing(bool& f) : flag(f), outer(f) { flag = true; }
    ~Freeing() { flag = outer; }
  } freeing(freeingFailed);
  if (!made) {
    // A list read in place may have failed after its elements were read (a derived
    // list's own checks): it must not keep the elements freed here.
    if (held.count(obj)) {
      if (auto* list = dynamic_cast<VOrdCollect*>(obj)) {
        list->reset();
      } else if (auto* array = dynamic_cast<VObjArray*>(obj)) {
        array->reset();
      }
    }
    dropHeld(obj);
    return;
  }
  // An object someone claimed while it was being read is theirs.
  if (!loose.count(obj)) return;
  deleteLoose({obj});
}
