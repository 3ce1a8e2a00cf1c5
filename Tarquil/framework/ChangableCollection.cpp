/*
 * Keeps an ordered collection in step with its undo records and its listeners. Each successful
 * add, insertion or recorded removal first changes the base collection, then submits a
 * CollectionChange if there is an agent, then notifies the registration. The agent's records call
 * back into UndoChange and CommitChange, and pendingRemovals, shared by these and RecordChange,
 * decides when a removed element may be deleted.
 */
#include "Tarquil/framework/ChangableCollection.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VIterator.h"

VCLASS_DEFINE(CollectionChange, ChangeRecord)
VCLASS_DEFINE(ChangableCollection, VOrdCollect)

namespace {
constexpr double kVersion = 1.0;
}

ChangableCollection::ChangableCollection(ChangeAgent* changeAgent)
    : VOrdCollect(10), changeAgent(changeAgent) {}

ChangableCollection::~ChangableCollection() = default;

void ChangableCollection::Announce(int kind, VObject* element) {
  // The hint is a local object, so its address is valid only during the notification.
  CollectionRegChng hint(kind, element);
  registration.NotifyChange(this, &hint);
}

VObject* ChangableCollection::add(VObject* element) {
  if (!VOrdCollect::add(element)) return nullptr;
  RecordChange(CollectionChange::kAdded, element, count() - 1);
  Announce(CollectionChange::kAdded, element);
  return element;
}

VObject* ChangableCollection::insertAt(int index, VObject* element) {
  if (!VOrdCollect::insertAt(index, element)) return nullptr;
  // The count already includes the new element here. Inserting at -1 or 7 into three elements
  // makes the count 4 and records index 3, the place it really took.
  int at = index < 0 || index >= count() ? count() - 1 : index;
  RecordChange(CollectionChange::kAdded, element, at);
  Announce(CollectionChange::kAdded, element);
  return element;
}

bool ChangableCollection::Remove(const VObject* element, const std::function<void(VObject*)>& retire) {
  // The index is taken before the removal because undo needs the old place.
  int index = indexOfSame(element);
  if (index < 0) return false;
  VObject* removed = removeAt(index);
  if (!changeAgent && retire) {
    retire(removed);
    return true;
  }
  RecordChange(CollectionChange::kRemoved, removed, index);
  Announce(CollectionChange::kRemoved, removed);
  // Deletion comes last, since the listeners are handed the element in the notification. With an
  // agent, CommitChange deletes it instead.
  if (!changeAgent) delete removed;
  return true;
}

VObject* ChangableCollection::removeSame(const VObject* element) {
  return Remove(element) ? const_cast<VObject*>(element) : nullptr;
}

VObject* ChangableCollection::Release(const VObject* element) {
  // The base version is called by name; the override would record the removal or delete the
  // element.
  VObject* removed = VOrdCollect::removeSame(element);
  if (removed) Announce(CollectionChange::kRemoved, removed);
  return removed;
}

void ChangableCollection::RecordChange(int kind, VObject* element, int index) {
  if (!changeAgent) return;
  // Removed, put back and removed again, an element counts 2: the first commit lowers that to 1
  // and deletes nothing, the second reaches 0 and may delete.
  if (kind == CollectionChange::kRemoved) ++pendingRemovals[element];
  changeAgent->SubmitChange(new CollectionChange(kind, element, index, this,
                                                 &ChangableCollection::UndoChange,
                                                 &ChangableCollection::CommitChange,
                                                 &ChangableCollection::CoversChange));
}

int ChangableCollection::UndoChange(ChangeRecord* record) {
  auto* change = static_cast<CollectionChange*>(record);
  VObject* element = change->GetElement();
  if (undoClient) undoClient(this, element);
  // An undone removal no longer awaits its commit, so its count is dropped before the element goes
  // back in.
  if (change->GetKind() == CollectionChange::kRemoved) SettleRemoval(element);
  if (change->GetKind() == CollectionChange::kAdded) {
    // This and insertAt are the recording methods, so with an agent an undo submits the opposite
    // change as a new record.
    removeSame(element);
  } else {
    insertAt(change->GetIndex(), element);
  }
  if (undoClient) undoClient(nullptr, element);
  return 1;
}

// SettleRemoval runs before the containsSame test, so the count falls even when the element is
// back in the collection.
int ChangableCollection::CommitChange(ChangeRecord* record) {
  auto* change = static_cast<CollectionChange*>(record);
  // A removed element that came back into the collection meanwhile stays alive; one
  // removed again later is deleted by the commit of that later removal.
  if (change->GetKind() == CollectionChange::kRemoved && SettleRemoval(change->GetElement()) &&
      !containsSame(change->GetElement())) {
    delete change->GetElement();
  }
  return 1;
}

bool ChangableCollection::SettleRemoval(const VObject* element) {
  auto it = pendingRemovals.find(element);
  if (it == pendingRemovals.end()) return true;
  if (--it->second > 0) return false;
  pendingRemovals.erase(it);
  return true;
}

int ChangableCollection::CoversChange(ChangeRecord*, ChangeRecord*) { return 0; }

void ChangableCollection::ReplaceContents(const VOrdCollect& other) {
  // Without this check the reset would empty the source before it is copied.
  if (&other == this) return;
  VOrdCollect::reset();
  VIterator it(other);
  while (VObject* element = it.next()) VOrdCollect::add(element);
}

void ChangableCollection::AttachListener(RegisteredObject& listener) {
  listener.AttachTo(registration);
}

void ChangableCollection::putTo(VArchiver& archiver) const {
  archiver.putDouble(kVersion);
  VOrdCollect::putTo(archiver);
}

void ChangableCollection::getFrom(VArchiver& archiver) { getFrom(archiver, nullptr, 0); }

void ChangableCollection::getFrom(VArchiver& archiver, void* data, int flag) {
  // Lowest and highest are both 1.0, so another version throws before the elements are read.
  ReadArchiveVersion(archiver, ChangableCollectionCls, kVersion, kVersion);
  VOrdCollect::getFrom(archiver, data, flag);
}
