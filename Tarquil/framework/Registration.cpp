/*
 * Keeps the listeners as bare pointers that it does not own. RemoveListener changes this side
 * only; DetachListener and the destructor also call RemoveRegistration, so the listener forgets
 * this object too.
 */
#include "Tarquil/framework/Registration.h"

#include <algorithm>

#include "Tarquil/framework/RegisteredObject.h"

VCLASS_DEFINE(Registration, VObject)

Registration::~Registration() {
  if (alive) *alive = false;
  std::vector<RegisteredObject*> all;
  all.swap(listeners);
  for (RegisteredObject* listener : all) listener->RemoveRegistration(this);
}

void Registration::AddListener(RegisteredObject* listener) {
  listMade = true;
  if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
    listeners.push_back(listener);
  }
}

void Registration::RemoveListener(RegisteredObject* listener) {
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
}

void Registration::DetachListener(RegisteredObject* listener) {
  RemoveListener(listener);
  listener->RemoveRegistration(this);
}

void Registration::NotifyListeners(VObject* sender) { NotifyChange(sender, nullptr); }

void Registration::NotifyChange(VObject* sender, RegisteredChange* hint) {
  if (listeners.empty()) return;
  if (!alive) alive = std::make_shared<bool>(true);
  // This local copy outlives the object, so the flag can still be read after a listener deletes
  // the registration. It must be tested before the member list is touched.
  std::shared_ptr<bool> stillAlive = alive;
  const std::vector<RegisteredObject*> snapshot = listeners;
  for (RegisteredObject* listener : snapshot) {
    if (!*stillAlive) return;
    // Also skips listeners destroyed meanwhile, whose destructors took them off the list.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
    listener->Notify(sender, hint);
  }
}
