#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

// The name group (layer) of features and points.
class ObjectName : public VObject {
  VCLASS_DECLARE(ObjectName);

 public:
  ObjectName();  // the default name, not user-given
  explicit ObjectName(const char* text);  // user-given
  ObjectName(const ObjectName& other);
  ObjectName& operator=(const ObjectName& other);
  ~ObjectName() override;

  VString& GetName() { return name; }
  const VString& GetName() const { return name; }
  void SetName(const VString& n) { name = n; }
  int IsUserGiven() const { return userGiven; }
  void SetUserGiven(int flag) { userGiven = flag; }
  // True when both are user-given or both are not.
  bool operator==(const ObjectName& other) const { return userGiven == other.userGiven; }

  static ObjectName& DefaultObjectName();

  // The live instances (for what a failed read left behind).
  static bool IsLive(const ObjectName* o);
  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetAll();

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  VString name;
  int userGiven = 0;
};
VCLASS_EXTERN(ObjectName);
