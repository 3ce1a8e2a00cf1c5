/*
 * Checks the messages and return values of the class code test, then counting and rebuilding with
 * null, empty and filled collections.
 */
#include "Tarquil/framework/CheckHelpers.h"

#include <gtest/gtest.h>

#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "resources/StringTable.h"

TEST(CheckHelpers, VerifyClassCode) {
  // The texts come from the string table, so the language is fixed before they are compared.
  calib3::StringTableSetLanguage("en");
  VOrdCollect messages;
  EXPECT_EQ(VerifyClassCode("Cylinder", 0x5CB45D47, 0x5CB45D47, 1, &messages), 1);
  EXPECT_EQ(messages.count(), 0);
  EXPECT_EQ(VerifyClassCode("Cylinder", 0, 0x5CB45D47, 0, &messages), 0);
  // Any difference fails, not just a zero code; with repair set, the result is still 0 and only
  // the message changes.
  EXPECT_EQ(VerifyClassCode("CylinderMark", 1, 0x5CB45D48, 1, &messages), 0);
  ASSERT_EQ(messages.count(), 2);
  EXPECT_EQ(static_cast<VString*>(messages.idAt(0))->str(),
            "e A Cylinder object has incorrect class code so is probably corrupted.");
  EXPECT_EQ(static_cast<VString*>(messages.idAt(1))->str(),
            "r A CylinderMark object will be deleted or unlinked as it appears corrupted.");
  // The messages were made with new, and the plain list does not free them by itself.
  messages.deleteAll();
  calib3::StringTableSetLanguage("");
}

TEST(CheckHelpers, CountAndRebuild) {
  VOrdCollect empty;
  EXPECT_EQ(CountItems(nullptr), 0);
  EXPECT_EQ(CountItems(&empty), 0);
  RebuildCollection(&empty);
  EXPECT_EQ(empty.count(), 0);
  RebuildCollection(nullptr);
  VString a("a"), b("b");
  VOrdCollect c;
  c.add(&a);
  c.add(&b);
  RebuildCollection(&c);
  ASSERT_EQ(CountItems(&c), 2);
  // The same pointers in the same order: rebuilding renews the list, not its elements.
  EXPECT_EQ(c.idAt(0), &a);
  EXPECT_EQ(c.idAt(1), &b);
}
