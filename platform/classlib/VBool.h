/*
 * Wraps a bool as a VObject so that it can be copied, compared, hashed and archived through the
 * common interface.
 */
#pragma once

#include "platform/classlib/VObject.h"

// A true or false value as an object. Archived as a long, 0 or 1.
class VBool : public VObject {
  VCLASS_DECLARE(VBool);

 public:
  VBool() = default;
  explicit VBool(bool value) : state(value) {}
  ~VBool() override;

  bool value() const { return state; }
  void setValue(bool value) { state = value; }

  void reset() override { state = false; }
  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  bool isEqual(const VObject* other) const override;
  // Depends on the state alone, as isEqual does, so equal objects hash alike: 1 for true, 0 for
  // false.
  std::uint32_t hash() const override { return state ? 1u : 0u; }
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 private:
  bool state = false;
};

VCLASS_EXTERN(VBool);
