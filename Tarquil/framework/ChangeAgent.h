#pragma once

// The undo list: records of the changes made since the last commit, oldest first.
// Model objects submit a record holding their old state just before they change;
// UndoAllChanges replays the list newest first, and because each client restores
// through its ordinary setters, which submit new records, a second undo redoes the
// first. Listeners of GetRegistration() hear (agent, no hint) when the list fills or
// empties.

#include <memory>
#include <vector>

#include "Tarquil/framework/Registration.h"
#include "platform/classlib/VObject.h"

class ChangeRecord;

class ChangeAgent : public VObject {
  VCLASS_DECLARE(ChangeAgent);

 public:
  ChangeAgent();
  ChangeAgent(const ChangeAgent&) = delete;
  ChangeAgent& operator=(const ChangeAgent&) = delete;
  // Commits what is pending.
  ~ChangeAgent() override;

  // Takes ownership of record. The newest earlier record of the same client is
  // compared with it: when both are of the same class and the new one covers the
  // older, the new record is committed and deleted. Otherwise it is appended; the
  // first record of an empty list notifies the listeners. Sets the modified flag.
  void SubmitChange(ChangeRecord* record);
  void SubmitChange(std::unique_ptr<ChangeRecord> record) { SubmitChange(record.release()); }

  // Undoes every pending record, newest first, deletes them and notifies. Records
  // submitted meanwhile form the new list.
  void UndoAllChanges();
  // Commits every pending record, oldest first, deletes them and notifies (also for an
  // empty list, once one was made). The modified flag stays.
  void CommitChanges();

  int IsEmpty() const { return records.empty() ? 1 : 0; }
  int Count() const { return static_cast<int>(records.size()); }
  // The pending record at index (0 the oldest).
  ChangeRecord* RecordAt(int index) const { return records.at(static_cast<size_t>(index)).get(); }

  int IsModified() const { return modified; }
  void SetModified() { modified = 1; }
  void ClearModified() { modified = 0; }

  Registration& GetRegistration() { return registration; }

 private:
  int modified = 0;
  Registration registration;
  std::vector<std::unique_ptr<ChangeRecord>> records;
  bool listMade = false;
};
VCLASS_EXTERN(ChangeAgent);
