#pragma once

#include <cstdint>

#include "platform/classlib/VObject.h"

// Key and value pair of a dictionary; neither is owned. Equality and hash are the key's.
// Archived as the key record and then the value record (both tracked).
class VAssoc : public VObject {
  VCLASS_DECLARE(VAssoc);

 public:
  VAssoc() = default;
  VAssoc(VObject* key, VObject* value) : keyObj(key), valueObj(value) {}
  ~VAssoc() override;

  VObject* key() const { return keyObj; }
  VObject* value() const { return valueObj; }
  void setKey(VObject* key) { keyObj = key; }
  void setValue(VObject* value) { valueObj = value; }

  bool isEqual(const VObject* other) const override;  // keys equal (other an assoc or a key)
  std::uint32_t hash() const override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 private:
  VObject* keyObj = nullptr;
  VObject* valueObj = nullptr;
};

// Integer key with an integer value and an object value (not owned), for lookups by
// number. Equal to another VIntAssoc with the same key. Archived as the key and the
// integer value (longs); the object value is not archived.
class VIntAssoc : public VObject {
  VCLASS_DECLARE(VIntAssoc);

 public:
  VIntAssoc() = default;
  VIntAssoc(std::int32_t key, VObject* value) : keyValue(key), valueObj(value) {}
  VIntAssoc(std::int32_t key, std::int32_t number) : keyValue(key), number(number) {}
  ~VIntAssoc() override;

  std::int32_t key() const { return keyValue; }
  VObject* value() const { return valueObj; }
  std::int32_t intValue() const { return number; }
  void setKey(std::int32_t key) { keyValue = key; }
  void setValue(VObject* value) { valueObj = value; }
  void setIntValue(std::int32_t value) { number = value; }

  bool isEqual(const VObject* other) const override;
  std::uint32_t hash() const override { return static_cast<std::uint32_t>(keyValue) & 0x7fffffffu; }
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 private:
  std::int32_t keyValue = 0;
  std::int32_t number = 0;
  VObject* valueObj = nullptr;
};

VCLASS_EXTERN(VAssoc);
VCLASS_EXTERN(VIntAssoc);
