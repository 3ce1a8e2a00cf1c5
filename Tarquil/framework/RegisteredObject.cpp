/*
 * Keeps the listener's half of the two-way link with Registration. AttachTo and DetachFrom update
 * both halves, while RemoveRegistration changes only this one, since a dying Registration calls
 * it.
 */
#include "Tarquil/framework/RegisteredObject.h"

#include <algorithm>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Registration.h"

VCLASS_DEFINE(RegisteredObject, VObject)

RegisteredObject::~RegisteredObject() {
  std::vector<Registration*> all;
  all.swap(registrations);
  for (Registration* registration : all) registration->RemoveListener(this);
}

void RegisteredObject::AttachTo(Registration& registration) {
  // Stays true after the last detach, so RemoveRegistration asserts only for a listener that never
  // attached.
  listMade = true;
  if (std::find(registrations.begin(), registrations.end(), &registration) != registrations.end()) {
    return;
  }
  registration.AddListener(this);
  registrations.push_back(&registration);
}

void RegisteredObject::DetachFrom(Registration& registration) {
  RemoveRegistration(&registration);
  registration.RemoveListener(this);
}

void RegisteredObject::RemoveRegistration(Registration* registration) {
  if (!listMade) ReportRuntimeAssertion("registrations", __FILE__, __LINE__);
  auto it = std::find(registrations.begin(), registrations.end(), registration);
  if (it != registrations.end()) registrations.erase(it);
}

int RegisteredObject::Notify(VObject* sender, RegisteredChange* hint) {
  if (!client) ReportRuntimeAssertion("client", __FILE__, __LINE__);
  // A client without a callable is allowed and gives 0.
  return method ? method(sender, hint) : 0;
}
