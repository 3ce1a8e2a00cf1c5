/*
 * Checks how a photograph turns image points into photo and film coordinates, how its marks, rays
 * and links follow changes to the camera and station, and what comes out of records of several
 * versions. Two fixtures, Digital and Film, wire real cameras, stations and photographs together
 * by address, so a test can change one part and ask another for the result. The archive tests
 * either write a photograph and read it back or build a record by hand, then look at the object
 * and at the archiver's error code together.
 */
#include "Tarquil/model/Photograph.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/images/ImageTestFiles.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ArchiveBytes.h"

namespace {

// Both coordinates get the same variance, 0 unless given, so a test can see how a conversion
// scales the uncertainty.
Point2DRandom P2(double x, double y, double var = 0) {
  return Point2DRandom(RandomVariable(x, var), RandomVariable(y, var));
}

Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

// A digital camera: 10 x 8 mm on 1000 x 800 pixels, principal point (5, 4) mm.
struct Digital {
  // Declared first because the station and the photograph keep its address: members are destroyed
  // in reverse order, so the camera is the last to go.
  Camera camera;
  CameraStation station;
  Photograph photo;
  Digital() {
    // No focal length is set in this constructor, so the depth of 0.05 that the ray tests expect
    // comes from what a new Camera starts with.
    camera.SetFormatSize(P2(10, 8), 1);
    camera.SetPrincipalPoint(P2(5, 4), 1);
    photo.SetImageSize(1000, 800);
    photo.SetCamera(&camera, 0);
    station.SetCamera(&camera);
    // With all three angles at zero the camera looks along negative z, which the ray tests count
    // on.
    station.SetAngles(P3(0, 0, 0));
    // The link has two ends and is made in two calls: the photograph gets the station here, the
    // station gets the photograph next.
    photo.SetCameraStation(&station, 0);
    station.SetPhotograph(&photo);
  }
};

TEST(Photograph, NewPhotographDefaults) {
  Photograph p;
  EXPECT_EQ(p.GetQuality(), 2);
  EXPECT_EQ(p.IsIncluded(), 1);
  EXPECT_EQ(p.GetNumber(), 0);
  EXPECT_EQ(p.GetCamera(), nullptr);
  EXPECT_EQ(p.GetCameraStation(), nullptr);
  // The collection is there from the start and empty, so marks can be counted without a null test.
  ASSERT_TRUE(p.GetFiducialMarks());
  EXPECT_EQ(p.GetFiducialMarks()->count(), 0);
  EXPECT_EQ(p.GetImage(), nullptr);
}

// A Photo CD photograph takes the resolution of its stored size; one whose size is not
// known yet opens at the file's own resolution and stores that size.
TEST(Photograph, PhotoCdWithAndWithoutAStoredSize) {
  imagetest::TempDir dir;
  const std::string file = dir.File("p.pcd");
  imagetest::WriteImage(file, 768, 512, 24, [](int x, int y) { return std::uint32_t(x + y); });
  struct Case {
    int storedW, storedH, index, w, h;
  } cases[] = {{0, 0, 0, 768, 512}, {768, 512, 0, 768, 512}, {192, 128, 2, -1, -1}};
  // A stored size of 0 x 0 opens index 0 and becomes 768 x 512, a stored 768 x 512 picks index 0
  // as well, and 192 x 128, a quarter of each side, picks index 2. The -1 sizes mark the case
  // whose final size is not checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedW);
    Photograph photo(VString(file.c_str()));
    photo.SetImageSize(c.storedW, c.storedH);
    // The size is read after this call, since opening the image is what stores it when none was
    // known.
    Image* image = photo.GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageIndex(), c.index);
    if (c.w < 0) continue;
    int w = 0, h = 0;
    photo.GetImageSize(w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

// A file that is missing (or whose header cannot be read) has no size: the stored size
// stays, so a save does not write 0 x 0.
TEST(Photograph, AnImageWithoutASizeKeepsTheStoredOne) {
  Photograph photo(VString("/nonexistent/dir/grid.jpg"));
  photo.SetImageSize(900, 600);
  // Even for a file that does not exist an image object comes back, so a non-null image does not
  // mean that a size is known.
  ASSERT_NE(photo.GetImage(), nullptr);
  int w = 0, h = 0;
  photo.GetImageSize(w, h);
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 600);
}

TEST(Photograph, DigitalImageToPhoto) {
  Digital d;
  struct Case {
    double u, v, x, y;
  } cases[] = {{0, 0, -5, 4}, {1000, 800, 5, -4}, {500, 400, 0, 0}, {250, 600, -2.5, -2}};
  // One pixel is 0.01 mm both ways, x is u * 0.01 - 5 and y is 4 - v * 0.01, since image y runs
  // down and photo y runs up. So (250, 600) becomes (2.5 - 5, 4 - 6) = (-2.5, -2).
  for (const Case& k : cases) {
    Point2DRandom p = P2(k.u, k.v, 1);
    ASSERT_EQ(d.photo.ImageToPhoto(p), 1);
    EXPECT_DOUBLE_EQ(p.x().GetValue(), k.x);
    EXPECT_DOUBLE_EQ(p.y().GetValue(), k.y);
    // A variance scales with the square of the factor: 1 square pixel times 0.01 * 0.01 gives
    // 1e-4.
    EXPECT_DOUBLE_EQ(p.x().Variance(), 1e-4);
    EXPECT_DOUBLE_EQ(p.y().Variance(), 1e-4);
  }
}

TEST(Photograph, PhotoToImageInvertsImageToPhoto) {
  Digital d;
  // With a squareness other than 1, the test fails if just one of the two directions takes it into
  // account.
  d.camera.SetPixelSquareness(RandomVariable(1.1));
  Point2DRandom p = P2(123.25, 654.5, 2);
  ASSERT_EQ(d.photo.ImageToPhoto(p), 1);
  ASSERT_EQ(d.photo.PhotoToImage(p), 1);
  EXPECT_NEAR(p.x().GetValue(), 123.25, 1e-9);
  EXPECT_NEAR(p.y().GetValue(), 654.5, 1e-9);
  // The variance has to come back too, so the factors of the two directions must cancel in their
  // squares as well.
  EXPECT_NEAR(p.x().Variance(), 2, 1e-9);
}

TEST(Photograph, FailedConversionsLeaveThePointAlone) {
  Digital d;
  // The image size is still known at this point, so the failure below comes from the absent
  // station alone.
  d.photo.SetCameraStation(nullptr, 0);
  Point2DRandom p = P2(1, 2, 3);
  EXPECT_EQ(d.photo.PhotoToImage(p), 0);
  EXPECT_EQ(p.x().GetValue(), 1);
  EXPECT_EQ(p.y().GetValue(), 2);
  // Linked again, so that the next failures come from the image size and not from the station.
  d.photo.SetCameraStation(&d.station, 0);
  // Image size not known yet: no conversion, and no end of the program.
  d.photo.SetImageSize(0, 0);
  EXPECT_EQ(d.photo.ImageToPhoto(p), 0);
  EXPECT_EQ(d.photo.PhotoToImage(p), 0);
  EXPECT_EQ(d.photo.CanConvertToPhoto(), 0);
  EXPECT_EQ(p.y().GetValue(), 2);
  Photograph noCamera;
  EXPECT_EQ(noCamera.ImageToPhoto(p), 0);
}

// A film camera with fiducials at (-40, 0) and (40, 0) mm, marked at image
// (100, 100) and (900, 100).
struct Film {
  Camera camera;
  Photograph photo;
  Film() {
    camera.SetHasFiducials(1);
    for (double x : {-40.0, 40.0}) {
      // The fixture keeps no pointer to the fiducial; Fid finds it again through the camera's
      // list.
      auto* f = new Fiducial;
      f->SetPosition(Point2DDouble(x, 0));
      camera.AddFiducial(f);
    }
    // Numbered once both are in the list, because SetCamera can later match marks to another
    // camera by these numbers.
    camera.RenumberFiducials();
    photo.SetImageSize(1000, 1000);
    photo.SetCamera(&camera, 0);
    photo.AddFiducialMark(Point2DDouble(100, 100), Fid(0));
    photo.AddFiducialMark(Point2DDouble(900, 100), Fid(1));
  }
  // The index is the place in the camera's list, not the fiducial's number. The cast holds because
  // the list is filled with Fiducial objects alone.
  Fiducial* Fid(int i) { return static_cast<Fiducial*>(camera.GetFiducials()->idAt(i)); }
};

TEST(Photograph, TwoFiducialSimilarity) {
  Film f;
  // The marks are 800 pixels and 80 mm apart, so a pixel is 0.1 mm. This point lies halfway
  // between them and 200 pixels below their line, which gives (0, 20); unlike in the digital case,
  // y keeps its direction.
  Point2DRandom p = P2(500, 300);
  ASSERT_EQ(f.photo.ImageToFilm(p), 1);
  EXPECT_NEAR(p.x().GetValue(), 0, 1e-12);
  EXPECT_NEAR(p.y().GetValue(), 20, 1e-12);
  // The marks map exactly onto their fiducials.
  Point2DRandom m = P2(900, 100);
  f.photo.ImageToFilm(m);
  EXPECT_NEAR(m.x().GetValue(), 40, 1e-12);
  EXPECT_NEAR(m.y().GetValue(), 0, 1e-12);
}

TEST(Photograph, MovingAFiducialMarkMakesTheTransformStale) {
  Film f;
  Point2DRandom p = P2(500, 300);
  // Makes the photograph work out its transform once, so that the move of the mark has something
  // to make stale.
  f.photo.ImageToFilm(p);
  // Now 400 pixels stand for 80 mm, 0.2 mm each. The point is 400 pixels right of the first mark,
  // so x becomes -40 + 80 = 40, where the old transform would still give 0.
  static_cast<FiducialPoint*>(f.photo.GetFiducialMarks()->idAt(1))->SetPosition(P2(500, 100));
  Point2DRandom q = P2(500, 300);
  ASSERT_EQ(f.photo.ImageToFilm(q), 1);
  EXPECT_NEAR(q.x().GetValue(), 40, 1e-12);
}

TEST(Photograph, ThreeFiducialsNotSpreadGiveNoTransform) {
  Film f;
  auto* extra = new Fiducial;
  extra->SetPosition(Point2DDouble(0, 30));
  f.camera.AddFiducial(extra);
  f.photo.AddFiducialMark(Point2DDouble(500, 900), extra);
  // Spread over the image: the affine transform through all three marks.
  EXPECT_EQ(f.photo.ComputeFiducialTransform(), 1);
  // Along y, 800 pixels from the first two marks to the third stand for 30 mm, 0.0375 mm each. The
  // point is 200 pixels down, so y is 7.5, while x keeps its 0.1 mm per pixel and stays 0.
  Point2DRandom q = P2(500, 300);
  ASSERT_EQ(f.photo.ImageToFilm(q), 1);
  EXPECT_NEAR(q.x().GetValue(), 0, 1e-9);
  EXPECT_NEAR(q.y().GetValue(), 7.5, 1e-9);
  Film narrow;
  auto* extra2 = new Fiducial;
  narrow.camera.AddFiducial(extra2);
  // The three marks end up at x 100, 300 and 200, so they span 200 of the 1000 pixels across
  // although they reach 800 down.
  static_cast<FiducialPoint*>(narrow.photo.GetFiducialMarks()->idAt(1))->SetPosition(P2(300, 100));
  narrow.photo.AddFiducialMark(Point2DDouble(200, 900), extra2);
  EXPECT_EQ(narrow.photo.ComputeFiducialTransform(), 0);
  Point2DRandom p = P2(1, 1);
  // On a camera with fiducials the way to photo coordinates leads through their transform, so
  // without one the conversion refuses as well.
  EXPECT_EQ(narrow.photo.ImageToPhoto(p), 0);
}

TEST(Photograph, LensCorrectionAndRay) {
  Digital d;
  // Four lens terms, counted from element 1. They reach the camera further down, so the first
  // correction shows the change of unit alone: 10 mm becomes 0.01 m.
  VectorRandom k(4);
  Point2DRandom zero = P2(10, 0);
  Point3DRandom origin, direction;
  d.photo.CorrectLensDistortion(zero, origin, direction);
  EXPECT_DOUBLE_EQ(zero.x().GetValue(), 0.01);
  k.element(1) = RandomVariable(1.0);  // K1 = 1 per square metre
  d.camera.SetLensDistortion(k, 0);
  Point2DRandom p = P2(10, 0);
  d.photo.CorrectLensDistortion(p, origin, direction);
  // The shift grows with the square of the radius in metres: 0.01 * (1 + 1 * 0.01 * 0.01) =
  // 0.010001.
  EXPECT_DOUBLE_EQ(p.x().GetValue(), 0.010001);
  EXPECT_DOUBLE_EQ(p.y().GetValue(), 0);
  Point2DRandom centre = P2(0, 0);
  // At radius zero the lens terms add nothing, so the direction is the plain camera axis.
  d.photo.CorrectLensDistortion(centre, origin, direction);
  EXPECT_DOUBLE_EQ(direction.x().GetValue(), 0);
  EXPECT_DOUBLE_EQ(direction.z().GetValue(), -0.05);
  Point3DDouble ray;
  // This path takes metres and applies no lens terms. K1 is still set and would have turned x into
  // 0.001 * (1 + 0.000005), yet exactly 0.001 is expected.
  d.photo.PhotoPointToRayPoint(ray, Point2DDouble(0.001, 0.002));
  EXPECT_DOUBLE_EQ(ray.x(), 0.001);
  EXPECT_DOUBLE_EQ(ray.z(), -0.05);
}

TEST(Photograph, MarkRayFollowsStation) {
  Digital d;
  // Pixel (500, 400) is the principal point, so the ray runs along the camera axis with no
  // sideways part.
  auto* mark = new MarkedPoint(P2(500, 400), nullptr, 0);
  d.photo.AddMarkedPoint(mark);
  ASSERT_TRUE(mark->GetRayDirection());
  EXPECT_DOUBLE_EQ(mark->GetRayDirection()->z(), -0.05);
  // A turned station turns the ray.
  d.station.SetAngles(P3(0, 3.141592653589793, 0));
  // Half a turn about y takes z from -0.05 to 0.05. The test touches nothing on the mark between
  // the two reads, so the mark has to notice the station's change.
  EXPECT_NEAR(mark->GetRayDirection()->z(), 0.05, 1e-15);
  // A mark that cannot be converted says so instead of answering a stale ray.
  d.photo.SetImageSize(0, 0);
  d.photo.InvalidateFiducialTransform(1);
  // Starts at 1, so that a 0 afterwards shows that the call itself reported the failure.
  int ok = 1;
  mark->GetPhotoPosition(&ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(mark->GetRayDirection(), nullptr);
}

TEST(Photograph, SetCameraMovesFiducialMarksByNumber) {
  Film f;
  Camera other;
  other.SetHasFiducials(1);
  for (int i = 0; i < 2; ++i) other.AddFiducial(new Fiducial);
  other.RenumberFiducials();
  // Swap the numbers, so by number and by place differ.
  static_cast<Fiducial*>(other.GetFiducials()->idAt(0))->GetNumber() = 2;
  static_cast<Fiducial*>(other.GetFiducials()->idAt(1))->GetNumber() = 1;
  auto* m0 = static_cast<FiducialPoint*>(f.photo.GetFiducialMarks()->idAt(0));
  // With 1 as second argument the marks move by number: the first mark was on number 1, which now
  // sits at place 1 of the other camera.
  f.photo.SetCamera(&other, 1);
  EXPECT_EQ(m0->GetFiducial(), other.GetFiducials()->idAt(1));
  // The old fiducial has to drop the mark from its own list too, or it would go on naming a mark
  // that left it.
  EXPECT_EQ(f.Fid(0)->GetMarks()->count(), 0);
  EXPECT_TRUE(other.GetPhotographs()->containsSame(&f.photo));
  EXPECT_FALSE(f.camera.GetPhotographs()->containsSame(&f.photo));
  // With 0 the marks move by place. The mark sits at place 1 of the other camera, so it lands on
  // place 1 here and not on the fiducial it started from.
  f.photo.SetCamera(&f.camera, 0);
  EXPECT_EQ(m0->GetFiducial(), f.Fid(1));
}

TEST(Photograph, SetCameraWithoutCounterpartUnlinksWith866) {
  Film f;
  Camera small;
  small.SetHasFiducials(1);
  small.AddFiducial(new Fiducial);
  small.RenumberFiducials();
  // Has to exist before SetCamera runs, since that call raises the message it records.
  RecordingUserInterface recorder;
  // This mark is on the second fiducial, for which a camera with a single fiducial has no match by
  // number.
  auto* m1 = static_cast<FiducialPoint*>(f.photo.GetFiducialMarks()->idAt(1));
  f.photo.SetCamera(&small, 1);
  EXPECT_EQ(m1->GetFiducial(), nullptr);
  EXPECT_EQ(f.Fid(1)->GetMarks()->count(), 0);
  ASSERT_FALSE(recorder.MessageTexts().empty());
  EXPECT_EQ(recorder.MessageTexts().back(), "Bad fiducial point on photograph");
}

TEST(Photograph, MarkingStatus) {
  // control: control marks on the photograph; flags: the photograph's flag bits.
  struct Case {
    int control, flags, ready;
  } cases[] = {{3, 0, 0}, {4, 0, 1}, {4, 2, 0}, {5, 2, 1}, {5, 6, 0}, {6, 14, 0}, {7, 14, 1}};
  // Four control marks are enough with no flag set. The bits 2, 4 and 8 raise the need: with flags
  // 2 it takes 5 marks, with flags 6 five are too few, and flags 14 need 7.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.control << " control, flags " << k.flags);
    Photograph p;
    p.SetFlags(k.flags);
    std::vector<std::unique_ptr<ObjectPoint>> points;
    for (int i = 0; i < k.control; ++i) {
      points.push_back(std::make_unique<ObjectPoint>());
      points.back()->SetControl(1, nullptr);
      auto* mark = new MarkedPoint;
      p.AddMarkedPoint(mark);
      mark->SetObjectPoint(points.back().get());
    }
    int referenced, control, fiducials, ready;
    p.GetMarkingStatus(referenced, control, fiducials, ready);
    EXPECT_EQ(control, k.control);
    EXPECT_EQ(referenced, 0);
    // The answer -1 tells "does not apply" from a count of 0; this photograph has no camera that
    // could ask for fiducials.
    EXPECT_EQ(fiducials, -1);
    EXPECT_EQ(ready, k.ready);
    // Frees the object points while the photograph and the marks that name them still exist.
    points.clear();
  }
  // A film photograph needs two fiducial marks.
  Film f;
  int referenced, control, fiducials, ready;
  f.photo.GetMarkingStatus(referenced, control, fiducials, ready);
  EXPECT_EQ(fiducials, 2);
  f.photo.RemoveFiducialMark(static_cast<FiducialPoint*>(f.photo.GetFiducialMarks()->idAt(0)));
  f.photo.GetMarkingStatus(referenced, control, fiducials, ready);
  EXPECT_EQ(fiducials, 1);
  EXPECT_EQ(ready, 0);
}

TEST(Photograph, CoverageOfMarks) {
  Photograph p;
  p.SetImageSize(200, 100);
  p.AddMarkedPoint(new MarkedPoint(P2(10, 20), nullptr, 0));
  p.AddMarkedPoint(new MarkedPoint(P2(109.7, 69.2), nullptr, 0));
  // The two marks span 99.7 x 49.2 pixels, about a quarter of 200 x 100, and the answer is a whole
  // percentage.
  EXPECT_EQ(p.GetCoverage(nullptr), 25);
}

TEST(Photograph, CoverageOfAnImageWithoutAreaIsNone) {
  // Sizes as a damaged file may give them.
  for (auto [w, h] : {std::pair{0, 100}, std::pair{200, 0}, std::pair{-200, 100}, std::pair{-1, -1}}) {
    Photograph p;
    p.SetImageSize(w, h);
    p.AddMarkedPoint(new MarkedPoint(P2(10, 20), nullptr, 0));
    // A value like 1e300 does not fit an int, and casting it is undefined in C++. With no area to
    // cover, the answer must be 0 whatever the marks say.
    p.AddMarkedPoint(new MarkedPoint(P2(1e300, -1e300), nullptr, 0));
    EXPECT_EQ(p.GetCoverage(nullptr), 0) << w << " x " << h;
  }
}

TEST(Photograph, UndoOfAddingAMarkTakesItOffThePhotograph) {
  // Declared before the photograph, which keeps its address, so the agent is destroyed after it.
  ChangeAgent agent;
  Photograph p;
  p.SetChangeAgent(&agent);
  auto* mark = new MarkedPoint(P2(1, 1), nullptr, 0);
  p.AddMarkedPoint(mark);
  agent.UndoAllChanges();
  EXPECT_EQ(p.GetMarkedPoints()->count(), 0);
  EXPECT_EQ(mark->GetPhotograph(), nullptr);
  // A second undo takes back the first one, so the mark returns with both ends of the link in
  // place.
  agent.UndoAllChanges();
  EXPECT_EQ(p.GetMarkedPoints()->count(), 1);
  EXPECT_EQ(mark->GetPhotograph(), &p);
  agent.CommitChanges();
  // Detached last, so that nothing the photograph does while it is destroyed reaches the agent.
  p.SetChangeAgent(nullptr);
}

TEST(Photograph, ArchiveRoundTripOfAllFields) {
  Film f;
  CameraStation station;
  station.SetCamera(&f.camera);
  f.photo.SetCameraStation(&station, 0);
  station.SetPhotograph(&f.photo);
  f.photo.SetFileName("shots/one.jpg");
  f.photo.SetQuality(1);
  f.photo.SetNumber(7);
  f.photo.SetPriority(3);
  f.photo.SetStoredPoint(Point2DDouble(1.5, -2.5));
  f.photo.SetFlags(6);
  f.photo.SetIncluded(0);
  f.photo.AddMarkedPoint(new MarkedPoint(P2(1, 2), nullptr, 0));
  // The last argument is the mark's type. Different types and positions show after reading that no
  // list was swapped with another.
  f.photo.AddEpipolarMark(new MarkedPoint(P2(3, 4), nullptr, 1));
  f.photo.AddSurfaceMark(new MarkedPoint(P2(5, 6), nullptr, 2));

  VArchiver a(1);
  a.putObject(&f.photo, 0);
  a.rewind();
  // Station and camera come along because the photograph names them, and the caller has to free
  // them as well.
  std::unique_ptr<Photograph> r(a.getObjectAs<Photograph>());
  ASSERT_TRUE(r);
  EXPECT_EQ(a.errorCode(), 0);
  std::unique_ptr<CameraStation> readStation(r->GetCameraStation());
  Camera* readCamera = r->GetCamera();
  ASSERT_TRUE(readStation);
  ASSERT_TRUE(readCamera);
  // The same pointer is asked for, not an equal camera: an object named from several places must
  // come back as one.
  EXPECT_EQ(readStation->GetCamera(), readCamera);
  EXPECT_EQ(readStation->GetPhotograph(), r.get());
  EXPECT_TRUE(readCamera->GetPhotographs()->containsSame(r.get()));
  EXPECT_STREQ(r->GetFileName().gets(), "shots/one.jpg");
  EXPECT_EQ(r->GetQuality(), 1);
  EXPECT_EQ(r->GetNumber(), 7);
  EXPECT_EQ(r->GetPriority(), 3);
  Point2DDouble stored;
  r->GetStoredPoint(stored);
  EXPECT_EQ(stored.y(), -2.5);
  EXPECT_EQ(r->GetFlags(), 6);
  EXPECT_EQ(r->IsIncluded(), 0);
  int w, h;
  r->GetImageSize(w, h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(r->GetMarkedPoints()->count(), 1);
  EXPECT_EQ(static_cast<MarkedPoint*>(r->GetEpipolarMarks()->idAt(0))->GetType(), 1);
  EXPECT_EQ(static_cast<MarkedPoint*>(r->GetSurfaceMarks()->idAt(0))->GetPosition().y().GetValue(), 6);
  ASSERT_EQ(r->GetNumberOfFiducialMarks(), 2);
  auto* fm = static_cast<FiducialPoint*>(r->GetFiducialMarks()->idAt(1));
  EXPECT_EQ(fm->GetPhotograph(), r.get());
  ASSERT_TRUE(fm->GetFiducial());
  EXPECT_EQ(fm->GetFiducial(), readCamera->GetFiducials()->idAt(1));
  // The transform is computed again on demand.
  Point2DRandom p = P2(500, 300);
  ASSERT_EQ(r->ImageToFilm(p), 1);
  EXPECT_NEAR(p.y().GetValue(), 20, 1e-12);
  // The photograph goes before the camera, since its marks name the camera's fiducials.
  r.reset();
  delete readCamera;
  // The local station is destroyed before the fixture, so the photograph must let go of it first.
  f.photo.SetCameraStation(nullptr, 0);
}

TEST(Photograph, ReadsVersionOneRecord) {
  ArchiveBytes b;
  // A 1.0 record starts with the station, here null, and stops after the file name and quality. It
  // holds no fiducial marks, so the photograph has to end up with an empty list of them.
  b.Begin("Photograph").Double(1.0).Null();
  b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0);
  b.VStringRecord("old.tga").Long(1);
  // This string comes back whole only if the photograph took exactly its own bytes and no more.
  b.VStringRecord("end");
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Photograph> p(a.getObjectAs<Photograph>());
  std::unique_ptr<VString> end(a.getObjectAs<VString>());
  ASSERT_TRUE(p);
  ASSERT_TRUE(end);
  EXPECT_STREQ(p->GetFileName().gets(), "old.tga");
  EXPECT_EQ(p->GetQuality(), 1);
  EXPECT_EQ(p->GetNumberOfFiducialMarks(), 0);
  EXPECT_EQ(p->GetCamera(), nullptr);
}

// A version 1.2 photograph: its station's camera (a version 1.5 record of a
// Karvin-insert film camera on 1000 x 800 pixels) has the fiducials Upper and
// Lower; the two fiducial marks are plain photo points of that time.
TEST(Photograph, ReadsVersionOnePointTwoFiducialMarks) {
  ArchiveBytes b;
  b.Begin("Photograph").Double(1.2);
  b.Begin("CameraStation").Double(1.5).VStringRecord("");
  b.RandomVector("Point3DRandom", {0, 0, 0}).RandomVector("Point3DRandom", {0, 0, 10});
  b.DoubleVector("Point3DDouble", {0, 0, -1});
  b.Begin("Camera").Double(1.5).VStringRecord("film").Long(1000).Long(800).RandomVariable(0.05);
  b.RandomVariable(0.000036).RandomVariable(0.00003).RandomVector("Point2DRandom", {500, 400});
  b.RandomVector("VectorRandom", {0, 0, 0, 0}).Long(1).Long(1).Double(0);
  b.DoubleVector("Point3DDouble", {0, 0, 0}).Long(1).Long(1).Double(0).Long(0);
  b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0);
  b.VStringRecord("film.tif").Long(2);
  b.Begin("ChangableCollection").Double(1.0).Long(2).Begin("VObjArray").Long(2);
  // Image y runs down, so the first mark, at 700, belongs to Lower and the second, at 100, to
  // Upper. The points carry no fiducial themselves; the read has to work it out.
  b.Begin("PhotoPoint").Double(1.1).RandomVector("Point2DRandom", {30, 700});
  b.Begin("PhotoPoint").Double(1.1).RandomVector("Point2DRandom", {30, 100});
  b.Long(0);
  b.VStringRecord("end");
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Photograph> p(a.getObjectAs<Photograph>());
  std::unique_ptr<VString> end(a.getObjectAs<VString>());
  ASSERT_TRUE(p);
  ASSERT_TRUE(end);
  // Reading leaves station and camera to the caller; each gets its own pointer here and is freed
  // once.
  std::unique_ptr<CameraStation> station(p->GetCameraStation());
  std::unique_ptr<Camera> camera(p->GetCamera());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera.get(), station->GetCamera());
  EXPECT_TRUE(camera->GetPhotographs()->containsSame(p.get()));
  int w, h;
  p->GetImageSize(w, h);
  EXPECT_EQ(h, 800);
  ASSERT_EQ(p->GetNumberOfFiducialMarks(), 2);
  // The dynamic casts show that the plain photo points were really replaced by fiducial marks.
  auto* lowerMark = dynamic_cast<FiducialPoint*>(p->GetFiducialMarks()->idAt(0));
  auto* upperMark = dynamic_cast<FiducialPoint*>(p->GetFiducialMarks()->idAt(1));
  ASSERT_TRUE(lowerMark && upperMark);
  ASSERT_TRUE(upperMark->GetFiducial());
  EXPECT_STREQ(upperMark->GetFiducial()->GetName().gets(), "Upper");
  EXPECT_STREQ(lowerMark->GetFiducial()->GetName().gets(), "Lower");
  EXPECT_EQ(upperMark->GetPhotograph(), p.get());
  p.reset();
}

// Fiducial marks that an old record's read frees (plain photo points converted, marks
// of a photograph without a station dropped) are gone from the reader too: a later
// reference back to one is a damaged file, not a freed object handed out.
TEST(Photograph, ALaterReferenceToAFiducialMarkTheReadFreedIsRefused) {
  for (double version : {1.2, 1.3}) {
    ArchiveBytes b;
    b.Begin("Photograph").Double(version).Null();
    b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0);
    b.VStringRecord("film.tif").Long(2);
    b.Begin("ChangableCollection").Double(1.0).Long(2).Begin("VObjArray").Long(2);
    for (double y : {700.0, 100.0}) {
      if (version < 1.3)
        b.Begin("PhotoPoint").Double(1.1);
      else
        b.Begin("FiducialPoint").Double(1.0).Double(1.1);
      b.RandomVector("Point2DRandom", {30, y});
    }
    if (version < 1.3) b.Long(0);
    // Objects count from 1 in the order they begin: the photograph, the first collection and its
    // array, the file name, the second collection and its array take 1 to 6.
    b.Back(7);  // the first fiducial mark
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<Photograph> p(a.getObjectAs<Photograph>());
    ASSERT_TRUE(p) << version;
    EXPECT_EQ(a.errorCode(), 0);
    // The photograph itself was read without an error; it is this later reference that fails.
    EXPECT_EQ(a.getObject(nullptr), nullptr) << version;
    EXPECT_NE(a.errorCode(), 0) << version;
  }
}

TEST(Photograph, RefusesAStationFieldOfAnotherClass) {
  ArchiveBytes b;
  b.Begin("Photograph").Double(2.1).VStringRecord("not a station");
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Photograph> p(a.getObjectAs<Photograph>());
  // A refused field gives no object at all, so the caller does not meet a half-read photograph.
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(a.errorCode(), 0);
}

TEST(Photograph, RefusesACylinderMarkOfAnotherClass) {
  // A marked point where the cylinder marks belong.
  ArchiveBytes b;
  b.Begin("Photograph").Double(2.1).Null();
  // Three empty collections fill the places before the cylinder marks, so the one element below
  // lands in the fourth.
  for (int i = 0; i < 3; ++i) b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0);
  b.Begin("ChangableCollection").Double(1.0).Long(1).Begin("VObjArray").Long(1);
  // Back(1) names the photograph itself, the first object of the archive, as the mark's owner.
  b.Begin("MarkedPoint").Double(1.3).Double(1.2).RandomVector("Point2DRandom", {1, 2}).Back(1).Null().Long(0);
  b.VStringRecord("a.jpg").Long(2).Long(640).Long(480);
  b.Begin("ChangableCollection").Double(1.0).Long(0).Begin("VObjArray").Long(0);
  b.Null().Long(1).Long(0).Double(0).Double(0).Long(0).Long(1);
  ChangeAgent agent;
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<Photograph> p(a.getObjectAs<Photograph>());
  if (p) p->SetChangeAgent(&agent);  // the cast that a foreign element would break
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(a.errorCode(), 0);
}

TEST(Photograph, CheckDeletesOnlyUnusedPhotographWithBadNumber) {
  VOrdCollect log;
  Photograph p;
  int deleteMe = 0;
  // A new photograph has number 0, which the check objects to. With 0 as third argument it asks
  // for no deletion.
  EXPECT_EQ(p.CheckConsistency(nullptr, &log, 0, &deleteMe), 0);
  EXPECT_EQ(deleteMe, 0);
  EXPECT_EQ(p.CheckConsistency(nullptr, &log, 1, &deleteMe), 1);
  EXPECT_EQ(deleteMe, 1);
  // One mark is enough to count as used. deleteMe still holds 1 from the call before, so the check
  // has to set it back to 0 itself.
  p.AddMarkedPoint(new MarkedPoint);
  p.CheckConsistency(nullptr, &log, 1, &deleteMe);
  EXPECT_EQ(deleteMe, 0);
  ASSERT_EQ(log.count(), 3);
  EXPECT_STREQ(static_cast<VString*>(log.idAt(1))->gets(),
               "r Photograph is incorrectly setup and not used. Will be deleted.");
  // The messages are heap strings that the test has to free.
  log.deleteAll();
}

}  // namespace
