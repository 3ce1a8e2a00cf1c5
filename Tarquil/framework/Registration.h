#pragma once

// Change notification. An observable object embeds a Registration, the list of its
// listeners; a listener is a RegisteredObject naming a client and one of its member
// functions. After a change the object calls NotifyChange(this, &hint) (or
// NotifyListeners(this) without a hint); every listener runs at once, in the order
// it attached. Either side may be destroyed first: each destructor unlinks the other.
//
//   class PhotoList {
//     RegisteredObject listener{&PhotoList::OnProject, this};
//     int OnProject(VObject* sender, RegisteredChange* hint);
//    public:
//     void Watch(Project& p) { listener.AttachTo(p.GetRegistration()); }
//   };

#include <memory>
#include <vector>

#include "platform/classlib/VObject.h"

class RegisteredChange;
class RegisteredObject;

class Registration : public VObject {
  VCLASS_DECLARE(Registration);

 public:
  Registration() = default;
  // A copy of an object does not copy its listeners.
  Registration(const Registration&) : VObject() {}
  Registration& operator=(const Registration&) { return *this; }
  ~Registration() override;

  // Adds listener at the end unless it is already in the list.
  void AddListener(RegisteredObject* listener);
  // Removes listener from this side only.
  void RemoveListener(RegisteredObject* listener);
  // Removes listener from both sides.
  void DetachListener(RegisteredObject* listener);

  // Calls every listener with (sender, null) / (sender, hint). The list is walked over
  // a copy: a listener may detach itself or others, or attach new ones (called from
  // the next notification on); a listener detached before its turn is not called.
  void NotifyListeners(VObject* sender);
  void NotifyChange(VObject* sender, RegisteredChange* hint);

  // Listeners in attach order (empty when none ever attached).
  const std::vector<RegisteredObject*>& GetListeners() const { return listeners; }
  bool HasListenerList() const { return listMade; }

 private:
  std::vector<RegisteredObject*> listeners;
  bool listMade = false;
  // Set to false when the registration dies while it is notifying.
  std::shared_ptr<bool> alive;
};
VCLASS_EXTERN(Registration);
