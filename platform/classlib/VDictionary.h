#pragma once

#include "platform/classlib/VAssoc.h"
#include "platform/classlib/VSet.h"

// Keyed lookup: a set of VAssoc entries compared by key (isEqual and hash of the key).
// Keys and values are not owned. Entries made by atKeyPut are owned by the dictionary;
// entries read from an archive belong, like every object read, to the reader (deleteAll
// deletes keys, values and every entry). Iterating gives the VAssoc entries.
//
//   VDictionary names;
//   names.atKeyPut(new VString("UC_MarkOne"), cursor);
//   VString probe("UC_MarkOne");
//   VObject* c = names.getValueAtKey(&probe);
class VDictionary : public VSet {
  VCLASS_DECLARE(VDictionary);

 public:
  VDictionary() = default;
  VDictionary(const VDictionary&) = delete;
  VDictionary& operator=(const VDictionary&) = delete;
  ~VDictionary() override;

  // Sets the value of `key` (adding an entry when the key is new); the previous value or null.
  VObject* atKeyPut(VObject* key, VObject* value);
  // The value stored for a key equal to `key`, or null.
  VObject* getValueAtKey(const VObject* key) const;
  // The stored key object equal to `key`, or null.
  VObject* getKey(const VObject* key) const;
  VAssoc* assocAt(int i) const;
  // Removes the entry of `key`; its value, or null. The key object is not deleted.
  VObject* removeKey(const VObject* key);

  // Adds an entry (a VAssoc) that the caller keeps owning; null when not an assoc or present.
  VObject* add(VObject* assoc) override;
  VObject* remove(const VObject* key) override;  // the removed entry's value; see removeKey

  void reset() override;  // deletes owned entries; keys and values stay
  void deleteAll();       // deletes keys, values and entries

  bool copyFrom(const VObject*) override { return false; }
  void getFrom(VArchiver& archiver) override;

 private:
  std::vector<VObject*> owned;  // entries made by atKeyPut
  void dropOwned(VObject* assoc);
};

VCLASS_EXTERN(VDictionary);
