/*
 * Runs Shorten over a table of paths and widths, covering both separators, a drive letter, paths
 * left unchanged and a name cut short.
 */
#include "Tarquil/shell/ShortPathString.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortPathString, ShortensFromTheLeftKeepingTheLastDirectories) {
  struct Case {
    const char* path;
    int maxChars;
    const char* shortened;
  } cases[] = {
      {"/photos/calibration/set1/img001.tif", 30, "/.../set1/img001.tif"},
      {"/photos/calibration/set1/img001.tif", 40, "/photos/calibration/set1/img001.tif"},
      {"/Photos/Set1/IMG.tif", 22, "/Photos/Set1/IMG.tif"},  // shorter: unchanged, own case
      {"/photos/calibration/set1/img001.tif", 34, "/.../calibration/set1/img001.tif"},
      {"C:\\photos\\calibration\\set1\\img001.tif", 30, "C:\\...\\set1\\img001.tif"},
      {"/a/averyveryverylongfilename.tif", 10, "averyvery"},  // not even the name fits
      {"/photos/calibration/set1/", 20, "/.../set1"},  // a directory keeps its last name
      {"/photos/calibration/set1", 20, "/.../set1"},
  };
  // The last two paths reach "/.../set1" differently: with the trailing slash "/set1" is the
  // directory tail that fits; without it "set1" is the file name, and "/calibration" (12) does not
  // fit the room of 10.
  for (const Case& c : cases) {
    VString out;
    ShortPathString(c.path).Shorten(out, c.maxChars);
    EXPECT_STREQ(out.gets(), c.shortened) << c.path << " " << c.maxChars;
    EXPECT_LT(static_cast<int>(out.length()), c.maxChars) << c.path;
  }
}

}  // namespace
