/*
 * Writes small files into a temporary directory, builds WorldObjects from them and checks both the
 * resulting shape and the messages shown. The constructors read and warn at once, so the
 * RecordingUserInterface has to exist before the object is built. Where a test depends on which
 * shape reader is present, ScopedShapeReader sets that for the type first. The archive test needs
 * no file and fills its object through the setters.
 */
#include "Tarquil/model/WorldObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/ShapeFileReader.h"
#include "Tarquil/model/ThreeDShape.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedShapeReader.h"
#include "tests/support/TempDir.h"

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement and the file
// is complete before the path is returned.
std::string Write(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

TEST(WorldObject, ControlPointFileWarnsPerShortLine) {
  TempDir dir;
  RecordingUserInterface ui;
  const std::string path = Write(dir, "points.ctl",
                                 "# comment\n\nP1 1 2 3\nP2 1.5 2 3 0.005\nP3 1 2\nQ 1 2 3\n" +
                                     std::string(200, 'x') + " 4 5 6\n");
  WorldObject world{VString(path.c_str())};
  ThreeDShape* shape = world.GetShape();
  ASSERT_TRUE(shape);
  // The 200-character line is read in pieces of 119: the first has one item only, the
  // second gives a point whose name keeps 79 characters.
  ASSERT_EQ(shape->GetGeomPoints()->count(), 4);
  // The second piece starts with the remaining 200 - 119 = 81 characters, of which 79 are kept as
  // the name.
  EXPECT_TRUE(shape->FindGeomPointByName(VString(std::string(79, 'x').c_str())));
  GeomPoint* p2 = shape->FindGeomPointByName(VString("P2"));
  ASSERT_TRUE(p2);
  EXPECT_DOUBLE_EQ(p2->GetPrecision(), 0.005);
  EXPECT_EQ(shape->FindGeomPointByName(VString("Q"))->GetPoint(),
            shape->FindGeomPointByName(VString("P1"))->GetPoint());  // equal coordinates share a vertex
  // P1 and Q share one vertex; P2 and the long-named point at (4,5,6) add two more.
  EXPECT_EQ(shape->GetPointCount(), 3);
  const auto texts = ui.MessageTexts();
  // One warning is for P3, which lacks a coordinate, and one for the first piece of the long line.
  // The comment and the blank line cause none.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("P3 1 2"), std::string::npos);
  for (const std::string& t : texts) EXPECT_EQ(t.rfind("Too few items", 0), 0u);
}

TEST(WorldObject, MissingControlFileWarnsAndExchangeFilesGiveNoShapeSilently) {
  TempDir dir;
  RecordingUserInterface ui;
  WorldObject missing{VString(dir.file("none.txt").c_str())};
  EXPECT_FALSE(missing.HasShape());
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.MessageTexts()[0].rfind("Error opening file <", 0), 0u);
  // Drops the warning checked above, so the final check sees only what the shape files cause.
  ui.Clear();
  const std::string dxf = Write(dir, "grid.dxf", "0\nEOF\n");
  Extents box(Point3DDouble(-1, -1, -1));
  box.Include(Point3DDouble(1, 1, 1));
  WorldObject drawing(VString(dxf.c_str()), Point3DDouble(0, 0, 0), box);
  // This file was never written, while grid.dxf exists; neither may produce a message or a shape.
  WorldObject polygons{VString(dir.file("grid.PLG").c_str())};
  EXPECT_FALSE(drawing.HasShape());
  EXPECT_FALSE(polygons.HasShape());
  // Silence depends on a reader being installed for both types, because ReadExchangeFile warns
  // when there is none.
  EXPECT_TRUE(ui.calls.empty());
}

TEST(WorldObject, ArchiveKeepsPlacementShapeAndCode) {
  WorldObject world;
  auto* shape = new ThreeDShape(VString("s"));
  shape->AddPoint(1, 2, 3);
  world.SetShape(shape);
  world.SetAngles(Point3DDouble(10, 20, 30));
  world.SetPosition(Point3DDouble(4, 5, 6));
  world.SetStoredCode(9);
  // Set on purpose, so that the null after reading shows the collection is left out of the archive
  // and was not just missing from the start.
  world.SetExtraPoints(new VOrdCollect);
  VArchiver out(VString(), 1);
  out.putObject(&world, 0);
  out.rewind();
  std::unique_ptr<WorldObject> read(out.getObjectAs<WorldObject>());
  ASSERT_TRUE(read);
  EXPECT_DOUBLE_EQ(read->GetAngles().kappa(), 30);
  EXPECT_DOUBLE_EQ(read->GetPosition().y(), 5);
  EXPECT_EQ(read->GetStoredCode(), 9);
  ASSERT_TRUE(read->HasShape());
  EXPECT_EQ(read->GetShape()->GetPointCount(), 1);
  EXPECT_EQ(read->GetExtraPoints(), nullptr);
  EXPECT_EQ(read->IsTruncated(), 0);
  read->CenterAtOrigin();
  // A single vertex is its own centre, so (1,2,3) lands on the origin.
  EXPECT_DOUBLE_EQ(read->GetShape()->GetPoint(0)->z(), 0);
}

// Gives one point, one extra point and a cut, and notes the file it was asked for.
class FakeShapeReader : public ShapeFileReader {
 public:
  ShapeFileContents Read(const VString& fileName) const override {
    asked = fileName.c_str();
    ShapeFileContents read;
    read.shape = std::make_unique<ThreeDShape>(fileName);
    read.shape->AddPoint(1, 2, 3);
    read.extraPoints.emplace_back(4, 5, 6);
    read.truncated = true;
    return read;
  }
  // Mutable because Read is const in the interface but has to note its argument.
  mutable std::string asked;
};

TEST(WorldObject, ShapeFilesAreReadByTheReaderInstalledForTheirType) {
  TempDir dir;
  RecordingUserInterface ui;
  FakeShapeReader fake;
  // Declared after the fake, so it is destroyed first and the fake outlives its installation.
  ScopedShapeReader dxf("DXF", &fake);
  // The file is empty, so whatever the object holds came from the fake. The mixed-case extension
  // must still find the reader registered as "DXF".
  const std::string path = Write(dir, "part.Dxf", "");
  WorldObject world{VString(path.c_str())};
  EXPECT_EQ(fake.asked, path);
  ASSERT_TRUE(world.HasShape());
  EXPECT_EQ(world.GetShape()->GetPointCount(), 1);
  ASSERT_TRUE(world.GetExtraPoints());
  ASSERT_EQ(world.GetExtraPoints()->count(), 1);
  // The reader gives points by value; the object keeps heap copies, which its destructor frees.
  EXPECT_DOUBLE_EQ(static_cast<Point3DDouble*>(world.GetExtraPoints()->idAt(0))->z(), 6);
  EXPECT_EQ(world.IsTruncated(), 1);
  EXPECT_TRUE(ui.calls.empty());
}

TEST(WorldObject, AShapeFileWithoutAnInstalledReaderIsRefusedNotReadAsControlPoints) {
  TempDir dir;
  // A null reader stands for none installed, for this type and as long as the scope lasts.
  ScopedShapeReader noPlg("PLG", nullptr);
  ScopedShapeReader noDxf("DXF", nullptr);
  Extents box(Point3DDouble(-1, -1, -1));
  box.Include(Point3DDouble(1, 1, 1));
  struct Case {
    std::string name, type;
  };
  for (const Case& c : {Case{"grid.plg", "PLG"}, Case{"grid.DXF", "DXF"}}) {
    // A fresh recorder in each pass keeps the count of messages per file type.
    RecordingUserInterface ui;
    // The text is a valid control-point line, so falling back to the control-point parser would
    // produce a shape and fail the test.
    const std::string path = Write(dir, c.name, "P1 1 2 3\n");
    WorldObject asItStands{VString(path.c_str())};
    WorldObject placed(VString(path.c_str()), Point3DDouble(0, 0, 0), box);
    EXPECT_FALSE(asItStands.HasShape()) << c.name;
    EXPECT_FALSE(placed.HasShape()) << c.name;
    // The message names the file without its directory and gives the type in upper case, whatever
    // the case of the extension.
    const std::string refusal = "Cannot read " + c.name + ": no reader of " + c.type + " files is installed.";
    // Each of the two constructors refuses the file once. The placing one must also skip rotating
    // and fitting, as it has no shape.
    ASSERT_EQ(ui.MessageTexts().size(), 2u) << c.name;
    EXPECT_EQ(ui.MessageTexts()[0], refusal);
    EXPECT_EQ(ui.MessageTexts()[1], refusal);
  }
}

}  // namespace
