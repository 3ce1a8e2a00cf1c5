/*
 * Exercises the surface element through small scenes: which winding it takes from a photograph,
 * how it lets go of its points, which colour it reports, how its consistency check relinks a
 * point, and how it reads older records. The colour tests share Painted, which builds a project
 * with one uniformly coloured photograph and a marked triangle. A uniform colour makes the
 * expected average independent of which pixels are counted.
 */
#include "Tarquil/model/SurfaceElement.h"

#include <gtest/gtest.h>

#include "platform/classlib/VArchiver.h"

#include <fstream>

#include "Tarquil/model/Material.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfacePoint.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ModelViews.h"
#include "tests/support/TempDir.h"

using namespace modelviews;

namespace {

TEST(SurfaceElement, TakesTheWindingThatFacesItsPhotograph) {
  const double xs[] = {0};
  // Corners whose marks run counter-clockwise on the image are flipped; collinear stay.
  struct Case {
    double pts[3][2];
    bool flipped;
  } cases[] = {
      {{{0, 0}, {0.5, 0}, {0, 0.5}}, false},
      {{{0, 0}, {0, 0.5}, {0.5, 0}}, true},
      {{{0, 0}, {0.2, 0}, {0.4, 0}}, false},
  };
  for (const Case& c : cases) {
    Views<1> v(xs);
    ObjectPoint corners[3];
    VOrdCollect list;
    for (int i = 0; i < 3; ++i) {
      Place(corners[i], P3(c.pts[i][0], c.pts[i][1], 0));
      v.Mark(corners[i], corners[i].GetPosition(), 0);
      list.add(&corners[i]);
    }
    // Which of the two windings faces the camera depends on the image axes: the
    // first case fixes it, the second must be its mirror.
    SurfaceElement e(&list, &v.photos[0]);
    // Exchanging corners 1 and 2 reverses the winding, so finding the third corner at index 1
    // shows that the constructor turned the triangle.
    const bool swapped = e.GetPoint(1) == &corners[2];
    EXPECT_EQ(e.ShowsFrontIn(&v.photos[0]), 1);
    // Static, because the answer of the first case must survive into the second pass of the loop;
    // the order of the cases therefore matters.
    static bool firstSwapped = false;
    if (&c == &cases[0]) firstSwapped = swapped;
    if (&c == &cases[1]) {
      EXPECT_NE(swapped, firstSwapped);
    }
    // Collinear marks have no winding to correct, so the corner order stays, yet ShowsFrontIn
    // above still has to report 1.
    if (&c == &cases[2]) {
      EXPECT_FALSE(swapped);
    }
  }
}

TEST(SurfaceElement, PartlyMarkedPhotographDoesNotFace) {
  const double xs[] = {0};
  Views<1> v(xs);
  ObjectPoint corners[3];
  SurfaceElement e;
  // The corners are (0,0), (0.3,0) and (0.6,0.3), a proper triangle, but the third gets no mark.
  // The 0 from FacesPhotograph thus goes with a missing mark, which notMarked counts as 1.
  for (int i = 0; i < 3; ++i) {
    Place(corners[i], P3(i * 0.3, i == 2 ? 0.3 : 0, 0));
    e.AddPoint(&corners[i]);
  }
  v.Mark(corners[0], corners[0].GetPosition(), 0);
  v.Mark(corners[1], corners[1].GetPosition(), 0);
  int notMarked = 0;
  EXPECT_EQ(e.FacesPhotograph(&v.photos[0], &notMarked), 0);
  EXPECT_EQ(notMarked, 1);
}

TEST(SurfaceElement, DestroyingDetachesItsSurfacePoints) {
  // Declared outside the block so that it outlives the element; its pointer must be null
  // afterwards, not left on a destroyed object.
  SurfacePoint p;
  {
    SurfaceElement e;
    p.SetSurfaceElement(&e);
    EXPECT_EQ(e.GetSurfacePointCount(), 1);
  }
  EXPECT_EQ(p.GetSurfaceElement(), nullptr);
}

// A 24-bit photograph whose image file exists, painted one colour, with the
// triangle's three corners marked at the given pixels.
struct Painted {
  TempDir dir;
  Project project;
  Photograph* photo = new Photograph;
  ObjectPoint corners[3];
  SurfaceElement element;
  Material material;
  Painted(std::uint8_t r, std::uint8_t g, std::uint8_t b, const double (&px)[3][2]) {
    const std::string file = dir.file("p.tif");
    // The file holds just one character; the pixels come from the Image set below.
    std::ofstream(file) << "x";
    photo->SetFileName(VString(file.c_str()));
    auto* image = new Image(40, 30, 0);
    std::vector<std::uint8_t> row(40);
    // Plane 0 of the image takes blue and plane 2 red, hence the reversed order.
    const std::uint8_t bgr[3] = {b, g, r};
    for (int y = 0; y < 30; ++y)
      for (int c = 0; c < 3; ++c) {
        std::fill(row.begin(), row.end(), bgr[c]);
        image->PutRow(y, c, row.data());
      }
    photo->SetImage(image);
    project.GetPhotoCollection()->AddPhotograph(photo);
    for (int i = 0; i < 3; ++i) {
      auto* m = new MarkedPoint(P2(px[i][0], px[i][1]), nullptr, 0);
      photo->AddMarkedPoint(m);
      m->SetObjectPoint(&corners[i]);
      element.AddPoint(&corners[i]);
    }
    // With this kind GetColour averages the photograph's pixels; a later test sets kind 0 and gets
    // white instead.
    material.SetKind(2);
    material.SetPhotograph(photo);
    element.SetMaterial(&material);
  }
  // Runs before the members are destroyed, so corners and photograph are both still there. Corners
  // go before the project, being declared after it, so each mark must drop its corner now or it
  // would name a dead one.
  ~Painted() {
    for (auto& c : corners) {
      MarkedPoint* m = c.FindMarkedPoint(photo);
      if (m) m->SetObjectPoint(nullptr);
    }
  }
};

TEST(SurfaceElement, AverageColourOfThePixelsInside) {
  struct Case {
    std::uint8_t r, g, b;
    double px[3][2];
    std::uint8_t er, eg, eb;
  } cases[] = {
      {255, 255, 255, {{2, 2}, {20, 2}, {2, 20}}, 255, 255, 255},   // white stays 255
      {10, 20, 30, {{2, 2}, {20, 2}, {2, 20}}, 10, 20, 30},
      {10, 20, 30, {{-20, -5}, {60, 5}, {10, 80}}, 10, 20, 30},    // box larger than the image
      {10, 20, 30, {{100, 100}, {120, 100}, {100, 120}}, 255, 255, 255},  // nothing inside
  };
  // The image is 40 by 30. The third triangle spans x from -20 to 60 and y from -5 to 80, so the
  // pixel search must be clipped; the fourth starts at 100, covers no pixel and falls back to
  // white.
  for (const Case& c : cases) {
    Painted p(c.r, c.g, c.b, c.px);
    Colour got = p.element.GetColour(&p.project);
    EXPECT_EQ(got.Red(), c.er);
    EXPECT_EQ(got.Green(), c.eg);
    EXPECT_EQ(got.Blue(), c.eb);
  }
}

TEST(SurfaceElement, ColourMaterialIsWhiteWithoutLookingAtPhotographs) {
  const double px[3][2] = {{2, 2}, {20, 2}, {2, 20}};
  Painted p(10, 20, 30, px);
  // The photograph stays attached and painted 10, 20, 30, so a white answer shows that it was not
  // sampled.
  p.material.SetKind(0);
  Colour got = p.element.GetColour(&p.project);
  EXPECT_EQ(got.Red(), 255);
  EXPECT_EQ(got.Blue(), 255);
}

TEST(SurfaceElement, CheckFindsAndRelinksAStrayPoint) {
  SurfaceElement a, b;
  SurfacePoint p;
  p.SetSurfaceElement(&b);
  // Now both elements list the point while its own pointer names b, which is the disagreement the
  // check has to find.
  a.AddSurfacePoint(&p);
  VOrdCollect messages;
  EXPECT_EQ(a.CheckConsistency(nullptr, &messages, 0), 0);
  // Pass 0 reports and returns 0; pass 2 returns 1 and points the stray at a, the element being
  // checked. Two messages are there after the two calls, and the test frees them itself.
  EXPECT_EQ(a.CheckConsistency(nullptr, &messages, 2), 1);
  EXPECT_EQ(p.GetSurfaceElement(), &a);
  EXPECT_EQ(messages.count(), 2);
  for (int i = 0; i < messages.count(); ++i) delete messages.idAt(i);
}

TEST(SurfaceElement, OldRecordsKeepTheClassCode) {
  for (double version : {1.0, 1.1}) {
    ArchiveBytes bytes;
    bytes.Begin("SurfaceElement").Double(version);
    bytes.Double(1.1).Long(3).Long(0).EmptyList().Null().Null();
    // Just the 1.1 record ends with this further list. Both versions must leave the class code at
    // its default.
    if (version > 1.0) bytes.EmptyList();
    VArchiver a(bytes.bytes.data(), bytes.bytes.size());
    std::unique_ptr<SurfaceElement> e(a.getObjectAs<SurfaceElement>());
    ASSERT_TRUE(e) << version;
    EXPECT_EQ(e->GetClassCode(), SurfaceElement::kClassCode);
    EXPECT_EQ(e->GetSurfacePointCount(), 0);
  }
}

}  // namespace
