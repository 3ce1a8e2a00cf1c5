#include "Tarquil/exchange/TextureExtract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarquil/exchange/TexturedFacePhoto.h"
#include "tests/support/FaceScene.h"
#include "tests/support/ScopedPreferences.h"

using namespace facescene;

namespace {

struct Pixel {
  int r, g, b;
};

Pixel At(Image& image, int x, int y) {
  int w, h;
  image.GetSize(w, h);
  std::vector<std::uint8_t> row(static_cast<size_t>(w));
  Pixel p{};
  int* out[3] = {&p.b, &p.g, &p.r};
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE(image.GetRow(y, c, row.data()));
    *out[c] = row[size_t(x)];
  }
  return p;
}

// The triangle (-0.5, -0.4), (0.5, -0.4), (0, 0.4) in z = 0 seen from straight above:
// its longest edge (length 1) runs along y = -0.4.
struct Triangle {
  Scene scene;
  Photograph* photo;
  SurfaceElement* face;
  VOrdCollect faces;
  explicit Triangle(bool grey = false) {
    photo = scene.AddPhoto(0, grey);
    face = scene.AddFace(scene.AddPoint(-0.5, -0.4, 0), scene.AddPoint(0.5, -0.4, 0), scene.AddPoint(0, 0.4, 0),
                         {photo});
    faces.add(face);
  }
};

TEST(TextureExtract, FaceTextureSamplesThePhotographThroughTheCamera) {
  ScopedPreferences settings;  // border 5 texture pixels
  Triangle t;
  TextureExtract extract(t.photo, &t.faces, nullptr, 0.0, 100, 0, 1);
  ASSERT_EQ(extract.Run(), 1);
  std::unique_ptr<Image> texture(extract.GetImage());
  ASSERT_TRUE(texture);
  int w = 0, h = 0, records = 0, count = 0, ids[3];
  Point2DDouble uv[3];
  extract.GetMappingInfo(&w, &h, &records, &count, ids, uv);
  // Box 1 x 0.8 in the frame: 100 x 80 pixels, then widened by 5 pixels each side.
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 80);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(texture->GetBitsPerPixel(), 24);
  const double pixelWidth = 1.1 / 100, pixelHeight = 0.9 / 80;

  // The frame's origin is the first corner of the longest edge; x runs along the edge
  // and the third corner lies at negative y.
  ObjectPoint* origin = t.scene.project.FindPointById(ids[0]);
  ASSERT_TRUE(origin);
  const double sign = origin->GetPosition().x().Value() < 0 ? 1 : -1;
  auto expected = [&](int col, int row) {
    const double s = col * pixelWidth - 0.05, tt = row * pixelHeight - 0.85;
    const double x = -0.5 * sign + sign * s, y = -0.4 - tt;
    const Point2DDouble p = Scene::Pixel(t.photo, x, y, 0);
    return Pixel{int(std::floor(p.x())), int(std::floor(p.y())), kBlue};
  };
  struct Case {
    int col, row;
    bool onFace;
  } cases[] = {
      {50, 40, true},   // inside
      {20, 70, true},   // inside, near the longest edge
      {50, 0, true},    // beyond the third corner, within the border
      {50, 78, true},   // beyond the longest edge, within the border
      {0, 0, false},    // texture corners far from the face
      {99, 0, false},
      {2, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    const Pixel got = At(*texture, c.col, c.row);
    if (!c.onFace) {
      EXPECT_EQ(got.r, 128);
      EXPECT_EQ(got.g, 128);
      EXPECT_EQ(got.b, 128);
      continue;
    }
    const Pixel want = expected(c.col, c.row);
    EXPECT_NEAR(got.r, want.r, 1);
    EXPECT_NEAR(got.g, want.g, 1);
    EXPECT_EQ(got.b, kBlue);
  }

  // The corners' texture coordinates: the longest edge's ends differ only in u.
  EXPECT_NEAR(uv[0].y(), uv[1].y(), 1e-6);
  EXPECT_NEAR(uv[0].y(), 0.85 / pixelHeight / 79, 1e-5);
  const int first = t.face->GetPoint(0) == origin ? 0 : t.face->GetPoint(1) == origin ? 1 : 2;
  EXPECT_NEAR(uv[first].x(), 0.05 / pixelWidth / 99, 1e-5);
}

TEST(TextureExtract, EquilateralFaceIsSevenEighthsAsHighAsWide) {
  Scene scene;
  Photograph* photo = scene.AddPhoto(0);
  VOrdCollect faces;
  faces.add(scene.AddFace(scene.AddPoint(-0.5, -0.4, 0), scene.AddPoint(0.5, -0.4, 0),
                          scene.AddPoint(0, -0.4 + std::sqrt(0.75), 0), {photo}));
  TextureExtract extract(photo, &faces, nullptr, 0.0, 200, 1, 1);
  ASSERT_EQ(extract.Run(), 1);
  std::unique_ptr<Image> texture(extract.GetImage());
  int w = 0, h = 0;
  texture->GetSize(w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 173);
}

TEST(TextureExtract, GreyPhotographGivesGreyTexture) {
  Triangle t(true);
  TextureExtract extract(t.photo, &t.faces, nullptr, 0.0, 50, 0, 1);
  ASSERT_EQ(extract.Run(), 1);
  std::unique_ptr<Image> texture(extract.GetImage());
  EXPECT_EQ(texture->GetBitsPerPixel(), 8);
  std::vector<std::uint8_t> row(50);
  ASSERT_TRUE(texture->GetRow(20, 0, row.data()));
  EXPECT_EQ(row[0], 128);  // off the face
  // The middle of the face: the photograph's column of the triangle's centre line.
  EXPECT_NEAR(row[25], 100, 2);
}

TEST(TextureExtract, UnusableInputsMakeNoTexture) {
  {
    SCOPED_TRACE("a face corner without position, and a feature that is no face");
    Triangle t;
    VOrdCollect list;
    Line line;
    list.add(&line);
    ObjectPoint* loose = t.scene.AddLoosePoint();
    SurfaceElement face;
    face.AddPoint(t.face->GetPoint(0));
    face.AddPoint(t.face->GetPoint(1));
    face.AddPoint(loose);
    list.add(&face);
    TextureExtract extract(t.photo, &list, nullptr, 0.0, 50, 0, 1);
    EXPECT_EQ(extract.Run(), 0);
    EXPECT_EQ(list.count(), 0);  // filtered in place
    EXPECT_EQ(extract.GetImage(), nullptr);
  }
  {
    SCOPED_TRACE("collinear corners");
    Scene scene;
    Photograph* photo = scene.AddPhoto(0);
    VOrdCollect faces;
    faces.add(scene.AddFace(scene.AddPoint(-0.5, 0, 0), scene.AddPoint(0, 0, 0), scene.AddPoint(0.5, 0, 0), {photo}));
    TextureExtract extract(photo, &faces, nullptr, 0.0, 50, 0, 1);
    EXPECT_EQ(extract.Run(), 0);
  }
  {
    SCOPED_TRACE("a texture not more than one pixel high");
    Scene scene;
    Photograph* photo = scene.AddPhoto(0);
    VOrdCollect faces;
    faces.add(scene.AddFace(scene.AddPoint(-0.5, 0, 0), scene.AddPoint(0.5, 0, 0), scene.AddPoint(0, 0.02, 0), {photo}));
    TextureExtract extract(photo, &faces, nullptr, 0.0, 50, 0, 1);
    EXPECT_EQ(extract.Run(), 0);
  }
  {
    SCOPED_TRACE("a photograph whose pixels cannot be read");
    Scene scene;
    Photograph* photo = scene.AddPhoto(0, false, "/nonexistent/photo.tif");
    VOrdCollect faces;
    faces.add(scene.AddFace(scene.AddPoint(-0.5, -0.4, 0), scene.AddPoint(0.5, -0.4, 0), scene.AddPoint(0, 0.4, 0),
                            {photo}));
    TextureExtract extract(photo, &faces, nullptr, 0.0, 50, 0, 1);
    EXPECT_EQ(extract.Run(), 0);
  }
}

TEST(TextureExtract, PlaneModeMapsAllFacesOnThePlaneOfChosenPoints) {
  Scene scene;
  Photograph* photo = scene.AddPhoto(0);
  ObjectPoint* a = scene.AddPoint(-0.5, -0.4, 0);
  ObjectPoint* b = scene.AddPoint(0.5, -0.4, 0);
  ObjectPoint* c = scene.AddPoint(0.5, 0.4, 0);
  ObjectPoint* d = scene.AddPoint(-0.5, 0.4, 0);
  VOrdCollect faces;
  faces.add(scene.AddFace(a, b, c, {photo}));
  faces.add(scene.AddFace(a, c, d, {photo}));
  TextureExtract extract(photo, &faces, nullptr, 0.0, 100, 0, 0);
  ASSERT_EQ(extract.Run(), 1);
  std::unique_ptr<Image> texture(extract.GetImage());
  int w = 0, h = 0, records = 0, count = 0, ids[3];
  extract.GetMappingInfo(&w, &h, &records, &count, ids, nullptr);
  EXPECT_EQ(records, 2);
  EXPECT_EQ(w, 100);
  // A 1 x 0.8 rectangle with a margin of 5 pixels of the first scale on each side.
  EXPECT_EQ(h, int(0.9 * 100 / 1.1 + 0.5));
  // Both halves of the rectangle sample the photograph; the margin stays grey.
  const Pixel left = At(*texture, 20, h / 2), right = At(*texture, 80, h / 2), margin = At(*texture, 1, 1);
  EXPECT_EQ(left.b, kBlue);
  EXPECT_EQ(right.b, kBlue);
  EXPECT_EQ(margin.b, 128);
}

TEST(TextureExtract, TriangleTestsOnThePlane) {
  TextureExtract::FaceRecord r;
  r.corner[0] = Point3DDouble(0, 0, 0);
  r.corner[1] = Point3DDouble(1, 0, 0);
  r.corner[2] = Point3DDouble(0, 1, 0);
  struct Case {
    double s, t;
    int inside, near;
  } cases[] = {
      {0.2, 0.2, 1, 1},
      {0.55, 0.55, 0, 1},  // just past the long edge, within 0.1
      {0.7, 0.7, 0, 0},
      {-0.05, 0.5, 0, 1},  // beside the left edge
      {-0.5, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << "," << c.t);
    EXPECT_EQ(TextureExtract::InsideTriangle(r, c.s, c.t), c.inside);
    EXPECT_EQ(TextureExtract::NearTriangle(r, c.s, c.t, 0.1), c.near);
  }
}

TEST(TexturedFacePhoto, ScoresTheLongestEdgeInModelAndPhotograph) {
  Triangle t;
  TexturedFacePhoto entry(t.photo, t.face, 2);
  EXPECT_EQ(entry.GetPixelsPerUnit(), -1.0);
  entry.ScoreFacePhoto();
  EXPECT_NEAR(entry.GetModelEdgeLength(), 1.0, 1e-12);
  // 1 m at 10 m with f 50 mm is 5 mm, 100 pixels of 0.05 mm.
  EXPECT_NEAR(entry.GetPhotoEdgeLength(), 100.0, 1e-6);
  EXPECT_NEAR(entry.GetPixelsPerUnit(), 100.0, 1e-6);
  TexturedFacePhoto none(nullptr, t.face, 0);
  none.ScoreFacePhoto();
  EXPECT_EQ(none.GetModelEdgeLength(), 0.0);
}

}  // namespace
