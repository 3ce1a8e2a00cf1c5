/*
 * Checks the result pointer before, after and beyond the life of an algorithm, and creation of the
 * class by name.
 */
#include "Tarquil/numerics/Transform.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/classlib/VClassRecord.h"
#include "platform/classlib/VString.h"

namespace {

// A run that hands its caller a new object.
class MakesString : public Transform {
 public:
  int Run() {
    result = new VString("done");
    return 1;
  }
};

TEST(Transform, ResultIsNullUntilARunAndOutlivesTheAlgorithm) {
  std::unique_ptr<VObject> taken;
  {
    MakesString t;
    EXPECT_EQ(t.GetResult(), nullptr);
    ASSERT_EQ(t.Run(), 1);
    // The caller takes ownership here, before t is destroyed, so the string is freed exactly once.
    taken.reset(t.GetResult());
  }
  EXPECT_EQ(static_cast<VString*>(taken.get())->str(), "done");
  std::unique_ptr<VObject> made(createByName("Transform"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isA(TransformCls));
  EXPECT_EQ(static_cast<Transform*>(made.get())->GetResult(), nullptr);
}

}  // namespace
