#pragma once

// Change hints: small objects a sender builds on the stack for one notification, so
// that listeners learn what changed. Listeners tell them apart with isA:
//
//   int View::OnChange(VObject* sender, RegisteredChange* hint) {
//     if (hint && hint->isA(CollectionRegChngCls)) {
//       auto* c = static_cast<CollectionRegChng*>(hint);
//       if (c->GetKind() == CollectionRegChng::kAdded) Show(c->GetElement());
//     }
//     return 1;
//   }

#include "platform/classlib/VObject.h"

class RegisteredChange : public VObject {
  VCLASS_DECLARE(RegisteredChange);
};
VCLASS_EXTERN(RegisteredChange);

// An element was added to (kind 0) or removed from (kind 1) a collection.
class CollectionRegChng : public RegisteredChange {
  VCLASS_DECLARE(CollectionRegChng);

 public:
  static constexpr int kAdded = 0;
  static constexpr int kRemoved = 1;

  CollectionRegChng() = default;
  CollectionRegChng(int kind, VObject* element) : kind(kind), element(element) {}
  CollectionRegChng(const CollectionRegChng& other) = default;

  int GetKind() const { return kind; }
  VObject* GetElement() const { return element; }

 private:
  int kind = 0;
  VObject* element = nullptr;
};
VCLASS_EXTERN(CollectionRegChng);

// An object point's control status (kind 1) or computed position (kind 0) changed.
class ObjectPointRegChng : public RegisteredChange {
  VCLASS_DECLARE(ObjectPointRegChng);

 public:
  static constexpr int kPosition = 0;
  static constexpr int kControl = 1;

  ObjectPointRegChng() = default;
  explicit ObjectPointRegChng(int kind) : kind(kind) {}
  int GetKind() const { return kind; }

 private:
  int kind = 0;
};
VCLASS_EXTERN(ObjectPointRegChng);

// A material or name changed.
class PropertyChange : public RegisteredChange {
  VCLASS_DECLARE(PropertyChange);

 public:
  PropertyChange() = default;
};
VCLASS_EXTERN(PropertyChange);

// A mark's image position changed.
class MovementRegChng : public RegisteredChange {
  VCLASS_DECLARE(MovementRegChng);

 public:
  MovementRegChng() = default;
};
VCLASS_EXTERN(MovementRegChng);
