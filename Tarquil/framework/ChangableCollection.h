#pragma once

// An ordered collection whose insertions and removals become undo records
// (CollectionChange, when it has a change agent) and change notifications
// (CollectionRegChng) to the listeners of its registration. It does not own its
// elements, with one exception: what Remove takes out is the collection's to dispose
// of (see there). Undoing a removal puts the element back at the place it had.

#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "Tarquil/framework/ChangeRecord.h"
#include "Tarquil/framework/Registration.h"
#include "platform/classlib/VOrdCollect.h"

class ChangeAgent;
class ChangableCollection;

// An element added to (kind 0) or removed from (kind 1) a ChangableCollection, with the
// index it had in the collection.
class CollectionChange : public ChangeRecord {
  VCLASS_DECLARE(CollectionChange);

 public:
  static constexpr int kAdded = 0;
  static constexpr int kRemoved = 1;

  CollectionChange() = default;
  template <class... Callbacks>
  CollectionChange(int kind, VObject* element, int index, Callbacks&&... callbacks)
      : ChangeRecord(std::forward<Callbacks>(callbacks)...), kind(kind), element(element), index(index) {}

  int GetKind() const { return kind; }
  VObject* GetElement() const { return element; }
  int GetIndex() const { return index; }

 private:
  int kind = 0;
  VObject* element = nullptr;
  int index = -1;
};
VCLASS_EXTERN(CollectionChange);

class ChangableCollection : public VOrdCollect {
  VCLASS_DECLARE(ChangableCollection);

 public:
  // Called around every undo of an insertion or removal: with the collection before,
  // with null after.
  using UndoClientMethod = std::function<int(ChangableCollection* collection, VObject* element)>;

  ChangableCollection() = default;
  explicit ChangableCollection(ChangeAgent* changeAgent);
  ChangableCollection(const ChangableCollection&) = delete;
  ChangableCollection& operator=(const ChangableCollection&) = delete;
  ~ChangableCollection() override;

  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  template <class C, class M>
  void SetUndoClient(C* client, int (M::*method)(ChangableCollection*, VObject*)) {
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the client's class");
    if (!client || !method) {
      SetUndoClient(UndoClientMethod());
      return;
    }
    M* target = client;
    SetUndoClient([target, method](ChangableCollection* c, VObject* e) { return (target->*method)(c, e); });
  }
  void SetUndoClient(UndoClientMethod method) { undoClient = std::move(method); }

  // Appends / inserts (an index below 0 or beyond the count appends), records the
  // insertion and notifies (kind 0). The element, or null when nothing was added.
  VObject* add(VObject* element) override;
  VObject* insertAt(int index, VObject* element) override;
  // Takes the element out and disposes of it; the caller keeps no pointer to it:
  //   - with an agent, the removal is recorded and announced (kind 1); the undo list
  //     holds the element, deletes it when the removal is committed and puts it back
  //     when the removal is undone;
  //   - without an agent, the removal is announced and the element deleted at once;
  //     or, when `retire` is given, it leaves unannounced and is handed to retire, which
  //     deletes it later (an element that removes itself).
  // False, and nothing done, when the element is not here.
  bool Remove(const VObject* element, const std::function<void(VObject*)>& retire = {});
  // The class library's removal, as Remove; the result tells only whether the element
  // was here (null when not) and must not be used otherwise.
  VObject* removeSame(const VObject* element) override;
  // Removes by identity without record or notification; the element, or null.
  VObject* RemoveQuietly(const VObject* element) { return VOrdCollect::removeSame(element); }
  // Removes by identity and notifies (kind 1), with no record and without deleting: for
  // a caller that deletes the element itself while listeners still show it. The
  // element, or null.
  VObject* Release(const VObject* element);

  // Makes the record of a change (when there is an agent) and submits it.
  void RecordChange(int kind, VObject* element, int index);

  // Empties this collection (nothing deleted) and appends the other's elements, with
  // no records and no notifications.
  void ReplaceContents(const VOrdCollect& other);

  Registration& GetRegistration() { return registration; }
  // Attaches listener to the registration.
  void AttachListener(RegisteredObject& listener);

  void putTo(VArchiver& archiver) const override;
  void getFrom(VArchiver& archiver) override;
  void getFrom(VArchiver& archiver, void* data, int flag) override;

 private:
  int UndoChange(ChangeRecord* record);
  int CommitChange(ChangeRecord* record);
  int CoversChange(ChangeRecord* record, ChangeRecord* older);
  // One removal record of element is settled; true when it was the last pending one.
  bool SettleRemoval(const VObject* element);
  void Announce(int kind, VObject* element);

  UndoClientMethod undoClient;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
  // Removal records of each element not yet committed or undone: an element removed
  // twice (put back in between) is deleted by the last commit only.
  std::unordered_map<const VObject*, int> pendingRemovals;
};
VCLASS_EXTERN(ChangableCollection);
