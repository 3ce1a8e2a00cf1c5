/*
 * Checks the ordered collection through short strings, so that the order of the elements reads as
 * one word such as "abc". The fixture starts each test with a, b and c in the collection and d
 * outside it. The cases cover index limits, identity against equality, removal during a walk, and
 * copying of pointers rather than objects.
 */
#include "platform/classlib/VOrdCollect.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/classlib/VIterator.h"
#include "platform/classlib/VString.h"

namespace {

std::string contents(const VOrdCollect& c) {
  std::string out;
  VIterator it(c);
  while (VObject* o = it.next()) out += static_cast<VString*>(o)->str();
  return out;
}

class VOrdCollectTest : public ::testing::Test {
 protected:
  // The strings are fixture members, so deleteAll() must not be called on coll; they are declared
  // before it and outlive it.
  VString a{"a"}, b{"b"}, c{"c"}, d{"d"};
  VOrdCollect coll;
  void SetUp() override {
    coll.add(&a);
    coll.add(&b);
    coll.add(&c);
  }
};

TEST_F(VOrdCollectTest, InsertAtPlacesOrAppends) {
  struct Case {
    int index;
    const char* expected;
  };
  const Case cases[] = {{0, "dabc"}, {1, "adbc"}, {3, "abcd"}, {-1, "abcd"}, {4, "abcd"}, {99, "abcd"}};
  for (const Case& k : cases) {
    // Each case inserts into its own copy, so the cases do not affect one another.
    VOrdCollect copy(coll);
    EXPECT_EQ(copy.insertAt(k.index, &d), &d);
    EXPECT_EQ(contents(copy), k.expected) << k.index;
  }
  EXPECT_EQ(coll.add(nullptr), nullptr);
  EXPECT_EQ(coll.insertAt(0, nullptr), nullptr);
  EXPECT_EQ(coll.count(), 3);
}

TEST_F(VOrdCollectTest, RemoveAndReplace) {
  EXPECT_EQ(coll.removeSame(&d), nullptr);
  EXPECT_EQ(coll.removeSame(&b), &b);
  EXPECT_EQ(contents(coll), "ac");
  // The steps build on each other: the contents run from "ac" to "ad", "bd" and finally "d".
  // Failed calls in between must leave them unchanged.
  EXPECT_EQ(coll.replaceSame(&d, &b), nullptr);
  EXPECT_EQ(coll.replaceSame(&c, &d), &c);
  EXPECT_EQ(contents(coll), "ad");
  EXPECT_EQ(coll.replaceAt(0, &b), &a);
  EXPECT_EQ(coll.replaceAt(2, &a), nullptr);
  EXPECT_EQ(coll.replaceAt(-1, &a), nullptr);
  EXPECT_EQ(contents(coll), "bd");
  EXPECT_EQ(coll.removeAt(5), nullptr);
  EXPECT_EQ(coll.removeAt(0), &b);
  EXPECT_EQ(contents(coll), "d");
  EXPECT_EQ(coll.idAt(1), nullptr);
  EXPECT_EQ(coll.idAt(-1), nullptr);
}

TEST_F(VOrdCollectTest, SearchByEqualityOrIdentity) {
  // Equal to b in value but a different object, which tells the two kinds of search apart.
  VString otherB("b");
  EXPECT_EQ(coll.indexOf(&otherB), 1);
  EXPECT_EQ(coll.indexOfSame(&otherB), -1);
  EXPECT_EQ(coll.indexOfSame(&b), 1);
  EXPECT_EQ(coll.find(&otherB), &b);
  // Has to fail without removing b, or the next line would have nothing to find.
  EXPECT_EQ(coll.removeSame(&otherB), nullptr);  // identity only
  EXPECT_EQ(coll.remove(&otherB), &b);           // equality
  EXPECT_EQ(contents(coll), "ac");
}

TEST_F(VOrdCollectTest, IteratorEndsWithNullAndCanStepBack) {
  VIterator it(coll);
  std::string seen;
  while (VObject* o = it++) {
    seen += static_cast<VString*>(o)->str();
    if (o == &b) {
      coll.removeSame(o);  // remove while walking
      // After b is returned the position is 2, and the removal shifts c to index 1. Stepping back
      // to 1 makes the next step return c instead of ending the walk.
      it.back();
    }
  }
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(it.next(), nullptr);
  EXPECT_EQ(contents(coll), "ac");
  VOrdCollect empty;
  VIterator none(empty);
  EXPECT_EQ(none.next(), nullptr);
  EXPECT_EQ(none.current(), nullptr);
}

TEST_F(VOrdCollectTest, AssignmentCopiesElementsNotObjects) {
  VOrdCollect other;
  other.add(&d);
  other = coll;
  EXPECT_EQ(contents(other), "abc");
  EXPECT_EQ(other.idAt(0), &a);
  other = other;  // self-assignment keeps the elements
  EXPECT_EQ(other.count(), 3);
  coll.reset();
  EXPECT_EQ(coll.count(), 0);
  // Emptying the source leaves the copy intact, as each collection has its own list of pointers.
  EXPECT_EQ(other.count(), 3);
}

TEST(VOrdCollect, DeleteAllDeletesElements) {
  VOrdCollect coll;
  // Heap objects are needed here because deleteAll() calls delete on each element.
  coll.add(new VString("x"));
  coll.add(new VString("y"));
  coll.deleteAll();  // ASan reports a leak otherwise
  EXPECT_EQ(coll.count(), 0);
}

}  // namespace
