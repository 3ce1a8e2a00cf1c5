/*
 * Checks the DXF reader on small drawings that are put together from string helpers, written to a
 * temporary directory and read back through GetShape. The Read helper returns the shape with the
 * truncated value, which starts at -1 so that a value left unset would show. To give a shape, a
 * drawing needs kEntities before its entities and kEnd after them, unless the feature limit stops
 * the reading first. The tests go from a mixed drawing and the settings to damaged input, the two
 * limits and unusual lines.
 */
#include "Tarquil/exchange/DXFFileReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Tarquil/model/GeomFeature.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/ThreeDShape.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// Group lines "code\nvalue\n" of one entity or section marker.
std::string Group(int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; }

// With withZ false the code 30 is left out, and ReadVertex then refuses the POINT.
std::string Point(double x, double y, double z, bool withZ = true) {
  return Group(0, "POINT") + Group(8, "0") + Group(10, std::to_string(x)) + Group(20, std::to_string(y)) +
         (withZ ? Group(30, std::to_string(z)) : "");
}

std::string Line(double x1, double y1, double z1, double x2, double y2, double z2) {
  return Group(0, "LINE") + Group(10, std::to_string(x1)) + Group(20, std::to_string(y1)) +
         Group(30, std::to_string(z1)) + Group(11, std::to_string(x2)) + Group(21, std::to_string(y2)) +
         Group(31, std::to_string(z2));
}

// The group with code 40 is one that ConvertText does not look at; the text itself is under code
// 1.
std::string Text(double x, double y, double z, const std::string& text) {
  return Group(0, "TEXT") + Group(10, std::to_string(x)) + Group(20, std::to_string(y)) +
         Group(30, std::to_string(z)) + Group(40, "0.1") + Group(1, text);
}

// A complete section in front of ENTITIES, which FindEntitiesSection has to pass over because its
// code 2 group says HEADER.
const std::string kHeader = Group(0, "SECTION") + Group(2, "HEADER") + Group(9, "$ACADVER") + Group(1, "AC1009") +
                            Group(0, "ENDSEC");
const std::string kEntities = Group(0, "SECTION") + Group(2, "ENTITIES");
// EOF is needed here as the code 0 group that completes ENDSEC; without it ReadEntity would reach
// the end of the file and drop ENDSEC.
const std::string kEnd = Group(0, "ENDSEC") + Group(0, "EOF");

struct ReadResult {
  std::unique_ptr<ThreeDShape> shape;
  int truncated = -1;
};

ReadResult Read(const TempDir& dir, const std::string& text) {
  const std::string path = dir.file("drawing.dxf");
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // the reader opens it. Binary mode keeps the line ends exactly as the test wrote them.
  std::ofstream(path, std::ios::binary) << text;
  DXFFileReader reader{VString(path)};
  ReadResult r;
  // The result takes ownership, and the shape outlives the reader, whose destructor does not
  // delete it.
  r.shape.reset(reader.GetShape(&r.truncated));
  return r;
}

const GeomFeature* Feature(VOrdCollect* list, int i) { return static_cast<const GeomFeature*>(list->idAt(i)); }

TEST(DXFFileReader, ConvertsPointsLinesFacesAndNamesPointsByText) {
  TempDir dir;
  ScopedPreferences settings;
  // A quadrilateral face, blanks before the kind, a POINT after a line and a face, and
  // texts: two near the first point (the later wins), one far from every point.
  const std::string face = Group(0, "  3DFACE") + Group(8, "0") + Group(10, "0") + Group(20, "0") + Group(30, "0") +
                           Group(11, "1") + Group(21, "0") + Group(31, "0") + Group(12, "1") + Group(22, "1") +
                           Group(32, "0") + Group(13, "0") + Group(23, "1") + Group(33, "0");
  // CIRCLE and the lower-case point are skipped kinds. That point has only an x, so if it were
  // taken for a POINT the whole drawing would fail.
  const std::string text = kHeader + kEntities + Point(5, 6, 7) + Group(0, "CIRCLE") + Group(10, "1") +
                           Line(0, 0, 0, 2, 0, 0) + face + Point(8, 8, 8) + Point(9, 9, 9) +
                           Text(5.01, 6, 7, "First") + Text(5, 6.01, 7, "Second words") + Text(20, 20, 20, "Far") +
                           Group(0, "point") + Group(10, "1") + kEnd;
  ReadResult r = Read(dir, text);
  ASSERT_TRUE(r.shape);
  EXPECT_EQ(r.truncated, 0);
  ThreeDShape& s = *r.shape;
  ASSERT_TRUE(s.GetGeomPoints() && s.GetLines() && s.GetFaces());
  ASSERT_EQ(s.GetFaces()->count(), 1);
  const GeomFeature* f = Feature(s.GetFaces(), 0);
  // The fourth corner, under the codes 13, 23 and 33, is not taken.
  ASSERT_EQ(f->GetNumberOfPoints(), 3);
  EXPECT_DOUBLE_EQ(f->GetPoint(2)->x(), 1);
  EXPECT_DOUBLE_EQ(f->GetPoint(2)->y(), 1);
  // This test writes no brightness, so the low byte is expected to be 185.
  EXPECT_EQ(f->GetColourCode(), 0x2400 | 185);
  ASSERT_EQ(s.GetLines()->count(), 1);
  EXPECT_DOUBLE_EQ(Feature(s.GetLines(), 0)->GetPoint(1)->x(), 2);
  // The line and the face share the vertex at the origin: 3 + 1 + 3 POINTs.
  EXPECT_EQ(s.GetPointCount(), 7);
  EXPECT_TRUE(s.FindGeomPointByName(VString("Second")));  // only the first word of a text
  EXPECT_FALSE(s.FindGeomPointByName(VString("First")));
  EXPECT_FALSE(s.FindGeomPointByName(VString("Far")));
  EXPECT_FALSE(s.FindGeomPointByName(VString("_dxf0")));  // renamed by the text
  // POINTs are numbered from 0 in file order, so the third one, at 9, 9, 9, is "_dxf2". Renaming
  // "_dxf0" does not shift the numbers.
  const GeomPoint* third = s.FindGeomPointByName(VString("_dxf2"));
  ASSERT_TRUE(third);
  EXPECT_DOUBLE_EQ(third->GetPoint()->x(), 9);
  // Vertices of lines and faces get "_c" names, one named point per vertex in all.
  EXPECT_TRUE(s.FindGeomPointByName(VString("_c1")));
  EXPECT_EQ(s.GetGeomPoints()->count(), 7);
  EXPECT_EQ(*s.GetName(), VString(dir.file("drawing.dxf")));
}

TEST(DXFFileReader, SettingsGiveFaceBrightnessAndTextThreshold) {
  TempDir dir;
  ScopedPreferences settings;
  // Wider than one byte on purpose: the bit above the low byte must not reach the colour.
  settings->WriteInt("PolyBrightness", 0x1F0, "Colors");
  settings->WriteDouble("DXFTextThreshold", 2.0, "General");
  const std::string face = Group(0, "3DFACE") + Group(10, "0") + Group(20, "0") + Group(30, "0") + Group(11, "1") +
                           Group(21, "0") + Group(31, "0") + Group(12, "1") + Group(22, "1") + Group(32, "0");
  ReadResult r = Read(dir, kEntities + face + Point(0, 0, 0) + Text(1, 1, 0, "Near") + kEnd);
  ASSERT_TRUE(r.shape);
  EXPECT_EQ(Feature(r.shape->GetFaces(), 0)->GetColourCode(), 0x24F0);
  EXPECT_TRUE(r.shape->FindGeomPointByName(VString("Near")));
}

TEST(DXFFileReader, DamagedOrEmptyDrawingsGiveNoShape) {
  struct Case {
    const char* what;
    std::string text;
  };
  // Several texts hold a good POINT before the damage: one bad entity, a bad group or a missing
  // ENDSEC costs the whole drawing, not just the part after it. The junk string is given its
  // length because it begins with a zero byte, where a C string would end.
  const Case cases[] = {
      {"only texts", kEntities + Text(0, 0, 0, "A") + kEnd},
      {"ends before ENDSEC", kEntities + Point(1, 2, 3) + Line(0, 0, 0, 1, 1, 1) + Group(0, "EOF")},
      {"no ENTITIES section", kHeader + Group(0, "EOF")},
      {"ENTITIES in lower case", Group(0, "SECTION") + Group(2, "entities") + Point(1, 2, 3) + kEnd},
      {"a POINT without z", kEntities + Point(1, 2, 3) + Point(1, 2, 3, false) + kEnd},
      {"a TEXT without its text", kEntities + Point(1, 2, 3) + Group(0, "TEXT") + Group(10, "1") + Group(20, "1") +
                                      Group(30, "1") + kEnd},
      {"a LINE without its end", kEntities + Group(0, "LINE") + Group(10, "1") + Group(20, "1") + Group(30, "1") + kEnd},
      {"lower-case kinds only", kEntities + Group(0, "point") + Group(10, "1") + Group(20, "1") + Group(30, "1") + kEnd},
      {"an empty file", ""},
      {"a negative group code", kEntities + Point(1, 2, 3) + "-5\nx\n" + kEnd},
      {"binary junk", std::string("\x00\x01\xff\n\n\x80", 6) + std::string(5000, 'x')},
  };
  TempDir dir;
  for (const Case& c : cases) {
    ReadResult r = Read(dir, c.text);
    EXPECT_FALSE(r.shape) << c.what;
    // 0 and not the initial -1: GetShape sets the value even when it returns null.
    EXPECT_EQ(r.truncated, 0) << c.what;
  }
  // No file of this name is created, so fopen fails and Read returns before it looks for a
  // section.
  DXFFileReader missing{VString(dir.file("none.dxf"))};
  int truncated = -1;
  EXPECT_FALSE(missing.GetShape(&truncated));
  EXPECT_EQ(truncated, 0);
}

TEST(DXFFileReader, StopsConvertingAfterTheFeatureLimit) {
  TempDir dir;
  std::string text = kEntities;
  // These are 2505 points. The one numbered 2500 is the 2501st and passes the limit, but stays in
  // the shape; the four after it are not converted.
  for (int i = 0; i < DXFFileReader::kFeatureLimit + 5; ++i) text += Point(i, 0, 0);
  text += Point(0, 0, 0, false);  // damaged, but past the limit: not converted
  text += kEnd;
  ReadResult r = Read(dir, text);
  ASSERT_TRUE(r.shape);
  EXPECT_EQ(r.truncated, 1);
  EXPECT_EQ(r.shape->GetGeomPoints()->count(), DXFFileReader::kFeatureLimit + 1);
  EXPECT_TRUE(r.shape->FindGeomPointByName(VString("_dxf2500")));
  EXPECT_FALSE(r.shape->FindGeomPointByName(VString("_dxf2501")));
}

TEST(DXFFileReader, ReadsNoFurtherThanTheFeatureLimit) {
  TempDir dir;
  std::string text = kEntities;
  // Two past the limit, because the 2501st POINT is returned only when the code 0 group of the
  // next one has been read. With one point fewer the file would end first, and without ENDSEC
  // there would be no shape.
  for (int i = 0; i < DXFFileReader::kFeatureLimit + 2; ++i) text += Point(i, 0, 0);
  // The file breaks off after the limit: what was taken still makes the shape.
  ReadResult r = Read(dir, text + Group(999, "cut"));
  ASSERT_TRUE(r.shape);
  EXPECT_EQ(r.truncated, 1);
  EXPECT_EQ(r.shape->GetGeomPoints()->count(), DXFFileReader::kFeatureLimit + 1);
}

TEST(DXFFileReader, EntityGroupsPastTheBoundAreDropped) {
  TempDir dir;
  std::string many;
  // The <= gives 1001 groups, which alone are more than the bound of 1000.
  for (size_t i = 0; i <= DXFFileReader::kMaxEntityGroups; ++i) many += Group(999, "x");
  // A skipped kind is passed over; a kind that is converted is damaged by it.
  ReadResult skipped = Read(dir, kEntities + Group(0, "SPLINE") + many + Point(1, 2, 3) + kEnd);
  ASSERT_TRUE(skipped.shape);
  EXPECT_EQ(skipped.shape->GetGeomPoints()->count(), 1);
  // No code 0 group stands between the POINT and the extra groups, so they belong to it. It fails
  // although its coordinates come well within the bound.
  EXPECT_FALSE(Read(dir, kEntities + Point(1, 2, 3) + many + kEnd).shape);
}

TEST(DXFFileReader, ReadsWindowsLineEndsAndLongLines) {
  TempDir dir;
  // fgets takes at most 199 characters here, so the 450 split into 199, 199 and 52. The first
  // piece is the value of 999, the second stands where a code is expected and the third is its
  // value. With the line of the 999 that makes four lines, so the pairing of codes and values
  // holds for ENDSEC.
  std::string text = kEntities + Point(1, 2, 3) + Group(999, std::string(450, 'c')) + kEnd;
  std::string crlf;
  // Where text mode leaves the \r in place, it has to count as a blank, or a value such as
  // ENTITIES would not compare equal.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ReadResult r = Read(dir, crlf);
  // The 450-character comment reads as three lines: its pieces become a group code
  // (the word read as 0) and a value, which end the POINT as a new entity.
  ASSERT_TRUE(r.shape);
  ASSERT_EQ(r.shape->GetGeomPoints()->count(), 1);
  EXPECT_DOUBLE_EQ(static_cast<GeomPoint*>(r.shape->GetGeomPoints()->idAt(0))->GetPoint()->z(), 3);
}

}  // namespace
