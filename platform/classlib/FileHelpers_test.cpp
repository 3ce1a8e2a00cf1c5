/*
 * Runs the file helpers against the real file system. One test follows a temporary file from
 * creation to removal and then checks the failure values on the same path; the other checks how
 * temporary files are named.
 */
#include "platform/classlib/FileHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

TEST(FileHelpers, QueriesOnAFileAndOnNothing) {
  std::string path = classlib::MakeTempFile("", "helpers", ".bin");
  ASSERT_FALSE(path.empty());
  { std::ofstream(path, std::ios::binary) << "12345"; }
  EXPECT_TRUE(classlib::FileExists(path));
  EXPECT_EQ(classlib::FileSize(path), 5);
  // A minute's slack allows for a file-system clock that differs from time().
  EXPECT_LE(std::abs(std::difftime(classlib::FileModificationTime(path), std::time(nullptr))), 60.0);
  EXPECT_GT(classlib::FreeDiskSpace(path), 0.0);
  EXPECT_GT(classlib::FreeDiskSpace(classlib::TempDirectory()), 0.0);
  EXPECT_TRUE(classlib::RemoveFile(path));

  EXPECT_FALSE(classlib::FileExists(path));
  EXPECT_EQ(classlib::FileSize(path), -1);
  EXPECT_EQ(classlib::FileModificationTime(path), 0);
  EXPECT_EQ(classlib::FreeDiskSpace("/no/such/dir"), 0.0);
  EXPECT_FALSE(classlib::FileExists(classlib::TempDirectory()));  // a directory is not a file
  EXPECT_TRUE(classlib::DirectoryExists(classlib::TempDirectory()));
}

TEST(FileHelpers, TempFilesAreNewAndDistinct) {
  std::string a = classlib::MakeTempFile("", "x", ".tmp");
  std::string b = classlib::MakeTempFile("", "x", ".tmp");
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(a.rfind(classlib::TempDirectory(), 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  EXPECT_EQ(classlib::FileSize(a), 0);
  // MakeTempFile leaves its files on disk, so the test has to remove both.
  classlib::RemoveFile(a);
  classlib::RemoveFile(b);
  EXPECT_EQ(classlib::MakeTempFile("/no/such/dir"), "");
}

}  // namespace
