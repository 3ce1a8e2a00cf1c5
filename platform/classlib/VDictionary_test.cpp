/*
 * Tests sets and dictionaries with string keys, using separate but equal strings as probes to show
 * that matching goes by value, not address. Most objects live on the stack because the collections
 * do not own them; only the deleteAll test uses heap objects.
 */
#include "platform/classlib/VDictionary.h"

#include <gtest/gtest.h>

#include "platform/classlib/VIterator.h"
#include "platform/classlib/VSet.h"
#include "platform/classlib/VString.h"

namespace {

TEST(VSet, HoldsOneOfEachValue) {
  VString a("a"), a2("a"), b("b");
  VSet set;
  EXPECT_EQ(set.add(&a), &a);
  EXPECT_EQ(set.add(&a2), nullptr);  // equal value already there
  EXPECT_EQ(set.add(&b), &b);
  EXPECT_EQ(set.add(nullptr), nullptr);
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.find(&a2), &a);
  // Removal returns the stored object, not the equal probe passed in.
  EXPECT_EQ(set.remove(&a2), &a);
  EXPECT_FALSE(set.contains(&a));
  EXPECT_EQ(set.remove(&a), nullptr);
  // The iterator starts after the removal, so it must give only the remaining element and then
  // null.
  VIterator it(set);
  EXPECT_EQ(it.next(), &b);
  EXPECT_EQ(it.next(), nullptr);
}

TEST(VDictionary, KeyedLookup) {
  VString k1("one"), k2("two"), v1("1"), v2("2"), v3("3");
  VDictionary dict;
  EXPECT_EQ(dict.atKeyPut(&k1, &v1), nullptr);
  EXPECT_EQ(dict.atKeyPut(&k2, &v2), nullptr);
  VString probe("one");
  EXPECT_EQ(dict.atKeyPut(&probe, &v3), &v1);  // replaces the value, keeps the key
  EXPECT_EQ(dict.count(), 2);
  EXPECT_EQ(dict.getValueAtKey(&probe), &v3);
  EXPECT_EQ(dict.getKey(&probe), &k1);
  VString missing("three");
  EXPECT_EQ(dict.getValueAtKey(&missing), nullptr);
  EXPECT_EQ(dict.removeKey(&probe), &v3);
  EXPECT_EQ(dict.getValueAtKey(&probe), nullptr);
  EXPECT_EQ(dict.count(), 1);
  ASSERT_NE(dict.assocAt(0), nullptr);
  // With "one" removed, the entry for "two" is the only one left and so sits at position 0.
  EXPECT_EQ(dict.assocAt(0)->key(), &k2);
}

TEST(VDictionary, DeleteAllDeletesKeysAndValues) {
  VDictionary dict;
  dict.atKeyPut(new VString("k"), new VString("v"));
  // A null value is allowed, and deleteAll must cope with it.
  dict.atKeyPut(new VString("k2"), nullptr);
  dict.deleteAll();  // ASan reports a leak otherwise
  EXPECT_EQ(dict.count(), 0);
}

}  // namespace
