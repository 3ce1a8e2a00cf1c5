/*
 * Exercises the memory stream and its file-backed relative in the same way: write, seek, read
 * back, then pass the object through an archive. The expected positions depend on the calls before
 * them, so the steps within a test cannot be reordered. The file test also reopens its file from
 * disk and removes it at the end.
 */
#include "platform/classlib/VStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VFile.h"

TEST(VStream, WritesReadsSeeksAndRoundTrips) {
  VStream s;
  EXPECT_EQ(s.write("hello", 5), 5);
  EXPECT_TRUE(s.seek(1));
  // Overwrites the second byte in place, so the length stays 5 and the text becomes "hEllo".
  EXPECT_EQ(s.write("E", 1), 1);
  EXPECT_EQ(s.length(), 5);
  EXPECT_FALSE(s.seek(6));
  ASSERT_TRUE(s.seek(3));
  // Zero-filled, so the two bytes read are followed by a NUL and can be compared as a string.
  char buf[8] = {};
  EXPECT_EQ(s.read(buf, 8), 2);  // what is left
  EXPECT_EQ(std::string(buf), "lo");
  s.setFlags(0x8001);

  VArchiver a(1);
  a.putObject(&s, 0);
  a.rewind();
  std::unique_ptr<VStream> back(a.getObjectAs<VStream>());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(a.errorCode(), 0);
  // The seek to 3 plus the 2 bytes read.
  EXPECT_EQ(back->position(), 5);
  EXPECT_EQ(back->flags(), 0x8001);
  EXPECT_EQ(std::string(back->contents().begin(), back->contents().end()), "hEllo");
}

TEST(VFile, BufferedFileReadsWhatItWroteAndArchivesItsState) {
  const std::string path = classlib::MakeTempFile("", "vfile", ".bin");
  ASSERT_FALSE(path.empty());
  {
    VFile f;
    ASSERT_TRUE(f.open(path, VFile::kRead | VFile::kWrite | VFile::kCreate));
    EXPECT_EQ(f.write("abcdef", 6), 6);
    ASSERT_TRUE(f.seek(2));
    char two[2];
    EXPECT_EQ(f.read(two, 2), 2);
    // The array has no terminating NUL, so the length is passed.
    EXPECT_EQ(std::string(two, 2), "cd");
    EXPECT_EQ(f.length(), 6);

    // An open file archives its buffer; read back, it is closed with the same state.
    VArchiver a(1);
    a.putObject(&f, 0);
    a.rewind();
    std::unique_ptr<VFile> back(a.getObjectAs<VFile>());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(a.errorCode(), 0);
    EXPECT_FALSE(back->isOpen());
    // Seek to 2, then 2 bytes read. The length is 6 although the archived data is a full buffer,
    // so the two sizes are checked separately.
    EXPECT_EQ(back->position(), 4);
    EXPECT_EQ(back->length(), 6);
    EXPECT_EQ(back->flags(), VFile::kRead | VFile::kWrite | VFile::kCreate);
    EXPECT_EQ(back->contents().size(), static_cast<std::size_t>(VFile::kBufferSize));
    EXPECT_TRUE(f.close());
  }
  // A second object reads the file after the first has closed it, so the bytes must come from
  // disk.
  VFile again;
  ASSERT_TRUE(again.open(path, VFile::kRead));
  char all[8] = {};
  EXPECT_EQ(again.read(all, 8), 6);
  EXPECT_EQ(std::string(all), "abcdef");
  EXPECT_EQ(again.write("x", 1), 0);  // opened for reading only
  again.close();
  classlib::RemoveFile(path);
  EXPECT_FALSE(again.open(path, VFile::kRead));
}
