/*
 * Builds small shapes by hand and checks what ThreeDShape promises about vertex identity: equal
 * points must end up as one object, so most sharing checks compare pointers, not coordinates.
 * Faces, lines and named points passed to a shape become its property; a test frees only what
 * stays outside a shape or what it slipped in behind the shape's back. The archive tests write to
 * a VArchiver, rewind it and read from the same one. The remaining tests cover PolygonData and
 * GeomPoint on their own.
 */
#include "Tarquil/model/ThreeDShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Tarquil/model/GeomLine.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/PolygonData.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ClassLibErrorRecorder.h"

namespace {

// The caller owns the face and its points until AddFeature takes them. Deleting a face alone does
// not free its points, so a test that keeps one outside a shape deletes both.
PolygonData* Face(std::initializer_list<Point3DDouble> corners) {
  auto* f = new PolygonData;
  for (const Point3DDouble& c : corners) f->AddPoint(new Point3DDouble(c));
  return f;
}

// The tolerance is needed after Rotate: the cosine of 90 degrees comes out near 6e-17 in doubles,
// not as an exact 0.
void ExpectPoint(const Point3DDouble& p, double x, double y, double z) {
  EXPECT_NEAR(p.x(), x, 1e-12);
  EXPECT_NEAR(p.y(), y, 1e-12);
  EXPECT_NEAR(p.z(), z, 1e-12);
}

TEST(ThreeDShape, FacesShareEqualVertices) {
  ThreeDShape shape(VString("a.plg"));
  PolygonData* first = Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  PolygonData* second = Face({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  shape.AddFeature(first);
  shape.AddFeature(second);
  // Six corners go in, but (1,0,0) and (0,1,0) occur in both faces, so 6 - 2 = 4 vertices remain.
  EXPECT_EQ(shape.GetPointCount(), 4);
  // The second face was built with points of its own; adding it swapped the equal ones for the
  // first face's objects.
  EXPECT_EQ(second->GetPoint(0), first->GetPoint(1));
  EXPECT_EQ(second->GetPoint(1), first->GetPoint(2));
  auto* line = new GeomLine;
  line->AddPoint(new Point3DDouble(0, 0, 0));
  line->AddPoint(new Point3DDouble(5, 5, 5));
  shape.AddLine(line);
  EXPECT_EQ(line->GetPoint(0), first->GetPoint(0));
  // Only (5,5,5) is new, since the line's start was already a vertex: 4 + 1 = 5.
  EXPECT_EQ(shape.GetPointCount(), 5);
  // Lines count as features too: two faces and one line.
  EXPECT_EQ(shape.GetNumberOfFeatures(), 3);
  EXPECT_EQ(shape.IsPlgShape(), 1);
  // The corners run counterclockwise seen from +z, so (1,0,0) x (0,1,0) points up.
  ExpectPoint(first->GetNormal(), 0, 0, 1);
}

// A reader's vertex index finds what the list would: -0 is 0, a NaN equals nothing, and
// vertices added before building are found too; moving the vertices ends the index.
TEST(ThreeDShape, BuildingFindsVerticesAsTheListDoes) {
  ThreeDShape shape(VString("a.ctl"));
  Point3DDouble* before = shape.AddPoint(1, 2, 3);
  shape.BeginBuilding();
  Point3DDouble* zero = shape.AddPoint(0, 0, 0);
  Point3DDouble* nan = shape.AddPoint(std::nan(""), 0, 0);
  EXPECT_EQ(shape.FindPoint(Point3DDouble(1, 2, 3)), before);
  // -0.0 and 0.0 compare equal but differ in their sign bit, so an index that matched raw bits
  // would miss this vertex.
  EXPECT_EQ(shape.FindPoint(Point3DDouble(-0.0, 0, -0.0)), zero);
  // Even the vertex itself, used as the search key, is not found, because NaN is unequal to NaN.
  EXPECT_EQ(shape.FindPoint(*nan), nullptr);
  auto* a = new GeomPoint(new Point3DDouble(1, 2, 3));
  shape.AddGeomPoint(a);
  EXPECT_EQ(a->GetPoint(), before);
  // Moves the vertices while building is still on, with no EndBuilding first. An index kept past
  // this point would still hold the old coordinates.
  shape.Translate(Point3DDouble(1, 0, 0));
  EXPECT_EQ(shape.FindPoint(Point3DDouble(2, 2, 3)), before);
  EXPECT_EQ(shape.FindPoint(Point3DDouble(1, 2, 3)), nullptr);
}

TEST(ThreeDShape, NameVerticesKeepsGivenNames) {
  ThreeDShape shape;
  shape.AddPoint(0, 0, 0);
  Point3DDouble* b = shape.AddPoint(1, 0, 0);
  shape.AddPoint(2, 0, 0);
  // The named point gets a copy of b, so finding b itself in it afterwards proves that the copy
  // was replaced.
  auto* a = new GeomPoint(new Point3DDouble(*b));
  a->SetName(VString("A"));
  shape.AddGeomPoint(a);
  EXPECT_EQ(a->GetPoint(), b);
  shape.NameVertices();
  ASSERT_EQ(shape.GetGeomPoints()->count(), 3);
  EXPECT_STREQ(shape.FindGeomPoint(shape.GetPoint(0))->GetName().c_str(), "_c1");
  EXPECT_STREQ(shape.FindGeomPoint(b)->GetName().c_str(), "A");
  // The number counts the names handed out, not the vertex position: the vertex at index 1 has "A"
  // already and uses up no number.
  EXPECT_STREQ(shape.FindGeomPoint(shape.GetPoint(2))->GetName().c_str(), "_c2");
  EXPECT_EQ(shape.FindGeomPointByName(VString("A")), a);
  EXPECT_EQ(shape.FindGeomPointByName(VString("")), nullptr);
}

TEST(ThreeDShape, ClosestNamedPoint) {
  ThreeDShape shape;
  auto* near = new GeomPoint(new Point3DDouble(0.02, 0, 0));
  auto* far = new GeomPoint(new Point3DDouble(1, 0, 0));
  // The farther point goes in first, so a search that stopped at its first hit would fail.
  shape.AddGeomPoint(far);
  shape.AddGeomPoint(near);
  const Point3DDouble origin(0, 0, 0);
  EXPECT_EQ(shape.FindClosestGeomPoint(origin, -1), near);
  EXPECT_EQ(shape.FindClosestGeomPoint(origin, 0.02), nullptr);  // not strictly nearer
  EXPECT_EQ(shape.FindClosestGeomPoint(origin, 0.03), near);
}

TEST(ThreeDShape, RotateAndFit) {
  ThreeDShape shape;
  Point3DDouble* p = shape.AddPoint(1, 0, 0);
  shape.Rotate(0, 0, 90);
  // A positive kappa turns +x towards -y, which is clockwise seen from +z.
  ExpectPoint(*p, 0, -1, 0);

  ThreeDShape box;
  box.AddPoint(0, 0, 0);
  box.AddPoint(2, 4, 6);
  Extents target(Point3DDouble(-1, -1, -1));
  target.Include(Point3DDouble(1, 1, 1));
  // Each axis has its own factor: sides 2, 4 and 6 become 2, 2 and 2, scaled by 1, 1/2 and 1/3, so
  // proportions are not kept.
  box.FitToExtents(target);
  Point3DDouble lo, hi;
  ASSERT_EQ(box.GetExtents().GetBounds(lo, hi), 1);
  ExpectPoint(lo, -1, -1, -1);
  ExpectPoint(hi, 1, 1, 1);
}

// The flat face has its normal along z and takes only the offset's z, 7. The slanted one has a
// normal along (-1,0,1), which is no axis, and stays put.
TEST(PolygonData, OffsetMovesOnlyAxisFaces) {
  std::unique_ptr<PolygonData> flat(Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  std::unique_ptr<PolygonData> slanted(Face({{0, 0, 0}, {1, 0, 1}, {0, 1, 0}}));
  const Point3DDouble offset(5, 6, 7);
  flat->OffsetAlongNormal(offset);
  slanted->OffsetAlongNormal(offset);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(flat->GetPoint(i)->z(), 7);
    EXPECT_DOUBLE_EQ(flat->GetPoint(i)->x(), i == 1 ? 1 : 0);
  }
  EXPECT_DOUBLE_EQ(slanted->GetPoint(1)->z(), 1);
  // No shape owns these points, so they are deleted here, while the faces that lead to them still
  // exist.
  for (std::unique_ptr<PolygonData>* f : {&flat, &slanted})
    for (int i = 0; i < 3; ++i) delete (*f)->GetPoint(i);
}

TEST(ThreeDShape, ArchiveRoundTripKeepsSharing) {
  ThreeDShape shape(VString("s.dxf"));
  shape.AddFeature(Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // Equal to the face's corner 1, so the shape holds one vertex with two users, which the archive
  // has to preserve.
  auto* named = new GeomPoint(new Point3DDouble(1, 0, 0));
  named->SetName(VString("N"));
  named->SetPrecision(0.5);
  shape.AddGeomPoint(named);
  VArchiver out(VString(), 1);
  out.putObject(&shape, 0);
  out.rewind();
  std::unique_ptr<ThreeDShape> read(out.getObjectAs<ThreeDShape>());
  ASSERT_TRUE(read);
  EXPECT_EQ(out.errorCode(), 0);
  EXPECT_EQ(read->GetPointCount(), 3);
  EXPECT_STREQ(read->GetName()->c_str(), "s.dxf");
  ASSERT_EQ(read->GetGeomPoints()->count(), 3);  // N and two named on reading
  GeomPoint* n = read->FindGeomPointByName(VString("N"));
  ASSERT_TRUE(n);
  EXPECT_DOUBLE_EQ(n->GetPrecision(), 0.5);
  // Reading must restore one shared object, not two points with equal coordinates.
  EXPECT_EQ(n->GetPoint(), read->GetFace(0)->GetPoint(1));
}

TEST(ThreeDShape, DamagedSharingIsRefusedAndFreesEachObjectOnce) {
  // Shapes the program never writes: each must be refused, with every vertex and
  // feature freed once (the sanitizers see a double free or a leak).
  struct Case {
    // The name also selects the clean-up further down, so a renamed case needs the same change
    // there.
    const char* name;
    void (*damage)(ThreeDShape&);
  };
  const Case cases[] = {
      {"a vertex listed twice", [](ThreeDShape& s) { s.GetPoints()->add(s.GetPoint(0)); }},
      {"a face listed twice", [](ThreeDShape& s) { s.GetFaces()->add(s.GetFace(0)); }},
      {"a vertex among the faces", [](ThreeDShape& s) { s.GetFaces()->add(s.GetPoint(1)); }},
      {"a face point that is no vertex", [](ThreeDShape& s) { s.GetFace(0)->AddPoint(new Point3DDouble(5, 5, 5)); }},
      {"an inner feature that is not the shape's",
       [](ThreeDShape& s) { static_cast<PolygonData*>(s.GetFace(0))->AddInnerFeature(Face({{7, 7, 7}})); }},
  };
  ClassLibErrorRecorder errors;
  for (const Case& c : cases) {
    ThreeDShape shape(VString("s.plg"));
    shape.AddFeature(Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // The damage goes straight into the collections after AddFeature has run, so no sharing step
    // can repair it before the shape is written.
    c.damage(shape);
    VArchiver out(VString(), 1);
    out.putObject(&shape, 0);
    out.rewind();
    std::unique_ptr<ThreeDShape> read(out.getObjectAs<ThreeDShape>());
    EXPECT_FALSE(read) << c.name;
    EXPECT_NE(out.errorCode(), 0) << c.name;
    // What the damage added is the test's own to free.
    VOrdCollect* points = shape.GetPoints();
    // The clean-up must come before the shape's destructor at the end of this pass, which would
    // otherwise free an object listed twice two times. The damage was appended, so it is the last
    // entry.
    VOrdCollect* faces = shape.GetFaces();
    if (std::string(c.name) == "a vertex listed twice") points->removeAt(points->count() - 1);
    // Removed but not deleted: the entry is a second reference to an object the shape still owns.
    if (std::string(c.name) == "a face listed twice" || std::string(c.name) == "a vertex among the faces")
      faces->removeAt(faces->count() - 1);
    if (std::string(c.name) == "a face point that is no vertex") {
      VOrdCollect* own = shape.GetFace(0)->GetPoints();
      // This point was newly made and is no vertex of the shape, so taking it out is not enough;
      // it has to be deleted as well.
      delete own->removeAt(own->count() - 1);
    }
    if (std::string(c.name) == "an inner feature that is not the shape's") {
      VOrdCollect* inner = static_cast<PolygonData*>(shape.GetFace(0))->GetInnerFeatures();
      auto* stray = static_cast<GeomFeature*>(inner->removeAt(0));
      // The point goes first, because it can be reached only through the feature.
      delete stray->GetPoint(0);
      delete stray;
    }
  }
}

TEST(GeomPoint, Version10GetsACountedName) {
  std::string names[2];
  for (std::string& name : names) {
    ArchiveBytes b;
    b.Begin("GeomPoint").Double(1.0).Double(1.0).Long(0).Null();
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<GeomPoint> p(a.getObjectAs<GeomPoint>());
    ASSERT_TRUE(p);
    name = p->GetName().c_str();
    EXPECT_EQ(name.rfind("cp", 0), 0u);
    EXPECT_DOUBLE_EQ(p->GetPrecision(), 0);
  }
  // Only the step between the two reads is checked. The counter may have been advanced earlier in
  // the same run, so its starting value is not fixed.
  EXPECT_EQ(std::stoi(names[1].substr(2)), std::stoi(names[0].substr(2)) + 1);
}

}  // namespace
