/*
 * Checks the code-to-cause tables of the exceptions against plain numbers, so that a renumbered
 * constant shows up as a failure, and checks that details survive construction.
 */
#include "Tarquil/framework/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

// Sub-code 0x87 has no constant and stands for values outside the known set, which must give kind
// 0.
TEST(MathException, KindOfEachSubCode) {
  const struct {
    int subCode;
    int kind;
  } cases[] = {
      {0x81, 1}, {0x84, 2}, {0x85, 3}, {0x83, 4},  // the four reported faults
      {0, 0},    {0x82, 0}, {0x86, 0}, {0x87, 0},  // explicit throw, denormal, inexact, other
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MathException(c.subCode).GetKind(), c.kind) << "sub-code " << c.subCode;
  }
}

// Catching by base reference keeps the derived object whole, so the virtual what() still gives the
// MathException text.
TEST(MathException, CaughtAsFrameworkException) {
  try {
    throw MathException(MathException::kZeroDivide);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Divide by zero");
    return;
  }
  FAIL();
}

TEST(VersionException, KeepsValuesAndNamesMissingClassUnnamed) {
  VersionException named(1.9f, "Camera", 1.8f);
  EXPECT_FLOAT_EQ(named.GetFoundVersion(), 1.9f);
  EXPECT_STREQ(named.GetClassName(), "Camera");
  EXPECT_FLOAT_EQ(named.GetCurrentVersion(), 1.8f);
  EXPECT_STREQ(VersionException(2.0f, nullptr, 1.0f).GetClassName(), "unnamed");
}

TEST(FileException, CauseFromErrno) {
  const struct {
    int err;
    // EIO has no entry of its own and shows the fallback to generic, 1.
    int cause;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EROFS, 5}, {ENOSPC, 13}, {EIO, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileException::CauseFromErrno(c.err), c.cause) << "errno " << c.err;
  }
  FileException e(FileException::diskFull, "/tmp/x.cam");
  EXPECT_EQ(e.GetCause(), 13);
  EXPECT_EQ(e.GetFileName(), "/tmp/x.cam");
}
