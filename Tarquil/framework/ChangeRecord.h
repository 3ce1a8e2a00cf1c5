#pragma once

// One undo record: the client object whose state it saved and three of the client's
// member functions, in this order: undo, commit and covers.
//   int Client::Undo(ChangeRecord* record);     gives the saved state back
//   int Client::Commit(ChangeRecord* record);   the change is final: release the state
//   int Client::Covers(ChangeRecord* record, ChangeRecord* older);
//                                               the newer record makes older unnecessary
// A null member function does nothing and gives 0. Subclasses add the saved state
// (UndoRecords.h). Records are handed to ChangeAgent::SubmitChange, which owns them.

#include <functional>
#include <type_traits>

#include "platform/classlib/VObject.h"

class ChangeRecord : public VObject {
  VCLASS_DECLARE(ChangeRecord);

 public:
  using Action = std::function<int(ChangeRecord* record)>;
  using CoversTest = std::function<int(ChangeRecord* record, ChangeRecord* older)>;

  ChangeRecord() = default;
  template <class C, class M1, class M2, class M3>
  ChangeRecord(C* client, int (M1::*undo)(ChangeRecord*), int (M2::*commit)(ChangeRecord*),
               int (M3::*covers)(ChangeRecord*, ChangeRecord*))
      : ChangeRecord(client, BindAction(client, undo), BindAction(client, commit),
                     BindCovers(client, covers)) {}
  ChangeRecord(VObject* client, Action undo, Action commit, CoversTest covers)
      : client(client), undo(std::move(undo)), commit(std::move(commit)), covers(std::move(covers)) {}
  ChangeRecord(const ChangeRecord&) = delete;
  ChangeRecord& operator=(const ChangeRecord&) = delete;
  ~ChangeRecord() override;

  VObject* GetClient() const { return client; }

  // Each requires a client.
  int Undo();
  int Commit();
  int Covers(ChangeRecord* older);

 private:
  template <class C, class M>
  static Action BindAction(C* client, int (M::*method)(ChangeRecord*)) {
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the client's class");
    if (!method) return {};
    M* target = client;
    return [target, method](ChangeRecord* r) { return (target->*method)(r); };
  }
  template <class C, class M>
  static CoversTest BindCovers(C* client, int (M::*method)(ChangeRecord*, ChangeRecord*)) {
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the client's class");
    if (!method) return {};
    M* target = client;
    return [target, method](ChangeRecord* r, ChangeRecord* o) { return (target->*method)(r, o); };
  }

  VObject* client = nullptr;
  Action undo;
  Action commit;
  CoversTest covers;
};
VCLASS_EXTERN(ChangeRecord);
