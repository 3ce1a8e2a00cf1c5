/*
 * Tests class registration, ancestry, lookup by name and the default behaviour of VObject. The
 * small class tree at the top is registered with the same macros that library classes use, so its
 * records are already in the table when the tests run. One test adds and drops a temporary record
 * and compares the table's count before and after, since the table is shared by the whole program.
 */
#include "platform/classlib/VClassRecord.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VPathString.h"
#include "platform/classlib/VString.h"
#include "tests/support/ClassLibErrorRecorder.h"

// A small tree: Base <- Middle <- Leaf, and an abstract class.
class RecBase : public VObject {
  VCLASS_DECLARE(RecBase);
};
class RecMiddle : public RecBase {
  VCLASS_DECLARE(RecMiddle);
};
class RecLeaf : public RecMiddle {
  VCLASS_DECLARE(RecLeaf);
};
class RecAbstract : public VObject {
  VCLASS_DECLARE(RecAbstract);
};
// Not registered: reports its parent's class.
class RecUnregistered : public RecLeaf {};

VCLASS_EXTERN(RecBase);
VCLASS_EXTERN(RecMiddle);
VCLASS_EXTERN(RecLeaf);
VCLASS_EXTERN(RecAbstract);

// The definitions cover the plain, renamed and abstract forms of the macro; RecLeaf is archived as
// "RecLeafName", which the lookup test relies on.
VCLASS_DEFINE(RecBase, VObject)
VCLASS_DEFINE(RecMiddle, RecBase)
VCLASS_DEFINE_NAMED(RecLeaf, RecMiddle, "RecLeafName")
VCLASS_DEFINE_ABSTRACT(RecAbstract, VObject)

namespace {

TEST(VClassRecord, KindOfFollowsParents) {
  struct Case {
    VClassRecord* cls;
    VClassRecord* other;
    bool kind;
  };
  // The cases cover a class against itself, a parent, a distant ancestor, a descendant, an
  // unrelated class and null. Kinship runs one way only: a leaf is a base, but a base is not a
  // leaf.
  const Case cases[] = {
      {RecLeafCls, RecLeafCls, true},    {RecLeafCls, RecMiddleCls, true},  {RecLeafCls, RecBaseCls, true},
      {RecLeafCls, VObjectCls, true},    {RecBaseCls, RecLeafCls, false},   {RecLeafCls, RecAbstractCls, false},
      {VPathStringCls, VStringCls, true}, {VStringCls, VPathStringCls, false}, {RecLeafCls, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cls->isKindOf(c.other), c.kind) << c.cls->name() << " / " << (c.other ? c.other->name() : "null");
  }
}

TEST(VClassRecord, ObjectsReportTheirRecords) {
  RecLeaf leaf;
  RecUnregistered unreg;
  EXPECT_EQ(leaf.getClass(), RecLeafCls);
  EXPECT_STREQ(leaf.className(), "RecLeafName");
  EXPECT_TRUE(leaf.isA(RecBaseCls));
  EXPECT_FALSE(leaf.isA(VStringCls));
  EXPECT_FALSE(leaf.isA(nullptr));
  // Without its own getClass override the class inherits the one from RecLeaf, so its objects pass
  // for RecLeaf.
  EXPECT_EQ(unreg.getClass(), RecLeafCls);
  EXPECT_EQ(RecMiddleCls->parent(0), RecBaseCls);
  EXPECT_EQ(RecMiddleCls->parent(1), nullptr);
  EXPECT_EQ(RecMiddleCls->ownSize(), sizeof(RecMiddle) - sizeof(RecBase));
  // VObject has no parent to subtract, so its own size is its full size.
  EXPECT_EQ(VObjectCls->ownSize(), sizeof(VObject));
}

TEST(VClassRecord, LookupByExactName) {
  EXPECT_EQ(findClass("RecLeafName"), RecLeafCls);
  EXPECT_EQ(findClass("RecLeaf"), nullptr);  // registered under its own name
  EXPECT_EQ(findClass("vstring"), nullptr);  // case matters
  EXPECT_EQ(findClass("VString"), VStringCls);
  EXPECT_EQ(findClass(""), nullptr);
  EXPECT_EQ(findClass(nullptr), nullptr);

  std::unique_ptr<VObject> made(createByName("RecMiddle"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getClass(), RecMiddleCls);
  // The cast proves that the factory made a real RecMiddle, not merely an object that reports that
  // record.
  EXPECT_NE(dynamic_cast<RecMiddle*>(made.get()), nullptr);
  EXPECT_EQ(createByName("RecAbstract"), nullptr);
  EXPECT_EQ(createByName("NoSuchClass"), nullptr);
}

TEST(VClassRecord, LibraryClassesAreRegistered) {
  for (const char* name : {"VObject", "VString", "VPathString", "VObjArray", "VOrdCollect", "VSet", "VDictionary",
                           "VAssoc", "VArchiver"}) {
    VClassRecord* r = findClass(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_STREQ(r->name(), name);
  }
}

TEST(VClassRecord, RecordsLeaveTheTableWhenDestroyed) {
  int before = VClassTable::instance().count();
  VClassRecord* ptr = nullptr;
  {
    // The null factory is harmless here because the test never makes an instance. The inner scope
    // ends the record's life before the final checks.
    VClassRecord temp(&ptr, "RecTemporary", nullptr, 8, &VObjectCls);
    EXPECT_EQ(ptr, &temp);
    EXPECT_EQ(findClass("RecTemporary"), &temp);
    EXPECT_EQ(VClassTable::instance().count(), before + 1);
  }
  EXPECT_EQ(findClass("RecTemporary"), nullptr);
  EXPECT_EQ(VClassTable::instance().count(), before);
}

TEST(VObject, DefaultsCopyNothingAndCompareByAddress) {
  RecBase a, b;
  EXPECT_FALSE(a.copyTo(&b));
  EXPECT_FALSE(a.copyFrom(&b));
  EXPECT_TRUE(a.isEqual(&a));
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compare(&a), 0);
  // Swapping the operands must flip the sign and keep the magnitude, so a result of 1 one way has
  // to be -1 the other.
  EXPECT_EQ(a.compare(&b), -b.compare(&a));
  EXPECT_NE(a.compare(&b), 0);
  // The top bit of a default hash must be clear, so the value stays non-negative when held as a
  // signed 32-bit number.
  EXPECT_EQ(a.hash() & 0x80000000u, 0u);
  auto* heap = new RecBase;
  EXPECT_TRUE(heap->free());  // ASan checks it is gone
}

TEST(VObject, ErrorGoesToTheHandlerWithItsCaption) {
  // The recorder has to exist before the error is raised, as it collects the texts and captions
  // checked below.
  ClassLibErrorRecorder errors;
  RecBase a;
  a.error("something broke");
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0], "something broke");
  EXPECT_EQ(errors.captions[0], "ERROR!");
}

TEST(VObject, TrackingFlagIsCopied) {
  VString a("x");
  a.setTrackingFlag(1);
  // The copy constructor carries the flag over, while a newly made string starts at 0.
  VString b(a);
  EXPECT_EQ(b.trackingFlag(), 1);
  EXPECT_EQ(VString().trackingFlag(), 0);
}

}  // namespace
