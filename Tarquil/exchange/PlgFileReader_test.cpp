/*
 * Checks how PLG text files become shapes and extra points, and how bad input is reported. Tests
 * write a text into a TempDir, open a reader on its path and compare what the reader returns.
 * Several append trailing sections to kObject, so that only the tail differs between them. A
 * RecordingUserInterface collects the messages, which separates failures that warn from those that
 * only throw. The last tests cover the library initialisation that readers share and the use of a
 * PLG file through WorldObject.
 */
#include "Tarquil/exchange/PlgFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/GeomFeature.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "platform/shapelib/ShapeLibrary.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// A unit square on the floor and a triangle standing on it, sharing two vertices.
const std::string kObject =
    "# a comment\n"
    "house 5 2\n"
    "0 0 0\n1 0 0\n1 0 1\n0 0 1\n"
    "\n"
    "1 2 3\n"
    "0x11b9 4 0 1 2 3\n"
    "0x8004 3 0 1 4\n";

// The unnamed stream closes at the end of its statement, so the text is complete before the path
// is returned. A second write under the same name replaces the first, which the looping tests rely
// on.
std::string Write(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The cast is unchecked, so i must be the index of a face; the test checks the face count before
// it calls this.
const GeomFeature* Face(const ThreeDShape& s, int i) { return static_cast<const GeomFeature*>(s.GetFaces()->idAt(i)); }

TEST(PlgFileReader, ReadsFacesWithExchangedAxesAndTheExtraPoints) {
  TempDir dir;
  RecordingUserInterface ui;
  const std::string path = Write(dir, "house.plg", kObject + "skip 2\n1 2\n3 4\nextra 3\n1 2 3\n-4 5 6\njunk\n");
  PlgFileReader reader{VString(path)};
  std::unique_ptr<ThreeDShape> shape(reader.GetShape());
  ASSERT_TRUE(shape);
  // Both calls give one pointer, so a single unique_ptr may own the shape.
  EXPECT_EQ(reader.GetShape(), shape.get());  // the same shape again
  EXPECT_EQ(reader.GetNumberOfPoints(), 5);
  ASSERT_EQ(shape->GetFaceCount(), 2);
  EXPECT_EQ(Face(*shape, 0)->GetColourCode(), 0x11b9);
  EXPECT_EQ(Face(*shape, 1)->GetColourCode(), 0x8004);
  ASSERT_EQ(Face(*shape, 1)->GetNumberOfPoints(), 3);
  const Point3DDouble* top = Face(*shape, 1)->GetPoint(2);  // (1, 2, 3) in the file
  EXPECT_DOUBLE_EQ(top->x(), 1);
  EXPECT_DOUBLE_EQ(top->y(), 3);
  EXPECT_DOUBLE_EQ(top->z(), 2);
  EXPECT_EQ(Face(*shape, 1)->GetPoint(0), Face(*shape, 0)->GetPoint(0));  // shared vertices
  // The faces have 4 + 3 = 7 corners, but vertices 0 and 1 serve both, which leaves 5 points.
  EXPECT_EQ(shape->GetPointCount(), 5);
  // With five vertices a point _c5 must exist, although the polygon lines number the same vertices
  // 0 to 4.
  EXPECT_TRUE(shape->FindGeomPointByName(VString("_c5")));
  EXPECT_EQ(*shape->GetName(), VString(path));
  // The section declares 3 points but holds 2: 2 are counted; extra points keep their axes.
  ASSERT_EQ(reader.GetExtraPointCount(), 2);
  double x = 9, y = 9, z = 9;
  reader.GetExtraPoint(1, x, y, z);
  EXPECT_EQ(x, -4);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(z, 6);
  // Index 2 is one past the last point. The variables still hold -4, 5 and 6, so a zero sum of
  // squares shows that all three were overwritten with 0.
  reader.GetExtraPoint(2, x, y, z);
  EXPECT_EQ(x * x + y * y + z * z, 0);
  EXPECT_TRUE(ui.calls.empty());
}

// Damage after the object costs extra points at most. A declared count of 99999999 with one point
// line gives 1, and a skipped section that breaks off early still lets the next section be found.
TEST(PlgFileReader, TrailingSectionsMayBeMissingOrDamaged) {
  struct Case {
    const char* what;
    std::string tail;
    int count;
  };
  const Case cases[] = {
      {"no sections", "", 0},
      {"only the skipped section", "skip 1\n5 5\n", 0},
      {"extra points without a count", "skip 0\npoints\n1 2 3\n", 0},
      {"a skipped section cut short", "skip 4\n1 1\nend\nextra 1\n7 8 9\n", 1},
      {"a negative count", "skip 0\nextra -3\n", 0},
      {"an overlarge count", "skip 0\nextra 99999999\n1 2 3\n", 1},
      {"fewer points than declared", "skip 0\nextra 5\n1 2 3\n4 5 6\n", 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The count is asked for without a GetShape call before it, so this request alone must bring
    // about the reading.
    PlgFileReader reader{VString(Write(dir, "box.plg", kObject + c.tail))};
    EXPECT_EQ(reader.GetExtraPointCount(), c.count) << c.what;
  }
}

TEST(PlgFileReader, InvalidObjectDataWarnsAndThrows) {
  // Two of the limits in numbers: two vertices allow the indices 0 and 1, so 2 is refused, and
  // 0x10000 is one above 0xFFFF.
  const std::string cases[] = {
      "",
      "house 2 1\n0 0 0\n",                   // a vertex missing
      "house 2 1\n0 0 0\n1 1 1\n4 2 0 2\n",   // a vertex index outside the object
      "house 2 1\n0 0 0\n1 1 x\n4 2 0 1\n",   // not a number
      "house -1 0\n",                         // a negative count
      "house 1 1\n0 0 0\n0x10000 1 0\n",      // a colour wider than 16 bits
      "house 1 1\n0 0 0\n4 900 0\n",          // too many vertices in a polygon
      "house 99999999999 1\n",                // a count beyond any int
  };
  TempDir dir;
  for (const std::string& text : cases) {
    // A new recorder for each text starts empty, so the single message expected below belongs to
    // this text.
    RecordingUserInterface ui;
    PlgFileReader reader{VString(Write(dir, "bad.plg", text))};
    EXPECT_THROW(reader.GetShape(), FileException) << text;
    // An assertion rather than an expectation, because the next lines read message 0.
    ASSERT_EQ(ui.MessageTexts().size(), 1u) << text;
    // rfind from position 0 can match at the start alone, which makes this a prefix test. The
    // message names the file without its directory.
    EXPECT_EQ(ui.MessageTexts()[0].rfind("Cannot open bad.plg.\n", 0), 0u);
    EXPECT_NE(ui.MessageTexts()[0].find("for a PLG file."), std::string::npos);
  }
}

TEST(PlgFileReader, MissingFileThrowsSilentlyAndTheDirectoryStays) {
  TempDir dir;
  ScopedPreferences settings;
  RecordingUserInterface ui;
  const auto before = std::filesystem::current_path();
  // The directory exists, so the failure comes from the file and not from the setting.
  settings->WriteString("path", dir.path().c_str());
  PlgFileReader reader{VString("missing.plg")};
  EXPECT_THROW(reader.GetShape(), FileException);
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(std::filesystem::current_path(), before);
  // An empty name is not an error: the result is null and nothing is thrown.
  PlgFileReader none{VString()};
  EXPECT_EQ(none.GetShape(), nullptr);
}

TEST(PlgFileReader, RelativePathIsTakenFromThePathSetting) {
  TempDir dir;
  ScopedPreferences settings;
  Write(dir, "world.plg", kObject);
  settings->WriteString("path", dir.path().c_str());
  const auto before = std::filesystem::current_path();
  PlgFileReader reader{VString("world.plg")};
  std::unique_ptr<ThreeDShape> shape(reader.GetShape());
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->GetFaceCount(), 2);
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(PlgFileReader, LiveReadersShareOneLibraryInitialisation) {
  // This fails if a reader from an earlier test is still alive.
  ASSERT_FALSE(RenderIsInitialised());
  // No file is written for either name: constructing a reader is enough to initialise the library.
  auto first = std::make_unique<PlgFileReader>(VString("a.plg"));
  auto second = std::make_unique<PlgFileReader>(VString("b.plg"));
  EXPECT_TRUE(RenderIsInitialised());
  // The first release must leave the library up for the second reader; the last one shuts it down.
  first.reset();
  EXPECT_TRUE(RenderIsInitialised());
  second.reset();
  EXPECT_FALSE(RenderIsInitialised());
}

TEST(PlgFileReader, WorldObjectTakesShapeAndExtraPointsOrNothing) {
  TempDir dir;
  RecordingUserInterface ui;
  // The extension counts in upper case too, and s and p serve as section words as well as skip and
  // extra do.
  WorldObject world{VString(Write(dir, "house.PLG", kObject + "s 0\np 1\n4 5 6\n"))};
  ASSERT_TRUE(world.HasShape());
  EXPECT_EQ(world.GetShape()->GetFaceCount(), 2);
  ASSERT_TRUE(world.GetExtraPoints());
  EXPECT_EQ(world.GetExtraPoints()->count(), 1);
  // One vertex is declared and none follows. The object ends up without a shape, and no exception
  // leaves its constructor.
  WorldObject damaged{VString(Write(dir, "bad.plg", "house 1 1\n"))};
  EXPECT_FALSE(damaged.HasShape());
  EXPECT_EQ(ui.MessageTexts().size(), 1u);  // message 404 once
}

}  // namespace
