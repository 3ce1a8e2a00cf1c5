/*
 * Checks how Project is written to and read from archives, and what happens to the objects it owns
 * on the way. Current projects go through RoundTrip or a byte comparison, while older versions are
 * assembled record by record with ArchiveBytes, whose order of calls is the file layout. The later
 * tests follow shared pointers through a read: names kept as plain strings must become ObjectName
 * objects held by the project, or the file is refused. The last ones count live camera stations
 * around failed reads and run the layout's Check, which may take in only stations its own project
 * reaches.
 */
#include "Tarquil/model/Project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Tarquil/model/Camera.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"

namespace {

// Writes p to an archive in memory, rewinds to the first byte and reads a new project that the
// caller owns. The write is checked with EXPECT because ASSERT needs a function returning void;
// callers test the pointer themselves.
std::unique_ptr<Project> RoundTrip(const Project& p) {
  VArchiver a(VString(), 1);
  EXPECT_TRUE(a.putObject(&p, 0));
  a.rewind();
  return std::unique_ptr<Project>(a.getObjectAs<Project>());
}

TEST(Project, DefaultProjectReadsBackWithItsDefaults) {
  Project p;
  auto r = RoundTrip(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetObjectNames()->count(), 1);
  EXPECT_EQ(r->GetMaterials()->count(), 1);
  EXPECT_EQ(r->GetAffineAxesTransform(), nullptr);
  EXPECT_EQ(r->GetAffine3PointTransform(), nullptr);
  EXPECT_DOUBLE_EQ(r->GetProjectSize(), 1.0);
  // Asking for an id also uses it up, so these two calls check the stored counters and advance
  // them.
  EXPECT_EQ(r->NewCylinderId(), 1);
  EXPECT_EQ(r->NextBackupNumber(), 1);
  EXPECT_TRUE(r->GetCameraLayout());
}

TEST(Project, CountersStartAtOne) {
  Project p;
  EXPECT_EQ(p.NewPointId(), 1);
  EXPECT_EQ(p.NewCylinderId(), 1);
  EXPECT_EQ(p.NewCylinderId(), 2);
  EXPECT_EQ(p.NextBackupNumber(), 1);
  EXPECT_EQ(p.NextBackupNumber(), 2);
  // Reserving 40 lifts the last id from 1 to 40, so the next new point gets 41.
  p.ReservePointId(40);
  EXPECT_EQ(p.NewPointId(), 41);
}

TEST(Project, CloneSharesNothingAndKeepsPointsMarksAndScale) {
  auto p = std::make_unique<Project>();
  auto* camera = new Camera;
  camera->SetName(VString("cam"));
  p->SetCamera(camera);
  auto* photo = new Photograph(VString("a.jpg"));
  photo->SetCamera(camera, 0);
  p->GetPhotoCollection()->AddPhotograph(photo);
  auto* point = new ObjectPoint(p->GetObjectPointCollection(), p->NewPointId(), nullptr);
  p->GetObjectPointCollection()->add(point);
  auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(10), RandomVariable(20)), nullptr, 0);
  photo->AddMarkedPoint(mark);
  mark->SetObjectPoint(point);
  auto* affine = new Affine;
  // Both ends of the distance are the same point, which is enough to see below that the copied
  // transform refers to the copied point.
  affine->SetScaleDistance(0.5, point, point);
  p->SetAffineAxesTransform(affine);

  std::unique_ptr<Project> copy(static_cast<Project*>(CloneThroughTempFile(p.get(), nullptr)));
  ASSERT_TRUE(copy);
  p.reset();  // the copy must not depend on the original
  ASSERT_EQ(copy->GetObjectPointCollection()->count(), 1);
  auto* cp = static_cast<ObjectPoint*>(copy->GetObjectPointCollection()->idAt(0));
  EXPECT_EQ(cp->GetOwner(), copy->GetObjectPointCollection());
  ASSERT_EQ(copy->GetPhotoCollection()->GetPhotographs()->count(), 1);
  auto* cphoto = static_cast<Photograph*>(copy->GetPhotoCollection()->GetPhotographs()->idAt(0));
  ASSERT_EQ(cphoto->GetMarkedPoints()->count(), 1);
  // The mark must refer to the very object in the copy's collection. A second copy of the point,
  // equal but separate, would fail here.
  EXPECT_EQ(static_cast<MarkedPoint*>(cphoto->GetMarkedPoints()->idAt(0))->GetObjectPoint(), cp);
  ASSERT_TRUE(copy->GetCamera());
  EXPECT_STREQ(copy->GetCamera()->GetName().gets(), "cam");
  ASSERT_TRUE(copy->GetAffineAxesTransform());
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  copy->GetAffineAxesTransform()->GetScaleDistance(d, a, b);
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_EQ(a, static_cast<ReferencePoint*>(cp));
}


// The count stands twice, once in the collection and once in the array nested in it.
void EmptyChangable(ArchiveBytes& b) { b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0); }

void ColourRecord(ArchiveBytes& b, std::uint8_t v) { b.Begin("Colour").Double(1.0).Byte(v).Byte(v).Byte(v); }

void WhiteMaterial(ArchiveBytes& b) {
  b.Begin("Material").Double(1.1).VStringRecord("White").Long(0).Null();
  // ColourRecord repeats one value for its three bytes, so these are four greys, of which the
  // second is white and the others black.
  for (std::uint8_t v : {0, 255, 0, 0}) ColourRecord(b, v);
  b.Double(0.0);
}

// Writes the head alone. The caller must append exactly one object next, or the records that
// follow are read as the element.
void OneElementListHead(ArchiveBytes& b) { b.Begin("VOrdCollect").Long(1).Begin("VObjArray").Long(1); }

TEST(Project, DefaultProjectFileIsExactlyTheGolden) {
  ArchiveBytes b;
  // From here the chain of calls is the layout of a version 2.4 file. A field added, dropped or
  // moved in the writer changes the bytes and fails the comparison below.
  b.Begin("Project").Double(2.4).VStringRecord("");
  b.Begin("CameraLayout").Double(1.4).VStringRecord("").Null();
  EmptyChangable(b);  // stations
  b.Null();           // world object
  EmptyChangable(b);  // restriction planes
  b.Begin("FeatureCollection").Double(1.0).Double(1.0).Long(0).Begin("VObjArray").Long(0);
  for (int i = 0; i < 3; ++i) EmptyChangable(b);  // object, epipolar and surface points
  b.Begin("PhotoCollection").Double(1.1);
  EmptyChangable(b);
  b.Begin("Units").Double(1.0).Long(1);
  b.Null().Null();                      // transforms
  b.Long(0).Long(0).Long(0);            // processed, last point id, extra setting
  b.Null();                             // camera list
  b.Long(0).Long(1);                    // extra setting, next cylinder id
  OneElementListHead(b);
  WhiteMaterial(b);
  OneElementListHead(b);
  b.Begin("ObjectName").Double(1.0).VStringRecord("Default").Long(0);
  b.Null().Null().Double(1.0).Long(1);  // current material and name, size, backup number

  Project p;
  VArchiver out(VString(), 1);
  ASSERT_TRUE(out.putObject(&p, 0));
  // The whole buffer is compared, so extra bytes at the end fail as well as differing ones.
  EXPECT_EQ(out.buffer(), b.bytes);

  VArchiver in(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Project> r(in.getObjectAs<Project>());
  ASSERT_TRUE(r);
  EXPECT_EQ(in.errorCode(), 0);
  // Nothing may be left over: a reader that skipped a trailing field could still return a project
  // with plausible values.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_DOUBLE_EQ(r->GetProjectSize(), 1.0);
  EXPECT_EQ(r->GetMaterials()->count(), 1);
  EXPECT_EQ(r->GetObjectNames()->count(), 1);
  EXPECT_EQ(r->NextBackupNumber(), 1);
}

// A project file of an older version: description "desc", two points before 1.2 (no
// ids), last point id 7 from 1.2 on, and a world shape with a diagonal of 5 when asked.
std::vector<std::uint8_t> OldProject(double v, bool shape, long size22 = 0) {
  ArchiveBytes b;
  b.Begin("Project").Double(v);
  // In the 1.0 layout the description is not here but after the photographs, so a reader has to
  // pick the place by version.
  if (v > 1.0) b.VStringRecord("desc");
  b.Begin("CameraLayout").Double(1.4).VStringRecord("").Null();
  EmptyChangable(b);
  if (shape) {
    b.Begin("WorldObject").Double(1.1).DoubleVector("Point3DDouble", {0, 0, 0});
    b.Begin("ThreeDShape").Double(1.0).Long(2).Long(0);
    b.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2);
    // The corners (1, 1, 1) and (4, 5, 1) differ by 3, 4 and 0, which gives the diagonal of 5.
    b.DoubleVector("Point3DDouble", {1, 1, 1}).DoubleVector("Point3DDouble", {4, 5, 1});
    b.Null().Null().Long(1);  // faces, name, flag
    b.DoubleVector("Point3DDouble", {0, 0, 0}).Long(0);
  } else {
    b.Null();
  }
  EmptyChangable(b);
  b.Begin("FeatureCollection").Double(1.0).Double(1.0).Long(0).Begin("VObjArray").Long(0);
  const int points = v < 1.2 ? 2 : 0;
  // Object points are a plain list before 1.5 and a changeable collection from then on. The two
  // points are written only below 1.2, so versions 1.2 to 1.4 have an empty plain list.
  if (v < 1.5) {
    b.Begin("VOrdCollect").Long(points).Begin("VObjArray").Long(points);
    for (int i = 0; i < points; ++i)
      b.Begin("ObjectPoint").Double(1.0).RandomVector("Point3DRandom", {1.0 * i, 0, 0}).Long(0).Long(0).Long(0).Long(1).Long(0);
  } else {
    EmptyChangable(b);
  }
  // The epipolar and surface point collections exist from 1.8 on.
  if (v >= 1.8) {
    EmptyChangable(b);
    EmptyChangable(b);
  }
  b.Begin("PhotoCollection").Double(1.1);
  EmptyChangable(b);
  if (v < 1.1) b.VStringRecord("desc");
  b.Begin("Units").Double(1.0).Long(1);
  b.Null();
  // The second transform joined in 1.3; before that a single null stands for the transforms.
  if (v >= 1.3) b.Null();
  b.Long(0);
  if (v >= 1.2) b.Long(7);
  if (v >= 1.4) b.Long(0);
  if (v >= 1.6) b.Null();
  if (v >= 1.7) b.Long(0);
  if (v >= 1.9) b.Long(3);
  if (v >= 2.0) {
    OneElementListHead(b);
    WhiteMaterial(b);
    OneElementListHead(b);
    // The name list holds a bare string in 2.0 and an ObjectName record later. Comparing doubles
    // for equality works because callers pass the same literal.
    if (v == 2.0)
      b.VStringRecord("Layer");
    else
      b.Begin("ObjectName").Double(1.0).VStringRecord("Layer").Long(1);
    b.Null().Null();
  }
  // Version 2.2 alone keeps the project size as an integer; from 2.3 on it is a double, here fixed
  // at 2.5.
  if (v == 2.2) b.Long(static_cast<std::int32_t>(size22));
  if (v >= 2.3) b.Double(2.5);
  // A marker behind the project. It reads back as "end" only if the reader consumed exactly the
  // fields of that version.
  b.VStringRecord("end");
  return b.bytes;
}

TEST(Project, ReadsEveryOlderVersion) {
  struct Case {
    double version;
    bool shape;
    long size22;
    // The size expected after the read. Below 2.2 none is stored, so it is the shape's diagonal of
    // 5, or 1.0 without a shape. A stored 0 in version 2.2 becomes 0.1 even though a shape is
    // present, and from 2.3 on the stored 2.5 wins over the shape.
    double size;
  } cases[] = {{1.0, true, 0, 5.0}, {1.1, false, 0, 1.0}, {1.2, true, 0, 5.0}, {1.5, false, 0, 1.0},
               {2.0, true, 0, 5.0}, {2.2, true, 0, 0.1}, {2.2, false, 5, 5.0}, {2.3, true, 0, 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const auto bytes = OldProject(c.version, c.shape, c.size22);
    VArchiver a(bytes.data(), bytes.size());
    std::unique_ptr<Project> p(a.getObjectAs<Project>());
    std::unique_ptr<VString> end(a.getObjectAs<VString>());
    ASSERT_TRUE(p);
    ASSERT_TRUE(end);
    EXPECT_STREQ(end->c_str(), "end");
    EXPECT_STREQ(p->GetDescription().c_str(), "desc");
    EXPECT_DOUBLE_EQ(p->GetProjectSize(), c.size);
    EXPECT_EQ(p->NextBackupNumber(), 1);
    // Files from 1.9 on store 3 as the next cylinder id; earlier ones have no such field and start
    // at 1.
    EXPECT_EQ(p->NewCylinderId(), c.version >= 1.9 ? 3 : 1);
    ChangableCollection* points = p->GetObjectPointCollection();
    if (c.version < 1.2) {
      ASSERT_EQ(points->count(), 2);
      for (int i = 0; i < 2; ++i) {
        auto* op = static_cast<ObjectPoint*>(points->idAt(i));
        // Points without stored ids are numbered by their place in the list, 1 and 2, and the
        // counter moves on with them, so the next new id is 3.
        EXPECT_EQ(op->GetId(), i + 1);
        EXPECT_EQ(op->GetOwner(), points);
      }
      EXPECT_EQ(p->NewPointId(), 3);
    } else {
      // The stored last id is 7, so numbering goes on at 8 although the file has no points.
      EXPECT_EQ(p->NewPointId(), 8);
    }
    if (c.version >= 2.0) {
      ASSERT_EQ(p->GetObjectNames()->count(), 1);
      // The dynamic cast tells a converted name from a string left in the list, which a static
      // cast would hide.
      auto* name = dynamic_cast<ObjectName*>(p->GetObjectNames()->idAt(0));
      ASSERT_TRUE(name);
      EXPECT_STREQ(name->GetName().c_str(), "Layer");
      EXPECT_EQ(name->IsUserGiven(), 1);
    }
  }
}

// The 1.0 case gives an empty text although that file contains "desc": its description lies behind
// the photographs, beyond the head that is read.
TEST(Project, ReadDescriptionReadsOnlyTheHead) {
  Project p;
  p.SetDescription(VString("Nikon D1"));
  VArchiver out(VString(), 1);
  out.putObject(&p, 0);
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* description;
  } cases[] = {{out.buffer(), "Nikon D1"}, {OldProject(1.0, false), ""}, {OldProject(1.1, false), "desc"}};
  for (const Case& c : cases) {
    VArchiver a(c.bytes.data(), c.bytes.size());
    EXPECT_STREQ(Project::ReadDescription(a).c_str(), c.description);
  }
  ArchiveBytes other;
  // A string whose text is "Project" is still not a Project record, so the class of the first
  // object decides, not its content.
  other.VStringRecord("Project");
  VArchiver a(other.bytes.data(), other.bytes.size());
  EXPECT_STREQ(Project::ReadDescription(a).c_str(), "");
}

TEST(Project, StoredLastIdIsRaisedPastThePointsIds) {
  Project p;
  // The id 30 is passed in directly and not drawn from NewPointId, so the project's own counter
  // stays at 0.
  auto* point = new ObjectPoint(p.GetObjectPointCollection(), 30, nullptr);
  p.GetObjectPointCollection()->add(point);
  auto r = RoundTrip(p);  // last id 0 stored
  ASSERT_TRUE(r);
  EXPECT_EQ(r->NewPointId(), 31);
}

// Names a point or a line uses that the name list lacks are the project's after the read
// (in its list, freed with it), not left to nobody.
TEST(Project, NamesOutsideTheNameListAreAdopted) {
  // These names are locals and never enter p's list, so p is written with names that its list
  // lacks. The pointers to them are cleared again after the write.
  ObjectName pointName("Pole"), lineName("Edge");
  Project p;
  auto* a = new ObjectPoint(p.GetObjectPointCollection(), 1, nullptr);
  auto* b = new ObjectPoint(p.GetObjectPointCollection(), 2, nullptr);
  p.GetObjectPointCollection()->add(a);
  p.GetObjectPointCollection()->add(b);
  a->SetObjectName(&pointName);
  b->SetObjectName(&pointName);
  auto* line = new Line(p.GetChangeAgent(), 0);
  line->AddPoint(a);
  line->AddPoint(b);
  line->SetObjectName(&lineName);
  p.GetFeatureCollection()->add(line);
  auto r = RoundTrip(p);
  a->SetObjectName(nullptr);
  b->SetObjectName(nullptr);
  line->SetObjectName(nullptr);
  ASSERT_TRUE(r);
  VOrdCollect* names = r->GetObjectNames();
  // Two names are added, not three: the name shared by both points is adopted once, and the line's
  // name is the second.
  ASSERT_EQ(names->count(), p.GetObjectNames()->count() + 2);
  auto* readA = static_cast<ObjectPoint*>(r->GetObjectPointCollection()->idAt(0));
  auto* readB = static_cast<ObjectPoint*>(r->GetObjectPointCollection()->idAt(1));
  auto* readLine = static_cast<Feature*>(r->GetFeatureCollection()->idAt(0));
  ASSERT_NE(readA->GetObjectName(), nullptr);
  EXPECT_EQ(readA->GetObjectName(), readB->GetObjectName());
  EXPECT_TRUE(names->containsSame(readA->GetObjectName()));
  EXPECT_TRUE(names->containsSame(readLine->GetObjectName(0)));
}

// A version 2.0 file names by plain strings: the name list holds the string "Layer",
// which a point, a line and the current name refer to.
TEST(Project, VersionTwoNamesOfFeaturesPointsAndTheCurrentNameAreConverted) {
  ArchiveBytes b;
  int objects = 0;  // tracked records so far, to refer back to them
  // Back references use record numbers, so each tracked record has to go through this lambda.
  // Calling VStringRecord or EmptyChangable here would write records without counting them and
  // shift the references after it.
  auto begin = [&](const char* cls) -> ArchiveBytes& {
    ++objects;
    return b.Begin(cls);
  };
  auto emptyChangable = [&] {
    begin("ChangableCollection").Double(1.0).Long(0);
    begin("VObjArray").Long(0);
  };
  begin("Project").Double(2.0);
  begin("VString").String("desc");
  begin("CameraLayout").Double(1.4);
  begin("VString").String("");
  b.Null();
  emptyChangable();
  b.Null();
  emptyChangable();
  begin("FeatureCollection").Double(1.0).Double(1.0).Long(1);
  begin("VObjArray").Long(1);
  begin("Line").Double(1.1).Double(1.1).Long(2).Long(2);
  begin("VOrdCollect").Long(2);
  begin("VObjArray").Long(2);
  // Writes a point up to, but not including, its name; the caller must write a string, a back
  // reference or a null next. The number returned is the point's own, taken before its nested
  // records use up more.
  auto point = [&](int id) {
    const int number = objects + 1;
    begin("ObjectPoint").Double(1.4);
    begin("Point3DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(3);
    for (int i = 0; i < 3; ++i) begin("RandomVariable").Double(1.0).Double(id).Double(0).Long(0);
    b.Long(0).Long(1).Long(0).Long(1).Long(id).Long(0).Null().Null();
    return number;
  };
  int layer = 0;  // the string, written as the first point's name
  const int first = point(1);
  // Counting from Project as 1, the first point is record 14, its position takes 15 to 18, and the
  // string becomes 19. The second point is then 20.
  layer = objects + 1;
  begin("VString").String("Layer");
  const int second = point(2);
  b.Null();
  b.Null().Back(layer).Long(0);  // the line: no material, named "Layer", kind 0
  begin("ChangableCollection").Double(1.0).Long(2);
  begin("VObjArray").Long(2);
  // The points were already written in full inside the line, which comes earlier in the file, so
  // the collection only refers back to them.
  b.Back(first).Back(second);
  emptyChangable();
  emptyChangable();
  begin("PhotoCollection").Double(1.1);
  emptyChangable();
  begin("Units").Double(1.0).Long(1);
  b.Null().Null().Long(0).Long(2).Long(0).Null().Long(0).Long(1);
  begin("VOrdCollect").Long(1);
  begin("VObjArray").Long(1);
  begin("Material").Double(1.1);
  begin("VString").String("White");
  b.Long(0).Null();
  for (int v : {0, 255, 0, 0}) begin("Colour").Double(1.0).Byte(v).Byte(v).Byte(v);
  b.Double(0.0);
  begin("VOrdCollect").Long(1);
  begin("VObjArray").Long(1);
  // The list entry is the same string object as the names of the first point and the line. The
  // conversion has to replace it in each of these places and in the current name with one
  // ObjectName.
  b.Back(layer);
  b.Null().Back(layer);  // current material, current name

  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Project> p(a.getObjectAs<Project>());
  ASSERT_TRUE(p);
  EXPECT_EQ(a.errorCode(), 0);
  ASSERT_EQ(p->GetObjectNames()->count(), 1);
  auto* name = dynamic_cast<ObjectName*>(p->GetObjectNames()->idAt(0));
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->GetName().c_str(), "Layer");
  EXPECT_EQ(p->GetCurrentObjectName(), name);
  ASSERT_EQ(p->GetFeatureCollection()->count(), 1);
  auto* line = static_cast<Feature*>(p->GetFeatureCollection()->idAt(0));
  EXPECT_EQ(line->GetObjectName(0), name);
  ChangableCollection* points = p->GetObjectPointCollection();
  ASSERT_EQ(points->count(), 2);
  EXPECT_EQ(static_cast<ObjectPoint*>(points->idAt(0))->GetObjectName(), name);
  // The second point was written with a null name and must not pick one up from the conversion.
  EXPECT_EQ(static_cast<ObjectPoint*>(points->idAt(1))->GetObjectName(), nullptr);
  // Saved again it is a file of today.
  auto again = RoundTrip(*p);
  ASSERT_TRUE(again);
  EXPECT_STREQ(static_cast<ObjectName*>(again->GetObjectNames()->idAt(0))->GetName().c_str(), "Layer");
}

// A project of `version` naming by plain strings: the first point is named by a new
// string "Layer"; the second point's name, the name list's entries and the current name
// are given as object numbers (0: none, kLayer: that string, 2: the description).
constexpr int kLayer = -1;
std::vector<std::uint8_t> PlainStringNames(double version, std::vector<int> list, int secondName, int current) {
  ArchiveBytes b;
  int objects = 0;
  int layer = 0;
  auto begin = [&](const char* cls) -> ArchiveBytes& {
    ++objects;
    return b.Begin(cls);
  };
  // Turns the numbers of the parameters into references. kLayer is negative so that it cannot
  // clash with a record number, and it is resolved when called, because layer is still 0 until the
  // first point has been written.
  auto ref = [&](int n) -> ArchiveBytes& { return n == 0 ? b.Null() : b.Back(n == kLayer ? layer : n); };
  auto emptyChangable = [&] {
    begin("ChangableCollection").Double(1.0).Long(0);
    begin("VObjArray").Long(0);
  };
  begin("Project").Double(version);
  begin("VString").String("desc");
  begin("CameraLayout").Double(1.4);
  begin("VString").String("");
  b.Null();
  emptyChangable();
  b.Null();
  emptyChangable();
  begin("FeatureCollection").Double(1.0).Double(1.0).Long(0);
  begin("VObjArray").Long(0);
  begin("ChangableCollection").Double(1.0).Long(2);
  begin("VObjArray").Long(2);
  for (int id : {1, 2}) {
    begin("ObjectPoint").Double(1.4);
    begin("Point3DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(3);
    for (int i = 0; i < 3; ++i) begin("RandomVariable").Double(1.0).Double(id).Double(0).Long(0);
    b.Long(0).Long(1).Long(0).Long(1).Long(id).Long(0).Null().Null();
    if (id == 1) {
      // The string is written in full here, at its first use; later uses refer back to this
      // number.
      layer = objects + 1;
      begin("VString").String("Layer");
    } else {
      ref(secondName);
    }
  }
  emptyChangable();
  emptyChangable();
  begin("PhotoCollection").Double(1.1);
  emptyChangable();
  begin("Units").Double(1.0).Long(1);
  b.Null().Null().Long(0).Long(2).Long(0).Null().Long(0).Long(1);
  begin("VOrdCollect").Long(1);
  begin("VObjArray").Long(1);
  begin("Material").Double(1.1);
  begin("VString").String("White");
  b.Long(0).Null();
  for (int v : {0, 255, 0, 0}) begin("Colour").Double(1.0).Byte(v).Byte(v).Byte(v);
  b.Double(0.0);
  // The size goes into both the list and its array, so an empty list, as in the 2.1 case, needs no
  // special treatment.
  begin("VOrdCollect").Long(static_cast<std::int32_t>(list.size()));
  begin("VObjArray").Long(static_cast<std::int32_t>(list.size()));
  for (int n : list) ref(n);
  b.Null();
  ref(current);
  return b.bytes;
}

TEST(Project, APointThatOnlyAFeatureListsHasItsPlainStringNameConvertedToo) {
  // A version 2.0 project whose one line has a point that the point lists do not hold,
  // named by a listed plain string: the point must not keep the string the conversion
  // frees.
  ArchiveBytes b;
  int objects = 0;
  auto begin = [&](const char* cls) -> ArchiveBytes& {
    ++objects;
    return b.Begin(cls);
  };
  auto emptyChangable = [&] {
    begin("ChangableCollection").Double(1.0).Long(0);
    begin("VObjArray").Long(0);
  };
  begin("Project").Double(2.0);
  begin("VString").String("desc");
  begin("CameraLayout").Double(1.4);
  begin("VString").String("");
  b.Null();
  emptyChangable();
  b.Null();
  emptyChangable();
  begin("FeatureCollection").Double(1.0).Double(1.0).Long(1);
  begin("VObjArray").Long(1);
  begin("Line").Double(1.1).Double(1.1).Long(2).Long(1);
  begin("VOrdCollect").Long(1);
  begin("VObjArray").Long(1);
  begin("ObjectPoint").Double(1.4);
  begin("Point3DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(3);
  for (int i = 0; i < 3; ++i) begin("RandomVariable").Double(1.0).Double(1.0).Double(0).Long(0);
  b.Long(0).Long(1).Long(0).Long(1).Long(7).Long(0).Null().Null();
  const int stray = objects + 1;
  begin("VString").String("Stray");
  b.Null().Null().Long(0);  // the line's material, name and kind
  // The object, epipolar and surface point collections are all empty, so the point can be reached
  // only through the line.
  emptyChangable();
  emptyChangable();
  emptyChangable();
  begin("PhotoCollection").Double(1.1);
  emptyChangable();
  begin("Units").Double(1.0).Long(1);
  b.Null().Null().Long(0).Long(2).Long(0).Null().Long(0).Long(1);
  begin("VOrdCollect").Long(0);
  begin("VObjArray").Long(0);
  begin("VOrdCollect").Long(1);
  begin("VObjArray").Long(1);
  // The name list refers back to the string that the stray point was written with, which makes it
  // a name to convert.
  b.Back(stray);
  b.Null().Null();

  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Project> p(a.getObjectAs<Project>());
  ASSERT_TRUE(p) << a.errorCode();
  ASSERT_EQ(p->GetObjectNames()->count(), 1);
  auto* name = dynamic_cast<ObjectName*>(p->GetObjectNames()->idAt(0));
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->GetName().c_str(), "Stray");
  ASSERT_EQ(p->GetFeatureCollection()->count(), 1);
  auto* line = static_cast<Feature*>(p->GetFeatureCollection()->idAt(0));
  ASSERT_EQ(line->GetPoints()->count(), 1);
  // No point collection of the project holds this point, so the test takes it over.
  std::unique_ptr<ObjectPoint> point(static_cast<ObjectPoint*>(line->GetPoints()->idAt(0)));
  // The old string pointer must be cleared as well as the new name set, since the string itself is
  // gone after the conversion.
  EXPECT_EQ(point->GetLegacyName(), nullptr);
  EXPECT_EQ(point->GetObjectName(), name);
  // The project goes before the point. Left to the end of the scope, the point would be destroyed
  // first, while the project's line still lists it.
  p.reset();
}

// A plain-string name that is the description, or a string listed twice, is not the
// project's to convert or free: the file is refused and each string freed once.
TEST(Project, PlainStringNamesOwnedElsewhereAreRefused) {
  struct Case {
    const char* what;
    double version;
    std::vector<int> list;
    int secondName, current;
  };
  const Case cases[] = {
      {"the same string twice in the list", 2.0, {kLayer, kLayer}, 0, kLayer},
      {"the description in the list", 2.0, {2}, 0, 0},
      {"the description in the list and as the current name", 2.0, {kLayer, 2}, 0, 2},
      {"the description as a point's name", 2.0, {kLayer}, 2, kLayer},
      {"the description as a point's name in a later file", 2.1, {}, 2, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = PlainStringNames(c.version, c.list, c.secondName, c.current);
    VArchiver a(bytes.data(), bytes.size());
    std::unique_ptr<Project> p(a.getObjectAs<Project>());
    // Refusal means both no project and an error code. A string freed twice on this path has no
    // expectation of its own, but would show as a crash or in a memory checker.
    EXPECT_EQ(p, nullptr) << c.what;
    EXPECT_NE(a.errorCode(), 0) << c.what;
  }
  // The same file with the string listed once reads.
  const std::vector<std::uint8_t> bytes = PlainStringNames(2.0, {kLayer}, kLayer, kLayer);
  VArchiver a(bytes.data(), bytes.size());
  std::unique_ptr<Project> p(a.getObjectAs<Project>());
  ASSERT_TRUE(p);
  EXPECT_STREQ(p->GetDescription().c_str(), "desc");
  ASSERT_EQ(p->GetObjectNames()->count(), 1);
  auto* name = dynamic_cast<ObjectName*>(p->GetObjectNames()->idAt(0));
  ASSERT_TRUE(name);
  EXPECT_EQ(p->GetCurrentObjectName(), name);
  ChangableCollection* points = p->GetObjectPointCollection();
  ASSERT_EQ(points->count(), 2);
  // Both points were written with the one string, so both must end with the one converted name,
  // which is also the current name.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(static_cast<ObjectPoint*>(points->idAt(i))->GetObjectName(), name);
}

// A project whose photograph has a station that the layout does not hold.
std::vector<std::uint8_t> ProjectWithLooseStation(Project& p) {
  auto* camera = new Camera;
  p.SetCamera(camera);
  auto* photo = new Photograph(VString("a.jpg"));
  photo->SetCamera(camera, 0);
  photo->SetImageSize(640, 480);
  p.GetPhotoCollection()->AddPhotograph(photo);
  CameraStation* station = p.GetCameraLayout()->CreateCameraStation(camera);
  station->SetPhotograph(photo);
  photo->SetCameraStation(station, 0);
  // The qualified call runs the base list's removal and nothing that ChangableCollection may do in
  // its place. The station leaves the list but stays linked to its photograph.
  p.GetCameraLayout()->GetStations()->VOrdCollect::removeSame(station);
  VArchiver out(VString(), 1);
  EXPECT_TRUE(out.putObject(&p, 0));
  // After the removal the layout no longer holds the station, so it is deleted here, and only once
  // the photograph's record has been written with it.
  delete station;
  return out.buffer();
}

TEST(Project, AFailedReadLeavesNoStationForAnotherProjectsRepair) {
  Project written;
  std::vector<std::uint8_t> bytes = ProjectWithLooseStation(written);
  // The units record with a version from the future: the read ends in a version error.
  const std::string units = "Units\r\no";
  auto at = std::search(bytes.begin(), bytes.end(), units.begin(), units.end());
  ASSERT_NE(at, bytes.end());
  const double future = 9.0;
  // Overwrites the eight bytes of the version that directly follow the matched text. The bytes are
  // copied because that position need not be aligned for a double.
  std::memcpy(&*(at + units.size()), &future, 8);

  // A snapshot of the stations alive now. Other tests may have left some, so the check compares
  // counts and does not expect zero.
  std::unique_ptr<VOrdCollect> before(CameraStation::GetAllStations());
  {
    // The inner block destroys the archiver before the second snapshot, so whatever it still holds
    // is gone by then.
    VArchiver a(bytes.data(), bytes.size());
    EXPECT_THROW(a.getObject(nullptr), VersionException);
  }
  std::unique_ptr<VOrdCollect> after(CameraStation::GetAllStations());
  EXPECT_EQ(after->count(), before->count());  // the loose station went with the project

  // The repair of a sound project rebuilds its stations from what it reaches.
  Project good;
  auto* camera = new Camera;
  good.SetCamera(camera);
  CameraStation* own = good.GetCameraLayout()->CreateCameraStation(camera);
  VOrdCollect log;
  good.GetCameraLayout()->Check(&good, &log, 3);
  // The messages in the log belong to the caller and are deleted one by one.
  for (int i = 0; i < log.count(); ++i) delete log.idAt(i);
  ASSERT_EQ(good.GetCameraLayout()->GetStations()->count(), 1);
  // Compared by address: the repair must keep the station that was there and not replace it with a
  // new one.
  EXPECT_EQ(good.GetCameraLayout()->GetStations()->idAt(0), own);
}

// A photograph record that ends early leaves the station it read alive until the
// reader's leftovers are deleted; the repair of another project must not take it.
TEST(Project, TheRepairAdoptsNoStationThatAFailedReadLeft) {
  std::vector<std::uint8_t> bytes;
  {
    Photograph photo(VString("a.jpg"));
    CameraStation station;
    photo.SetCameraStation(&station, 0);
    station.SetPhotograph(&photo);
    VArchiver out(VString(), 1);
    ASSERT_TRUE(out.putObject(&photo, 0));
    bytes = out.buffer();
    // Locals are destroyed in reverse order, the station before the photograph. Cutting the link
    // first leaves the photograph without a pointer to a dead station.
    photo.SetCameraStation(nullptr, 0);
  }
  // Dropping the last four bytes ends the record after its station has been read, so the read
  // fails with that station already created.
  bytes.resize(bytes.size() - 4);
  std::unique_ptr<VOrdCollect> before(CameraStation::GetAllStations());
  {
    VArchiver a(bytes.data(), bytes.size());
    EXPECT_EQ(a.getObject(nullptr), nullptr);
    EXPECT_NE(a.errorCode(), 0);
  }
  std::unique_ptr<VOrdCollect> after(CameraStation::GetAllStations());
  // Exactly one more station is alive than before, although the read returned null and its
  // archiver is gone.
  ASSERT_EQ(after->count(), before->count() + 1);
  CameraStation* left = nullptr;
  // The leftover is the one station missing from the first snapshot, found by identity.
  for (int i = 0; i < after->count(); ++i)
    if (!before->containsSame(after->idAt(i))) left = static_cast<CameraStation*>(after->idAt(i));
  ASSERT_TRUE(left);

  Project good;
  auto* camera = new Camera;
  good.SetCamera(camera);
  CameraStation* own = good.GetCameraLayout()->CreateCameraStation(camera);
  VOrdCollect log;
  good.GetCameraLayout()->Check(&good, &log, 3);
  for (int i = 0; i < log.count(); ++i) delete log.idAt(i);
  ChangableCollection* stations = good.GetCameraLayout()->GetStations();
  // The leftover is alive but not reachable from this project, so the repair must leave it out.
  EXPECT_FALSE(stations->containsSame(left));
  ASSERT_EQ(stations->count(), 1);
  EXPECT_EQ(stations->idAt(0), own);
  // Deleted here only if the layout did not take it. Had the check above failed, the layout would
  // hold it, and deleting it here would leave a dangling entry there.
  if (!stations->containsSame(left)) delete left;
}

TEST(Project, TheRepairAdoptsAStationThatOnlyAPhotographOfTheProjectReaches) {
  Project written;
  const std::vector<std::uint8_t> bytes = ProjectWithLooseStation(written);
  VArchiver a(bytes.data(), bytes.size());
  std::unique_ptr<Project> read(a.getObjectAs<Project>());
  ASSERT_TRUE(read);
  Project other;  // a second open project's layout is left alone
  // A live station of another project: a repair that gathered all living stations would end with
  // more than the one expected below.
  CameraStation* foreign = other.GetCameraLayout()->CreateCameraStation(nullptr);
  VOrdCollect log;
  read->GetCameraLayout()->Check(read.get(), &log, 3);
  for (int i = 0; i < log.count(); ++i) delete log.idAt(i);
  auto* photo = static_cast<Photograph*>(read->GetPhotoCollection()->GetPhotographs()->idAt(0));
  ChangableCollection* stations = read->GetCameraLayout()->GetStations();
  // The layout was read with an empty station list, so this single entry came from the photograph,
  // which the next check confirms by address.
  ASSERT_EQ(stations->count(), 1);
  EXPECT_EQ(stations->idAt(0), photo->GetCameraStation());
  EXPECT_FALSE(stations->containsSame(foreign));
}

}  // namespace
