/*
 * Checks text loading, number conversion, editing and comparison of VString, then the splitting
 * and rebuilding of paths by VPathString. Most cases are tables whose failure message prints the
 * input text. The string-table test changes a language setting outside the string object, and sets
 * it again before it ends.
 */
#include "platform/classlib/VString.h"

#include <gtest/gtest.h>

#include "platform/classlib/VPathString.h"
#include "resources/StringTable.h"

namespace {

TEST(VString, LoadsFromTheStringTable) {
  calib3::StringTableSetLanguage("en");
  VString s("old");
  EXPECT_TRUE(s.load(4004));
  EXPECT_EQ(s.str(), "calib3.ini");
  // The string still holds the text of the previous load, so the emptiness check below shows that
  // a failed lookup clears it.
  EXPECT_FALSE(s.load(-12345));
  EXPECT_TRUE(s.isEmpty());
  calib3::StringTableSetLanguage("");
}

TEST(VString, NumbersAsByAtof) {
  struct Case {
    const char* text;
    double value;
    int integer;
  };
  // Parsing stops at the first character that cannot continue the number. "  -2e3mm" is -2000 as a
  // double, but -2 as an integer, because the exponent is not a digit; "-0.25" truncates to 0.
  const Case cases[] = {
      {"1.5", 1.5, 1},      {"  -2e3mm", -2000.0, -2}, {"abc", 0.0, 0}, {"", 0.0, 0},
      {"+3", 3.0, 3},       {"12.75 m", 12.75, 12},    {".5", 0.5, 0},  {"-0.25", -0.25, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VString(c.text).asDouble(), c.value) << c.text;
    EXPECT_EQ(VString(c.text).asInt(), c.integer) << c.text;
  }
}

TEST(VString, TextOperations) {
  VString s;
  s.prints("%d,%s", 7, "x");
  EXPECT_EQ(s.str(), "7,x");
  EXPECT_EQ(s.length(), 3);
  s += "yz";
  s += '!';
  EXPECT_EQ(s, "7,xyz!");
  EXPECT_TRUE(VString("CAM").equalsIgnoreCase("cam"));
  EXPECT_FALSE(VString("CAM").equalsIgnoreCase("camx"));
  EXPECT_EQ(VString("grid01.tif").upper(), "GRID01.TIF");
  EXPECT_EQ(VString("Nikon D3").lower(), "nikon d3");
  // The cast picks the const char* constructor.
  VString n(static_cast<const char*>(nullptr));
  EXPECT_EQ(n.str(), "");
  VString a("a"), b("b"), a2("a");
  EXPECT_TRUE(a.isEqual(&a2));
  // Two separate objects with equal text must hash alike, or a hashed set would miss one when
  // given the other.
  EXPECT_EQ(a.hash(), a2.hash());
  EXPECT_EQ(a.compare(&b), -1);
  EXPECT_EQ(b.compare(&a), 1);
  VString copy;
  EXPECT_TRUE(copy.copyFrom(&a));
  EXPECT_EQ(copy, "a");
}

TEST(VPathString, Parts) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The directory keeps its closing separator, of either kind, and the extension starts after the
  // last dot of the file name. A dot in the directory does not count, so "a.dir/noext" has no
  // extension.
  const Case cases[] = {
      {"C:\\photos\\grid01.TIF", "C:\\photos\\", "grid01", "TIF"},
      {"/home/u/cams/nikon.cam", "/home/u/cams/", "nikon", "cam"},
      {"mixed/dir\\file.tar.gz", "mixed/dir\\", "file.tar", "gz"},
      {"a.dir/noext", "a.dir/", "noext", ""},
      {"plain.qrj", "", "plain", "qrj"},
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    VPathString p(c.path);
    EXPECT_EQ(p.directory().str(), c.dir) << c.path;
    EXPECT_EQ(p.name().str(), c.name) << c.path;
    EXPECT_EQ(p.extension().str(), c.ext) << c.path;
  }
}

TEST(VPathString, Setters) {
  // Each setter works on the result of the one before. Setting "/tmp" supplies the missing
  // separator, and an empty extension removes the dot as well.
  VPathString p("C:\\photos\\grid01.TIF");
  p.setExtension("cch");
  EXPECT_EQ(p.str(), "C:\\photos\\grid01.cch");
  p.setName("other");
  EXPECT_EQ(p.str(), "C:\\photos\\other.cch");
  p.setDirectory("/tmp");
  EXPECT_EQ(p.str(), "/tmp/other.cch");
  p.setExtension("");
  EXPECT_EQ(p.str(), "/tmp/other");
  p.setFileName("x.cam");
  EXPECT_EQ(p.fileName().str(), "x.cam");
  EXPECT_EQ(p.str(), "/tmp/x.cam");
}

}  // namespace
