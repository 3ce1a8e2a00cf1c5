#include "platform/classlib/VArchiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "tests/support/ClassLibErrorRecorder.h"

namespace {

std::string bytesOf(const VArchiver& a) { return std::string(a.buffer().begin(), a.buffer().end()); }

std::string le(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

TEST(VArchiver, WorkedExampleByteForByte) {
  VString ab("ab");
  VOrdCollect coll;
  coll.add(&ab);
  coll.add(&ab);
  VArchiver a(1);
  ASSERT_TRUE(a.putObject(&coll, 0));
  std::string expected = std::string("Bc") + "VOrdCollect\r\n" + "o" + le(2) + "Bc" + "VObjArray\r\n" + "o" + le(2) +
                         "Bc" + "VString\r\n" + "o" + le(2) + std::string("ab\0", 3) + "BO" + le(2);
  EXPECT_EQ(bytesOf(a), expected);

  a.rewind();
  std::unique_ptr<VObject> top(a.getObject(nullptr));
  auto* back = dynamic_cast<VOrdCollect*>(top.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 2);
  EXPECT_EQ(back->idAt(0), back->idAt(1));  // one shared string
  auto* s = dynamic_cast<VString*>(back->idAt(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->str(), "ab");
  delete s;
}

}  // namespace
