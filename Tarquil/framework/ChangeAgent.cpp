#include "Tarquil/framework/ChangeAgent.h"

#include "Tarquil/framework/ChangeRecord.h"

VCLASS_DEFINE(ChangeAgent, VObject)

ChangeAgent::ChangeAgent() = default;

ChangeAgent::~ChangeAgent() {
  if (listMade) CommitChanges();
}

void ChangeAgent::SubmitChange(ChangeRecord* raw) {
  std::unique_ptr<ChangeRecord> record(raw);
  if (!record) return;
  modified = 1;
  listMade = true;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    ChangeRecord* older = it->get();
    if (older->GetClient() != record->GetClient()) continue;
    // A record covers only an older one of its own class: a control change must not
    // vanish behind a position change, nor one side of a link behind a placement.
    if (older->getClass() == record->getClass() && record->Covers(older)) {
      record->Commit();
      return;
    }
    break;
  }
  records.push_back(std::move(record));
  if (records.size() == 1) registration.NotifyListeners(this);
}

void ChangeAgent::UndoAllChanges() {
  if (!listMade) return;
  std::vector<std::unique_ptr<ChangeRecord>> pending;
  pending.swap(records);
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)->Undo();
  pending.clear();
  registration.NotifyListeners(this);
}

void ChangeAgent::CommitChanges() {
  if (!listMade) return;
  // A commit may submit further records (a mark deleted on commit retires its point):
  // they are committed too, so none is left behind to outlive its client.
  while (!records.empty()) {
    std::vector<std::unique_ptr<ChangeRecord>> pending;
    pending.swap(records);
    for (auto& record : pending) record->Commit();
  }
  registration.NotifyListeners(this);
}
