/*
 * Tests the archive form and HLS conversion of Colour, and the version check that its reading
 * relies on. Archives are written in memory and, for the failing cases, altered or cut short
 * before they are read back.
 */
#include "Tarquil/framework/Colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/Exceptions.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ClassLibErrorRecorder.h"

TEST(Colour, ArchiveRoundTripAndVersionCheck) {
  Colour c(200, 10, 255);
  VArchiver out(1);
  ASSERT_TRUE(out.putObject(&c, 0));
  VArchiver in(out.buffer().data(), out.buffer().size());
  std::unique_ptr<VObject> back(in.getObject(nullptr));
  auto* read = dynamic_cast<Colour*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == c);

  // The body: version 1.0, then red, green, blue.
  std::vector<std::uint8_t> bytes = out.buffer();
  // The body is 11 bytes: eight for the version and three for the components. Counting from the
  // end avoids depending on the length of the head, and the version is overwritten at size - 11
  // below.
  ASSERT_GE(bytes.size(), 11u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 3, bytes.end()),
            (std::vector<std::uint8_t>{200, 10, 255}));
  double v11 = 1.1;
  std::memcpy(bytes.data() + bytes.size() - 11, &v11, sizeof v11);
  VArchiver bad(bytes.data(), bytes.size());
  EXPECT_THROW(std::unique_ptr<VObject>(bad.getObject(nullptr)), VersionException);
}

TEST(Colour, ToHLS) {
  const struct {
    Colour c;
    double hue, saturation, lightness;
  } cases[] = {
      {Colour(255, 0, 0), 1.0, 1.0, 0.498046875},
      {Colour(255, 255, 0), 1.0 / 6.0, 1.0, 0.498046875},
      {Colour(0, 0, 0), 0.0, 0.0, 0.0},
      {Colour(128, 128, 128), 0.0, 0.0, 0.5},
      {Colour(0, 0, 255), 4.0 / 6.0, 1.0, 0.498046875},
  };
  for (const auto& t : cases) {
    // The starting values lie outside the results, so an output left unset shows up, also for
    // black and grey, which return early.
    double h = -1, s = -1, l = -1;
    t.c.ToHLS(h, s, l);
    EXPECT_DOUBLE_EQ(h, t.hue) << int{t.c.Red()} << "," << int{t.c.Green()} << "," << int{t.c.Blue()};
    EXPECT_DOUBLE_EQ(s, t.saturation);
    EXPECT_DOUBLE_EQ(l, t.lightness);
  }
}

// Both ends of the range are accepted. NaN needs its own case because every ordered comparison
// with it is false, so a test for too low or too high alone would let it through.
TEST(ReadArchiveVersion, AcceptsItsRangeOnly) {
  const struct {
    double stored;
    bool accepted;
  } cases[] = {{1.0, true}, {1.8, true}, {1.4, true}, {0.9, false}, {1.9, false}, {NAN, false}};
  for (const auto& c : cases) {
    VArchiver out(1);
    out.putDouble(c.stored);
    VArchiver in(out.buffer().data(), out.buffer().size());
    try {
      // The stored version is given back unchanged, so a reader can tell 1.4 from 1.8.
      EXPECT_EQ(ReadArchiveVersion(in, ColourCls, 1.0, 1.8), c.stored);
      EXPECT_TRUE(c.accepted) << c.stored;
    } catch (const VersionException& e) {
      EXPECT_FALSE(c.accepted) << c.stored;
      EXPECT_STREQ(e.GetClassName(), "Colour");
      // The exception reports the upper end of the range as the current version.
      EXPECT_FLOAT_EQ(e.GetCurrentVersion(), 1.8f);
      if (c.stored == 1.9) {
        EXPECT_FLOAT_EQ(e.GetFoundVersion(), 1.9f);
      }
    }
  }
  VArchiver out(1);
  out.putDouble(2.0);
  VArchiver in(out.buffer().data(), out.buffer().size());
  try {
    // Without a class the exception still carries a name that can be printed.
    ReadArchiveVersion(in, nullptr, 1.0, 1.8);
    FAIL();
  } catch (const VersionException& e) {
    EXPECT_STREQ(e.GetClassName(), "unnamed");
  }
}

TEST(ReadArchiveVersion, DamagedArchiveGivesLowestAndStaysFailed) {
  ClassLibErrorRecorder errors;
  std::uint8_t three[3] = {1, 2, 3};
  VArchiver shortArchive(three, sizeof three);
  // Three bytes cannot hold the eight of a double. This gives the lowest version instead of
  // throwing, so a caller has to look at the archive's error code to notice the failure.
  EXPECT_EQ(ReadArchiveVersion(shortArchive, ColourCls, 1.0, 1.8), 1.0);
  EXPECT_NE(shortArchive.errorCode(), 0);
  EXPECT_EQ(errors.texts.size(), 1u);
}
