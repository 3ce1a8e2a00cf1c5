/*
 * Checks element storage and archiving for VContainer and VPointArray. Both tests fill an object,
 * probe its edges and then send it through an archive with a shared helper, comparing the copy
 * with the source.
 */
#include "platform/classlib/VContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VPointArray.h"

namespace {

// Writes the object, rewinds the same archiver and reads it back as T. The caller owns the result
// and gets the archive's error code through `error`.
template <class T>
std::unique_ptr<T> roundTrip(const T& object, int* error) {
  VArchiver a(1);
  a.putObject(&object, 0);
  a.rewind();
  std::unique_ptr<T> back(a.getObjectAs<T>());
  *error = a.errorCode();
  return back;
}

}  // namespace

TEST(VContainer, ElementsAreBlocksOfTheElementSize) {
  VContainer c(3, 2);
  EXPECT_EQ(c.count(), 2);
  EXPECT_EQ(c.elementSize(), 3);
  // Element 1 covers bytes 3 to 5, and must survive the growth from 6 to 12 bytes.
  std::memcpy(c.elementAt(1), "xyz", 3);
  ASSERT_TRUE(c.resize(4));
  EXPECT_EQ(std::memcmp(c.elementAt(1), "xyz", 3), 0);
  EXPECT_EQ(c.elementAt(3)[2], 0);  // new elements are zero
  EXPECT_EQ(c.elementAt(4), nullptr);
  EXPECT_EQ(c.elementAt(-1), nullptr);
  EXPECT_FALSE(c.resize(-1));
  EXPECT_FALSE(c.resize(0x7fffffff));  // more bytes than a size can say
  EXPECT_EQ(c.count(), 4);

  int error = -1;
  auto back = roundTrip(c, &error);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(back->isEqual(&c));
}

TEST(VPointArray, PointsInUseGrowAndRoundTrip) {
  VPointArray p;
  // Twenty additions to a default array exercise growth; the negative y values check that signs
  // survive archiving.
  for (int i = 0; i < 20; ++i) p.add({i, -i * 1000});
  EXPECT_EQ(p.count(), 20);
  EXPECT_GE(p.capacity(), 20);
  EXPECT_EQ(p.at(7), (VPointArray::Point{7, -7000}));
  EXPECT_EQ(p.at(20), (VPointArray::Point{}));
  p.setAt(0, {5, 6});
  EXPECT_EQ(p.at(0), (VPointArray::Point{5, 6}));

  int error = -1;
  auto back = roundTrip(p, &error);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(back->count(), 20);
  EXPECT_EQ(back->capacity(), p.capacity());
  EXPECT_TRUE(back->isEqual(&p));
  EXPECT_EQ(back->at(19), (VPointArray::Point{19, -19000}));
}
