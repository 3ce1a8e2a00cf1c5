#pragma once

// A listener of change notification: a client object and one of its member functions,
// int Client::Method(VObject* sender, RegisteredChange* hint). See Registration.h.

#include <functional>
#include <type_traits>
#include <vector>

#include "platform/classlib/VObject.h"

class Registration;
class RegisteredChange;

class RegisteredObject : public VObject {
  VCLASS_DECLARE(RegisteredObject);

 public:
  using Method = std::function<int(VObject* sender, RegisteredChange* hint)>;

  RegisteredObject() = default;
  template <class C, class M>
  RegisteredObject(int (M::*method)(VObject*, RegisteredChange*), C* client)
      : RegisteredObject(Bind(method, client), client) {}
  template <class C, class M>
  RegisteredObject(Registration& registration, int (M::*method)(VObject*, RegisteredChange*),
                   C* client)
      : RegisteredObject(Bind(method, client), client) {
    AttachTo(registration);
  }
  // A callable with a client that identifies the listener.
  RegisteredObject(Method method, const void* client) : method(std::move(method)), client(client) {}
  RegisteredObject(const RegisteredObject&) = delete;
  RegisteredObject& operator=(const RegisteredObject&) = delete;
  ~RegisteredObject() override;

  // Attaches to registration once; a second attach to the same one does nothing.
  void AttachTo(Registration& registration);
  // Detaches from registration on both sides.
  void DetachFrom(Registration& registration);
  // Drops registration from this side only (the registration is going away). The
  // listener must have been attached before.
  void RemoveRegistration(Registration* registration);

  // Calls the client's method; the client must be set.
  int Notify(VObject* sender, RegisteredChange* hint);

  // The registrations this listener is attached to (empty when none ever was).
  const std::vector<Registration*>& GetRegistrations() const { return registrations; }
  const void* GetClient() const { return client; }

 private:
  template <class C, class M>
  static Method Bind(int (M::*method)(VObject*, RegisteredChange*), C* client) {
    static_assert(std::is_base_of_v<M, C>, "the method must belong to the client's class");
    M* target = client;
    return [method, target](VObject* sender, RegisteredChange* hint) {
      return (target->*method)(sender, hint);
    };
  }

  Method method;
  const void* client = nullptr;
  std::vector<Registration*> registrations;
  bool listMade = false;
};
VCLASS_EXTERN(RegisteredObject);
