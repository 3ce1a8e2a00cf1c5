/*
 * Runs the writer on small built scenes and compares the text and JPEG files it leaves on disk
 * with literal expectations, down to tabs and line ends. Most cases follow one path: fixed options
 * and a scene go into a writer, Write runs, and the output is read back from a temporary
 * directory. Point indices can be asked of the writer only after Write has built them, so expected
 * text that depends on them is put together afterwards. Other cases call the naming and colour
 * conversion methods directly, or make Write fail or be cancelled and check that earlier files
 * survive.
 */
#include "Tarquil/exchange/VRMLFileWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tarquil/exchange/VRMLExportOptions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/FaceScene.h"
#include "tests/support/FakeProgressBackend.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

using namespace facescene;

namespace {

// Supplies fixed answers in place of a dialog run by the user, through the one call that hands
// over the options. The sections are off by default, so a case switches on just what it needs. As
// the cases below show, face mode 2 gives a texture, 1 a single colour and 0 leaves the face out;
// selected faces and the others have separate modes.
struct Options : VRMLExportOptions {
  int points = 0, lines = 0, faces = 0, counterClockwise = 1;
  double quality = 0.5;
  std::string order = "1";
  int selectedMode = 2, otherMode = 2;
  void GetOptions(int* p, int* l, int* f, int* ccw, double* q, std::string& o, int* sel, int* other) override {
    *p = points, *l = lines, *f = faces, *ccw = counterClockwise, *q = quality;
    o = order;
    *sel = selectedMode, *other = otherMode;
  }
};

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, so a missing file shows up as a failed comparison and not as an error
// here.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test runs in the directory, where the textures go.
struct InDirectory {
  // The initializer runs before the constructor's body, so this holds the directory from before
  // the change. Declare an InDirectory after the TempDir it enters: it is then destroyed first and
  // the process has left the directory by the time the TempDir goes.
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InDirectory(const std::string& dir) { std::filesystem::current_path(dir); }
  ~InDirectory() { std::filesystem::current_path(previous); }
};

// Every pixel of the 24-bit photograph one colour.
void Paint(Photograph* photo, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image* image = photo->GetImage();
  // One row buffer serves the whole image: PutRow takes a single channel of a single row, with
  // channel 0 blue, 1 green and 2 red, hence the reversed order of bgr.
  std::vector<std::uint8_t> row(kPhotoWidth);
  const std::uint8_t bgr[3] = {b, g, r};
  for (int y = 0; y < kPhotoHeight; ++y)
    for (int c = 0; c < 3; ++c) {
      std::fill(row.begin(), row.end(), bgr[c]);
      image->PutRow(y, c, row.data());
    }
}

// The opening shared by the expected files. The Separator opened here stays open over the sections
// that follow and is closed by the final "} #EOF", so each expectation has to end with that line.
const char kHeader[] =
    "#VRML V1.0 ascii\n\n"
    "Separator {\n"
    "\tDEF SceneInfo Info {\n"
    "\t\tstring \"Created by Karvin Systems' Velmaro\"\n"
    "\t}\n";

// Follows the header when faces are requested with the default vertex order; files without a face
// section go straight from the header to Coordinate3. The clockwise case builds its own text, as
// only the vertexOrdering word differs.
const char kFaceHints[] =
    "\tShapeHints {\n"
    "\t\tvertexOrdering  COUNTERCLOCKWISE\n"
    "\t}\n"
    "\tMaterial {\n"
    "\t\tambientColor 0.9 0.9 0.9\n"
    "\t}\n";

// The triangle of the texture tests, seen from straight above on photograph 1.
struct TriangleScene {
  // Members are built from top to bottom and destroyed in reverse, so the preferences, user
  // interface and directory exist before the scene and outlast it. Keep that order when adding a
  // member.
  ScopedPreferences settings;
  RecordingUserInterface ui;
  TempDir dir;
  Scene scene;
  Photograph* photo;
  SurfaceElement* face;
  Options options;
  explicit TriangleScene(bool grey = false, const char* unreadable = nullptr) {
    photo = scene.AddPhoto(0, grey, unreadable);
    // The three AddPoint calls are arguments of one call, and C++ leaves their order of evaluation
    // open. The points may therefore enter the project in a different order from the corners,
    // which is why cases using this scene ask the writer for indices and do not assume 0, 1, 2.
    face = scene.AddFace(scene.AddPoint(-0.5, -0.4, 0), scene.AddPoint(0.5, -0.4, 0), scene.AddPoint(0, 0.4, 0), {photo});
    options.faces = 1;
  }
  // The Coordinate3 lines of the three corners, in the order of their indices.
  std::string PointLines(const VRMLFileWriter& writer) const {
    // Each line is stored at the index the writer gave its point, so the result is in file order
    // whatever the corner order. Only index 2, the last point, ends in a space where the others
    // have a comma. Call this after Write; before that the points have no index to look up.
    std::string lines[3];
    for (int i = 0; i < 3; ++i) {
      const Point3DRandom p = face->GetPoint(i)->GetPosition();
      const long index = writer.GetPointIndex(face->GetPoint(i));
      // A failed expectation does not stop the function, so an index outside 0 to 2 is reported
      // here but would still be used on the array below.
      EXPECT_TRUE(index >= 0 && index < 3);
      char text[80];
      std::snprintf(text, sizeof text, "\t\t\t%.6f %.6f %.6f%c\n", p.x().Value(), p.y().Value(), p.z().Value(),
                    index == 2 ? ' ' : ',');
      lines[index] = text;
    }
    return lines[0] + lines[1] + lines[2];
  }
  std::string Path(const char* name = "Model.wrl") const { return dir.file(name); }
};

// Lines and points are requested without faces, so the file has no ShapeHints or Material, and
// both sections refer to the one Coordinate3 list.
TEST(VRMLFileWriter, CubeOfPointsAndLinesIsTheGolden) {
  ScopedPreferences settings;
  TempDir dir;
  Scene scene;
  ObjectPoint* corner[8];
  // The bits of i choose the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5 (binary
  // 101) is thus (0.5, -0.5, 1.5), the sixth line of the expected list. The points are added one
  // statement at a time, so their indices equal i.
  for (int i = 0; i < 8; ++i) corner[i] = scene.AddPoint(i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 1.5 : 0.5);
  // Two corners share an edge when their numbers differ in one bit: the first four pairs differ in
  // bit 0 (along x), the next four in bit 1 (along y) and the last four in bit 2 (along z).
  const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : edges) scene.AddLine(corner[e[0]], corner[e[1]]);
  Options options;
  options.points = options.lines = 1;
  VRMLFileWriter writer(&scene.project, dir.file("cube.wrl"), &options, nullptr);
  ASSERT_EQ(writer.Write(), 1);
  std::string expected = kHeader;
  expected +=
      "\tCoordinate3 {\n"
      "\t\tpoint [\n"
      "\t\t\t-0.500000 -0.500000 0.500000,\n"
      "\t\t\t0.500000 -0.500000 0.500000,\n"
      "\t\t\t-0.500000 0.500000 0.500000,\n"
      "\t\t\t0.500000 0.500000 0.500000,\n"
      "\t\t\t-0.500000 -0.500000 1.500000,\n"
      "\t\t\t0.500000 -0.500000 1.500000,\n"
      "\t\t\t-0.500000 0.500000 1.500000,\n"
      "\t\t\t0.500000 0.500000 1.500000 \n"
      "\t\t] # end of point\n"
      "\t} #end of coord3\n"
      "\tIndexedLineSet {\n"
      "\t\tcoordIndex [\n";
  // Corner numbers can be written as point indices here because the corners were added in that
  // order. The line set keeps the order in which the lines were added.
  for (const auto& e : edges) expected += "\t\t\t" + std::to_string(e[0]) + ", " + std::to_string(e[1]) + ", -1,\n";
  expected +=
      "\t\t] # end of coordIndex\n"
      "\t} # end of IndexedLineSet\n"
      "\tPointSet {\n"
      "\t\tstartIndex 0 numPoints -1\n"
      "\t}\n"
      "} #EOF\n";
  EXPECT_EQ(ReadAll(dir.file("cube.wrl")), expected);
  // Only the file itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// The printf family takes its decimal separator from the C locale, and a comma is already the
// separator between points in the file. The locale is set before the writer exists and stays in
// force through Write; a machine without such a locale skips the case.
TEST(VRMLFileWriter, NumbersTakeADecimalPointInEveryLocale) {
  CommaDecimalLocale comma;
  if (!comma.available()) GTEST_SKIP() << "no comma-decimal locale";
  ScopedPreferences settings;
  TempDir dir;
  Scene scene;
  scene.AddPoint(0.25, -1.5, 2);
  Options options;
  options.points = 1;
  VRMLFileWriter writer(&scene.project, dir.file("p.wrl"), &options, nullptr);
  ASSERT_EQ(writer.Write(), 1);
  EXPECT_NE(ReadAll(dir.file("p.wrl")).find("\t\t\t0.250000 -1.500000 2.000000 \n"), std::string::npos);
}

// The result is 1 although nothing was requested, since 0 is kept for a requested section that
// wrote nothing. The Coordinate3 block is still written, but its list stays empty even though the
// project has a point.
TEST(VRMLFileWriter, NoSectionGivesHeaderAndEmptyPointList) {
  ScopedPreferences settings;
  TempDir dir;
  Scene scene;
  scene.AddPoint(1, 2, 3);
  Options options;
  VRMLFileWriter writer(&scene.project, dir.file("e.wrl"), &options, nullptr);
  ASSERT_EQ(writer.Write(), 1);
  EXPECT_EQ(ReadAll(dir.file("e.wrl")), std::string(kHeader) +
                                            "\tCoordinate3 {\n\t\tpoint [\n\t\t] # end of point\n"
                                            "\t} #end of coord3\n} #EOF\n");
}

TEST(VRMLFileWriter, ColouredFaceIsTheGoldenInBothVertexOrders) {
  struct Case {
    int counterClockwise;
    int decimalPlaces;
    const char* ordering;
    const char* colour;
    bool reversed;
  } cases[] = {
      {1, 4, "COUNTERCLOCKWISE", "emissiveColor 0.5000 0.2500 0.7500", false},
      {0, 2, "CLOCKWISE", "emissiveColor 0.50 0.25 0.75", true},
  };
  // A fresh scene for each case keeps the preferences and files of one from reaching the other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordering);
    TriangleScene t;
    // This preference sets the digits after the point in emissiveColor: 4 gives 0.5000 and 2 gives
    // 0.50. The coordinates keep their six digits in both cases.
    t.settings->WriteInt("AutoColorDecPlaces", c.decimalPlaces, "Colors");
    // Components are divided by 256, so 128, 64 and 192 become exactly 0.5, 0.25 and 0.75. With
    // one colour over the whole photograph, the mean does not depend on which pixels fall in the
    // triangle.
    Paint(t.photo, 128, 64, 192);
    t.options.otherMode = 1;
    t.options.counterClockwise = c.counterClockwise;
    VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
    ASSERT_EQ(writer.Write(), 1);
    auto index = [&](int corner) { return writer.GetPointIndex(t.face->GetPoint(corner)); };
    // Clockwise order swaps the first and last corner and leaves the middle one, so corners 0, 1,
    // 2 are written as 2, 1, 0. The Coordinate3 list is the same in both cases.
    const long a = index(c.reversed ? 2 : 0), b = index(1), d = index(c.reversed ? 0 : 2);
    std::string expected = kHeader;
    expected += std::string("\tShapeHints {\n\t\tvertexOrdering  ") + c.ordering +
                "\n\t}\n\tMaterial {\n\t\tambientColor 0.9 0.9 0.9\n\t}\n"
                "\tCoordinate3 {\n\t\tpoint [\n" +
                t.PointLines(writer) +
                "\t\t] # end of point\n\t} #end of coord3\n"
                "\tSeparator {\n"
                "\t\tMaterial { " + c.colour + " }\n"
                "\t\tIndexedFaceSet {\n"
                "\t\t\tcoordIndex[" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(d) +
                ", -1]\n"
                "\t\t}\n"
                "\t} #end 1\n"
                "} #EOF\n";
    EXPECT_EQ(ReadAll(t.Path()), expected);
  }
}

TEST(VRMLFileWriter, TexturedFaceIsTheGoldenWithItsJpegBesideIt) {
  TriangleScene t;
  InDirectory here(t.dir.path());
  VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
  ASSERT_EQ(writer.Write(), 1);
  // The longest edge is 1 m on 100 photograph pixels: at quality 0.5 a texture 50 wide
  // and 40 high over the face's box widened by 5 pixels (0.1 m) on each side, 1.2 x 1.0;
  // corners (u, 1 - v) of the frame's origin, its x-axis point and the third corner.
  ObjectPoint* first = t.face->GetPoint(0);
  // Either order of the two base corners is accepted. The texture's frame starts at the first
  // corner, so its u is the small one whichever side that corner is on, and the expected pairs are
  // chosen to match; the third corner lies midway and keeps its pair.
  const bool fromLeft = first->GetPosition().x().Value() < 0;
  // The divisors are the box sizes less one pixel, as the coordinates run from the first pixel to
  // the last: 1.2 x 49/50 = 1.176 and 1.0 x 39/40 = 0.975. So u is 0.1/1.176 = 0.085034, 1.1/1.176
  // = 0.935374 and 0.6/1.176 = 0.510204, while v is 1 - 0.9/0.975 = 0.076923 for the base and 1 -
  // 0.1/0.975 = 0.897436 for the top.
  const char* uv = fromLeft ? "0.085034 0.076923, 0.935374 0.076923, 0.510204 0.897436"
                            : "0.935374 0.076923, 0.085034 0.076923, 0.510204 0.897436";
  std::string expected = kHeader;
  expected += kFaceHints;
  expected += std::string(
                  "\tCoordinate3 {\n\t\tpoint [\n") +
              t.PointLines(writer) +
              std::string("\t\t] # end of point\n\t} #end of coord3\n"
                  "\tSeparator {\n"
                  "\t\tTexture2 { filename \"Model0001.jpg\" }\n"
                  "\t\tTextureCoordinate2 { point [") +
              uv +
              "] }\n"
              "\t\tIndexedFaceSet {\n"
              "\t\t\tcoordIndex[" +
              std::to_string(writer.GetPointIndex(t.face->GetPoint(0))) + ", " +
              std::to_string(writer.GetPointIndex(t.face->GetPoint(1))) + ", " +
              std::to_string(writer.GetPointIndex(t.face->GetPoint(2))) +
              ", -1]\n"
              "\t\t\ttextureCoordIndex [0,1,2,-1]\n"
              "\t\t}\n"
              "\t} #end 1\n"
              "} #EOF\n";
  EXPECT_EQ(ReadAll(t.Path()), expected);

  // The texture: the photograph's position colours where the face is, grey 128 off it.
  Image texture(VPathString(t.dir.file("Model0001.jpg")), 0);
  int w = 0, h = 0;
  texture.GetSize(w, h);
  ASSERT_EQ(w, 50);
  ASSERT_EQ(h, 40);
  std::vector<std::uint8_t> red(50), green(50), blue(50);
  // Row 20 crosses the middle of the face, and its channels are numbered as in Paint: 2 is red and
  // 0 is blue.
  ASSERT_TRUE(texture.GetRow(20, 2, red.data()));
  ASSERT_TRUE(texture.GetRow(20, 1, green.data()));
  ASSERT_TRUE(texture.GetRow(20, 0, blue.data()));
  // JPEG is lossy, so the pixels are compared within 6 levels and not exactly.
  EXPECT_NEAR(blue[25], kBlue, 6);
  EXPECT_NEAR(red[25], 100, 6);  // the centre line of the triangle, photograph column 100
  // A texture row covers 1.0/40 = 0.025 m, and row 0 lies 0.9 above the base at y = -0.4. Row 20
  // is therefore at -0.4 - (0.5 - 0.9) = 0, and the photograph's row for that point is the
  // expected green.
  const Point2DDouble middle = Scene::Pixel(t.photo, 0, -0.4 - (20 * 0.025 - 0.9), 0);
  EXPECT_NEAR(green[25], middle.y(), 6);
  // Column 0 is in the margin left of the triangle, so it shows the fill and not the photograph.
  EXPECT_NEAR(red[0], 128, 6);
  EXPECT_NEAR(blue[0], 128, 6);
}

TEST(VRMLFileWriter, TexturesAreNamedByTheStemAndFaceNumber) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {{"Model.wrl", "Model0001.jpg"}, {"ab.c.wrl", "ab.c0001.jpg"}, {"/x/y/CUBES", "CUBES0001.jpg"}};
  // The name depends on the output path alone, so a writer without project, options or selection
  // is enough. Only the last extension is removed ("ab.c.wrl" keeps "ab.c"), a path without one
  // keeps its whole file name, and the directory is dropped.
  for (const Case& c : cases) {
    VRMLFileWriter writer(nullptr, c.file, nullptr, nullptr);
    EXPECT_EQ(writer.MakeTextureFileName(1), c.name);
  }
  VRMLFileWriter writer(nullptr, "Model.wrl", nullptr, nullptr);
  EXPECT_EQ(writer.MakeTextureFileName(12), "Model0012.jpg");
}

// No two stems and face numbers give one name, past face 9999 too.
TEST(VRMLFileWriter, TextureNamesOfDifferentExportsNeverMeet) {
  // Maps each name to the file and face that produced it first. A later emplace of the same name
  // leaves that entry alone, so the failure message can give both owners.
  std::map<std::string, std::string> seen;
  for (const char* file : {"Model.wrl", "Model1.wrl", "Model10.wrl", "Model1000.wrl", "Model10000_5.wrl"}) {
    VRMLFileWriter writer(nullptr, file, nullptr, nullptr);
    // The numbers lie around the change from four digits to more. Without the digit count, face
    // 10000 of "Model" and face 0 of "Model1" would both be "Model10000.jpg"; the suffix makes the
    // first "Model10000_5.jpg". The stem "Model10000_5" tests a name that already looks suffixed,
    // and 2147483647 is the largest 32-bit int.
    for (int face : {0, 1, 9999, 10000, 12345, 100000, 123456, 2147483647}) {
      const std::string name = writer.MakeTextureFileName(face);
      const std::string who = std::string(file) + " face " + std::to_string(face);
      const auto [at, fresh] = seen.emplace(name, who);
      EXPECT_TRUE(fresh) << name << ": " << who << " and " << at->second;
    }
  }
  VRMLFileWriter writer(nullptr, "Model.wrl", nullptr, nullptr);
  // The plain form ends at 9999; 10000 is the first number with five digits and so the first to
  // get "_5".
  EXPECT_EQ(writer.MakeTextureFileName(9999), "Model9999.jpg");
  EXPECT_EQ(writer.MakeTextureFileName(10000), "Model10000_5.jpg");
}

// A file name's double quote or backslash is escaped in the VRML string that names
// the texture; the texture itself has the plain name.
TEST(VRMLFileWriter, TextureNamesAreEscapedInTheFile) {
  TriangleScene t;
  InDirectory here(t.dir.path());
  VRMLFileWriter writer(&t.scene.project, t.Path("a\"b\\c.wrl"), &t.options, nullptr);
  ASSERT_EQ(writer.Write(), 1);
  // With the C++ escapes removed, the text looked for is a\"b\\c0001.jpg between quotes: one
  // backslash before the quote and one before the backslash.
  EXPECT_NE(ReadAll(t.Path("a\"b\\c.wrl")).find("Texture2 { filename \"a\\\"b\\\\c0001.jpg\" }"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(t.dir.file("a\"b\\c0001.jpg")));
}

TEST(VRMLFileWriter, ExportsSharingTheirFirstLettersKeepTheirOwnTexturesBesideThem) {
  TriangleScene t;
  TempDir elsewhere;
  // The working directory is deliberately not the one the VRML files go to. A texture written
  // relative to it would land in elsewhere, which the last check requires to be empty.
  InDirectory here(elsewhere.path());
  // One name begins with the whole stem of the other. Both exports are made before either is
  // examined, so a texture overwritten by the second export would be noticed.
  for (const char* name : {"Models.wrl", "ModelsB.wrl"}) {
    VRMLFileWriter writer(&t.scene.project, t.Path(name), &t.options, nullptr);
    ASSERT_EQ(writer.Write(), 1) << name;
  }
  for (const char* stem : {"Models", "ModelsB"}) {
    const std::string texture = std::string(stem) + "0001.jpg";
    EXPECT_NE(ReadAll(t.Path((std::string(stem) + ".wrl").c_str())).find("filename \"" + texture + "\""),
              std::string::npos);
    Image image(VPathString(t.dir.file(texture)), 0);
    int w = 0, h = 0;
    image.GetSize(w, h);
    EXPECT_EQ(w, 50) << texture;
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(VRMLFileWriter, TextureThatCannotBeSavedKeepsTheEarlierTextureAndTakesAColour) {
  TriangleScene t;
  // The image library writes the texture through a temporary name of its own, longer by
  // seven characters than the writer's, which this stem makes too long for the system.
  const std::string stem(236, 'm');
  const std::string texture = t.dir.file(stem + "0001.jpg");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the writer starts.
  std::ofstream(texture) << "previous texture";
  VRMLFileWriter writer(&t.scene.project, t.dir.file(stem + ".wrl"), &t.options, nullptr);
  // Still 1: a face that falls back to a colour counts as written, so the face section is not
  // empty.
  ASSERT_EQ(writer.Write(), 1);
  EXPECT_EQ(ReadAll(texture), "previous texture");
  const std::string text = ReadAll(t.dir.file(stem + ".wrl"));
  EXPECT_NE(text.find("emissiveColor"), std::string::npos);
  EXPECT_EQ(text.find("Texture2"), std::string::npos);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
    ++files;
    // A leading dot would mark a leftover temporary file. Together with the count of 2 below, this
    // leaves only the earlier texture and the new VRML file.
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  EXPECT_EQ(files, 2);
}

TEST(VRMLFileWriter, NarrowTextureBecomesColour) {
  TriangleScene t;
  InDirectory here(t.dir.path());
  // The longest edge covers 100 photograph pixels, so the width is 100 x 0.01 = 1, where quality
  // 0.5 gives 50. Such a face is written with a colour and no JPEG is made.
  t.options.quality = 0.01;  // 1 pixel wide
  VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
  ASSERT_EQ(writer.Write(), 1);
  const std::string text = ReadAll(t.Path());
  EXPECT_NE(text.find("emissiveColor"), std::string::npos);
  EXPECT_EQ(text.find("Texture2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("Model0001.jpg")));
}

TEST(VRMLFileWriter, FacesWithoutPhotographStopTheLaterSections) {
  TriangleScene t;
  t.options.order = "7";  // no such photograph
  // Both later sections are requested and have something to write, so their absence from the file
  // comes from the empty face section and not from the options or the scene.
  t.options.lines = t.options.points = 1;
  t.scene.AddLine(t.face->GetPoint(0), t.face->GetPoint(1));
  VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
  EXPECT_EQ(writer.Write(), 0);
  const std::string text = ReadAll(t.Path());
  // The leading tab matters: the file's outer Separator starts at the margin and is present in any
  // case, while the Separator of a face is indented by one tab.
  EXPECT_EQ(text.find("\tSeparator {\n"), std::string::npos);
  EXPECT_EQ(text.find("IndexedLineSet"), std::string::npos);
  EXPECT_EQ(text.find("PointSet"), std::string::npos);
  // The early stop still closes the outer Separator, so the result is a well-formed file that ends
  // right after the coordinates.
  EXPECT_TRUE(text.ends_with("\t} #end of coord3\n} #EOF\n"));
}

TEST(VRMLFileWriter, ExtractorOrderChoosesThePhotographAndSkipsUnknownNumbers) {
  ScopedPreferences settings;
  TempDir dir;
  Scene scene;
  Photograph* one = scene.AddPhoto(0);
  scene.AddPhoto(0.1);
  Photograph* three = scene.AddPhoto(-0.1);
  Paint(one, 255, 0, 0);
  Paint(three, 0, 0, 128);
  // The face is given photographs 1 and 3 but not 2. Their two colours show in the output which
  // photograph was sampled: red 255 becomes 255/256 = 0.9961 and blue 128 becomes 0.5000.
  scene.AddFace(scene.AddPoint(-0.5, -0.4, 0), scene.AddPoint(0.5, -0.4, 0), scene.AddPoint(0, 0.4, 0), {one, three});
  struct Case {
    const char* order;
    const char* colour;
  } cases[] = {{"3,1", "0.0000 0.0000 0.5000"}, {"9,1", "0.9961 0.0000 0.0000"}, {"1,3", "0.9961 0.0000 0.0000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Options options;
    options.faces = 1;
    options.otherMode = 1;
    // The first usable number in the list wins, so "3,1" and "1,3" give different colours, and
    // "9,1" passes over the 9 and takes photograph 1.
    options.order = c.order;
    VRMLFileWriter writer(&scene.project, dir.file("o.wrl"), &options, nullptr);
    ASSERT_EQ(writer.Write(), 1);
    EXPECT_NE(ReadAll(dir.file("o.wrl")).find(std::string("emissiveColor ") + c.colour), std::string::npos);
  }
}

TEST(VRMLFileWriter, ColourSettingsAndHistogram) {
  // Both cases start from the colour (0.5, 0.25, 0.75). Intensity 1.5 with the mean gives 0.75,
  // 0.375 and 1.125, the last cut to 1. The histogram case shows the rounding of its bins: hue
  // 0.75 and saturation 0.5 come back as 47/63 and 31/63, which with lightness 0.5 give 0.4883,
  // 0.2540 and 0.7460.
  struct Case {
    bool grey;
    int average;
    double intensity;
    const char* colour;
  } cases[] = {
      {false, 1, 1.5, "emissiveColor 0.7500 0.3750 1.0000"},  // the upper clamp only
      {false, 0, 1.0, "emissiveColor 0.4883 0.2540 0.7460"},  // the centre of the peak bin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    TriangleScene t(c.grey);
    Paint(t.photo, 128, 64, 192);
    // Chooses how a face is reduced to one colour: 1 takes the mean of its pixels and 0 the peak
    // of their hue-saturation histogram.
    t.settings->WriteInt("AutoColorAvgColors", c.average, "Colors");
    t.settings->WriteDouble("AutoColorIntensity", c.intensity, "Colors");
    t.options.otherMode = 1;
    VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
    ASSERT_EQ(writer.Write(), 1);
    EXPECT_NE(ReadAll(t.Path()).find(c.colour), std::string::npos) << ReadAll(t.Path());
  }
}

TEST(VRMLFileWriter, GreyPhotographGivesGreyColour) {
  // Both ways of choosing the colour have to keep grey neutral, including the histogram, where a
  // grey pixel has no saturation.
  for (int average : {1, 0}) {
    TriangleScene t(true);
    t.settings->WriteInt("AutoColorAvgColors", average, "Colors");
    t.options.otherMode = 1;
    VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
    ASSERT_EQ(writer.Write(), 1);
    const std::string text = ReadAll(t.Path());
    const size_t at = text.find("emissiveColor ");
    ASSERT_NE(at, std::string::npos);
    double r = 0, g = 0, b = 0;
    // 14 is the length of "emissiveColor " with its space, so the stream starts at the first
    // number.
    std::istringstream(text.substr(at + 14)) >> r >> g >> b;
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    // The triangle's centre line is at photograph column 100, whose grey level is also 100. The
    // wide tolerance allows for the columns on either side and for the histogram's choice of one
    // peak.
    EXPECT_NEAR(r, 100 / 256.0, 0.05);  // the photograph's columns about the centre line
  }
}

TEST(VRMLFileWriter, UnreadablePhotographIsReportedAndItsFacesWrittenGrey) {
  TempDir files;
  const std::string damaged = files.file("damaged.tif");
  std::ofstream(damaged) << "not an image";
  // Covers the two ways a photograph can fail: the file does not exist, or it exists but does not
  // hold an image. Both must give the same message and the same grey.
  for (const std::string& file : {std::string("/nonexistent/photo1.tif"), damaged}) {
    SCOPED_TRACE(file);
    TriangleScene t(false, file.c_str());
    // A second face on the same photograph: one message for the photograph.
    t.scene.AddFace(t.face->GetPoint(0), t.face->GetPoint(1), t.scene.AddPoint(0, -0.8, 0), {t.photo});
    InDirectory here(t.dir.path());
    VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
    // An unreadable photograph does not make the export incomplete: its faces are written, in mid
    // grey, and Write returns 1 even though textures were requested.
    ASSERT_EQ(writer.Write(), 1);
    ASSERT_EQ(t.ui.Count(RecordingUserInterface::Kind::message), 1);
    EXPECT_EQ(t.ui.calls[0].text, "Photograph " + file + " cannot be read.\nIts faces are exported with a grey colour.");
    const std::string text = ReadAll(t.Path());
    const size_t first = text.find("emissiveColor 0.5000 0.5000 0.5000");
    ASSERT_NE(first, std::string::npos);
    // The search resumes one character after the first match, so it succeeds only if the second
    // face has its own grey colour as well.
    EXPECT_NE(text.find("emissiveColor 0.5000 0.5000 0.5000", first + 1), std::string::npos);
    EXPECT_EQ(text.find("Texture2"), std::string::npos);
  }
}

TEST(VRMLFileWriter, SelectedFacesTakeTheirOwnModeAndFacesKeepTheirNumbers) {
  ScopedPreferences settings;
  TempDir dir;
  Scene scene;
  Photograph* photo = scene.AddPhoto(0);
  ObjectPoint* a = scene.AddPoint(-0.5, -0.4, 0);
  ObjectPoint* b = scene.AddPoint(0.5, -0.4, 0);
  ObjectPoint* c = scene.AddPoint(0.5, 0.4, 0);
  ObjectPoint* d = scene.AddPoint(-0.5, 0.4, 0);
  // The two triangles split a rectangle along the diagonal from a to c. The first is the selected
  // one and, with mode 0, is not written.
  SurfaceElement* first = scene.AddFace(a, b, c, {photo});
  scene.AddFace(a, c, d, {photo});
  VOrdCollect selection;
  selection.add(first);
  Options options;
  options.faces = 1;
  options.selectedMode = 0;
  options.otherMode = 1;
  VRMLFileWriter writer(&scene.project, dir.file("s.wrl"), &options, &selection);
  ASSERT_EQ(writer.Write(), 1);
  const std::string text = ReadAll(dir.file("s.wrl"));
  // The number in the closing comment is the face's number. The omitted face still uses up 1, so
  // the second is written as 2 and not renumbered.
  EXPECT_EQ(text.find("} #end 1\n"), std::string::npos);
  EXPECT_NE(text.find("} #end 2\n"), std::string::npos);
}

TEST(VRMLFileWriter, ActiveTransformGivesTheCoordinateFrame) {
  ScopedPreferences settings;
  TempDir dir;
  Scene scene;
  ObjectPoint* o = scene.AddPoint(1, 1, 0);
  ObjectPoint* x = scene.AddPoint(3, 1, 0);
  ObjectPoint* y = scene.AddPoint(1, 3, 0);
  auto* frame = new Affine3Point;
  frame->SetPoints(o, x, y);
  // The origin goes to zero and the point 2 m along x goes to 1, so lengths are halved: (3, 1, 0)
  // becomes (1, 0, 0) and (1, 3, 0) becomes (0, 1, 0).
  frame->SetTargets(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, 1, 0));
  frame->SetMode(3);
  scene.project.SetAffine3PointTransform(frame);
  Options options;
  options.points = 1;
  VRMLFileWriter writer(&scene.project, dir.file("t.wrl"), &options, nullptr);
  // Checked before writing so that a transform that is not in use fails here and not as a puzzling
  // difference in the coordinates.
  ASSERT_EQ(scene.project.GetActiveTransform(), frame);
  ASSERT_EQ(writer.Write(), 1);
  const std::string text = ReadAll(dir.file("t.wrl"));
  EXPECT_NE(text.find("\t\t\t0.000000 0.000000 0.000000,\n\t\t\t1.000000 0.000000 0.000000,\n"
                      "\t\t\t0.000000 1.000000 0.000000 \n"),
            std::string::npos)
      << text;
}

TEST(VRMLFileWriter, FailuresKeepThePreviousFile) {
  TriangleScene t;
  InDirectory here(t.dir.path());
  const std::string path = t.Path();
  std::ofstream(path) << "previous";
  {
    SCOPED_TRACE("a position that cannot be transformed: no file");
    auto* frame = new Affine3Point;  // collinear points make no frame
    // The first corner is given twice, so the three points span no plane. Write reports this by
    // returning 0, while the other two failures below arrive as exceptions.
    frame->SetPoints(t.face->GetPoint(0), t.face->GetPoint(0), t.face->GetPoint(1));
    frame->SetTargets(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, 1, 0));
    frame->SetMode(3);
    t.scene.project.SetAffine3PointTransform(frame);
    ASSERT_EQ(t.scene.project.GetActiveTransform(), frame);
    VRMLFileWriter writer(&t.scene.project, path, &t.options, nullptr);
    EXPECT_EQ(writer.Write(), 0);
    EXPECT_EQ(ReadAll(path), "previous");
    // Takes the unusable frame away again; with it in place the next blocks would stop at the
    // positions and not reach the failure they are about.
    t.scene.project.SetAffine3PointTransform(nullptr);
  }
  {
    SCOPED_TRACE("a cancel while writing");
    // The answer is queued before the run because ConfirmQuit asks the user, and a yes is what
    // turns the question into a cancel.
    t.ui.ScriptAnswer(UiAnswer::yes);
    FakeProgressBackend backend;
    ProgressMonitor monitor(&backend);
    int pumps = 0;
    backend.onPump = [&] {
      // Equality and not "at least" makes the question come up once, so the one queued answer is
      // enough.
      if (++pumps == 6) monitor.ConfirmQuit();
    };
    VRMLFileWriter writer(&t.scene.project, path, &t.options, nullptr);
    EXPECT_THROW(writer.Write(), UserTerminatedException);
    // Confirms that the run got as far as the sixth pump, where the cancel is raised.
    EXPECT_GE(pumps, 6);
    EXPECT_EQ(ReadAll(path), "previous");
  }
  {
    SCOPED_TRACE("a directory that does not exist");
    VRMLFileWriter writer(&t.scene.project, t.dir.file("none/m.wrl"), &t.options, nullptr);
    try {
      writer.Write();
      ADD_FAILURE() << "no exception";
    } catch (const FileException& e) {
      // Reached only through a FileException; an exception of another type leaves the test body
      // and fails the test.
      EXPECT_EQ(e.GetCause(), FileException::generic);
    }
  }
  // Nothing but the previous file is left.
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path()))
    EXPECT_EQ(entry.path().filename(), "Model.wrl");
}

TEST(VRMLFileWriter, CancelAfterTheTexturesKeepsThePreviousTextures) {
  TriangleScene t;
  InDirectory here(t.dir.path());
  std::ofstream(t.dir.file("Model0001.jpg")) << "previous texture";
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  int pumps = 0;
  backend.onPump = [&] { ++pumps; };
  {
    VRMLFileWriter writer(&t.scene.project, t.dir.file("Other.wrl"), &t.options, nullptr);
    ASSERT_EQ(writer.Write(), 1);  // "Other0001.jpg": counts the steps of a whole run
  }
  // The next export uses the same scene and options under another name and is expected to take the
  // same number of steps, so this count marks its last one. By then the texture has been made but
  // nothing has been renamed over its target. If the two runs stop being alike, the cancel may
  // come too early or not at all.
  const int steps = pumps;
  pumps = 0;
  t.ui.ScriptAnswer(UiAnswer::yes);
  backend.onPump = [&] {
    if (++pumps == steps) monitor.ConfirmQuit();  // at the last step
  };
  VRMLFileWriter writer(&t.scene.project, t.Path(), &t.options, nullptr);
  EXPECT_THROW(writer.Write(), UserTerminatedException);
  EXPECT_EQ(ReadAll(t.dir.file("Model0001.jpg")), "previous texture");
  EXPECT_FALSE(std::filesystem::exists(t.Path()));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
    ++files;
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  EXPECT_EQ(files, 3);  // Other.wrl, Other0001.jpg, Model0001.jpg
}

// The triples are blue, green, red and cover red, green and blue as the largest component, then a
// grey and black, where the hue is undefined and a division by the colour range would be by zero.
// No histogram is involved, so the values return without bin rounding.
TEST(VRMLFileWriter, HslConversionsGoBothWays) {
  struct Case {
    unsigned char bgr[3];
  } cases[] = {{{0, 0, 200}}, {{30, 200, 90}}, {{250, 10, 10}}, {{64, 64, 64}}, {{0, 0, 0}}};
  for (const Case& c : cases) {
    double h, s, l, r, g, b;
    VRMLFileWriter::RgbToHsl(c.bgr, &h, &s, &l);
    VRMLFileWriter::HslToRgb(h, s, l, &r, &g, &b);
    // Components are compared on the scale of 256 used for the conversion, so 200 is expected back
    // as 0.78125 and not as 200/255.
    EXPECT_NEAR(r, c.bgr[2] / 256.0, 1e-9);
    EXPECT_NEAR(g, c.bgr[1] / 256.0, 1e-9);
    EXPECT_NEAR(b, c.bgr[0] / 256.0, 1e-9);
  }
}

}  // namespace
