/*
 * Builds small projects in memory and checks the answers Project gives about them: cylinder refit
 * switches, camera names, point counts, station and point extents, and the turning of surface
 * elements. Tests that need photographs start from Scene, which wires one camera, its stations and
 * its photographs together. Points are then placed in space, and marks are made by projecting them
 * through those photographs, so pixel and space positions agree without measured data. Expected
 * values follow from the coordinates written in each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/EpipolarPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/BasicAffine.h"

namespace {

Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

// A project whose photographs (10 x 8 mm on 1000 x 800 pixels, f 50 mm) are taken from
// stations at (x, 0, 10) aimed at the origin.
struct Scene {
  // The project comes first because the constructor hands the camera, photographs and stations to
  // it. The pointers kept here are shortcuts for the tests, which delete none of them.
  Project project;
  Camera* camera = new Camera;
  std::vector<Photograph*> photos;
  explicit Scene(const std::vector<double>& xs) {
    camera->SetFormatSize(Point2DRandom(RandomVariable(10), RandomVariable(8)), 1);
    camera->SetPrincipalPoint(Point2DRandom(RandomVariable(5), RandomVariable(4)), 1);
    project.SetCamera(camera);
    for (double x : xs) {
      auto* photo = new Photograph(VString(("p" + std::to_string(photos.size()) + ".jpg").c_str()));
      photo->SetImageSize(1000, 800);
      project.GetPhotoCollection()->AddPhotograph(photo);
      photo->SetCamera(camera, 0);
      CameraStation* s = project.GetCameraLayout()->CreateCameraStation(camera);
      s->SetPosition(P3(x, 0, 10), 0);
      // A station at x = 1 stands 10 above the origin's plane, so its tilt is atan(0.1), about
      // 0.0997 radians. For x = -1 the sign flips, and for x = 0 the view is straight down.
      s->SetAngles(P3(0, std::atan(x / 10), 0));
      s->SetOriented(1);
      s->SetPhotograph(photo);
      // The link is set from both sides: the station knows its photograph and the photograph its
      // station.
      photo->SetCameraStation(s, 0);
      photos.push_back(photo);
    }
  }
  // A control object point of the project at p.
  ObjectPoint* Point(double x, double y, double z) {
    ChangableCollection* points = project.GetObjectPointCollection();
    auto* op = new ObjectPoint(points, project.NewPointId(), nullptr);
    points->add(op);
    op->SetControl(1, nullptr);
    op->SetApproximation(P3(x, y, z));
    return op;
  }
  // Marks op in photograph i exactly where it projects, so the mark fits the point without
  // residual. ASSERT_TRUE leaves only this method when the projection fails; the calling test runs
  // on without the mark.
  void Mark(ObjectPoint* op, int i) {
    Point2DDouble pixel;
    ASSERT_TRUE(op->ProjectToPhotograph(photos[i], pixel));
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(pixel.x()), RandomVariable(pixel.y())), nullptr, 0);
    photos[i]->AddMarkedPoint(mark);
    mark->SetObjectPoint(op);
  }
};

TEST(ProjectQueries, CylinderRefitsAreSuspendedAndResumedTogether) {
  Project project;
  auto* a = new Cylinder(&project, nullptr);
  auto* b = new Cylinder(&project, nullptr);
  project.GetFeatureCollection()->add(a);
  // The line between the two cylinders shows that a feature of another kind is passed over and
  // does not end the walk before b.
  project.GetFeatureCollection()->add(new Line);
  project.GetFeatureCollection()->add(b);
  project.EnableCylinderRefits(0);
  EXPECT_EQ(a->IsRefitSuspended(), 1);
  EXPECT_EQ(b->IsRefitSuspended(), 1);
  project.EnableCylinderRefits(1);
  EXPECT_EQ(a->IsRefitSuspended(), 0);
  EXPECT_EQ(b->IsRefitSuspended(), 0);
}

TEST(ProjectQueries, CameraNamesEndWithNull) {
  Project project;
  EXPECT_EQ(project.GetProjectCameraNames(), nullptr);
  // Called for its effect, since the result is dropped: the name query gives null both before this
  // call and after it.
  project.GetProjectCameras();
  EXPECT_EQ(project.GetProjectCameraNames(), nullptr);  // an empty list
  auto* first = new Camera;
  first->SetName(VString("Nikon"));
  auto* second = new Camera;
  second->SetName(VString("Canon"));
  project.SetCamera(first);
  project.AddProjectCamera(second);
  char** names = project.GetProjectCameraNames();
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "Nikon");
  EXPECT_STREQ(names[1], "Canon");
  EXPECT_EQ(names[2], nullptr);
  // The array and its strings belong to the caller. The strings go first, because the null entry
  // that ends the loop is in the array.
  for (char** n = names; *n; ++n) delete[] *n;
  delete[] names;
}

TEST(ProjectQueries, PointCounts) {
  Scene scene({-1, 1});
  Project& project = scene.project;
  EXPECT_EQ(project.AnyPointComputable(), 0);
  // Starting from -1 shows that both results are really written, even when the count is 0.
  int fixedCount = -1, computable = -1;
  project.CountFixedPoints(&fixedCount, &computable);
  EXPECT_EQ(fixedCount, 0);
  EXPECT_EQ(computable, 0);

  ObjectPoint* control = scene.Point(0.1, 0.2, 0.3);  // computable, not marked
  ObjectPoint* imaged = scene.Point(-0.2, 0.1, 0);    // a marked control point
  scene.Mark(imaged, 0);
  auto* fixedPoint = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
  project.GetObjectPointCollection()->add(fixedPoint);
  fixedPoint->SetApproximation(P3(0, 0, 0));
  fixedPoint->SetFixed(1);
  auto* loose = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
  project.GetObjectPointCollection()->add(loose);  // neither marked nor fixed
  auto* rays = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
  project.GetObjectPointCollection()->add(rays);
  // A helper point outside the project's collection, so it is not counted itself. It only supplies
  // pixel positions that agree with each other, while rays gets no position of its own and depends
  // on its marks.
  ObjectPoint truth;
  truth.SetControl(1, nullptr);
  truth.SetApproximation(P3(0, 0.1, 0.2));
  for (int i = 0; i < 2; ++i) {
    Point2DDouble pixel;
    ASSERT_TRUE(truth.ProjectToPhotograph(scene.photos[i], pixel));
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(pixel.x()), RandomVariable(pixel.y())), nullptr, 0);
    scene.photos[i]->AddMarkedPoint(mark);
    mark->SetObjectPoint(rays);  // computable from its two rays
  }

  EXPECT_EQ(project.AnyPointComputable(), 1);
  project.CountFixedPoints(&fixedCount, &computable);
  // fixedPoint is counted here and not among the computable points, and loose appears in neither
  // count.
  EXPECT_EQ(fixedCount, 1);
  EXPECT_EQ(computable, 3);  // the two control points and the one of two rays
  EXPECT_EQ(project.CountImagedControlPoints(), 1);
  // The marked control point has its one mark in photograph 0, so excluding that photograph takes
  // the count from 1 to 0.
  scene.photos[0]->SetIncluded(0);
  EXPECT_EQ(project.CountImagedControlPoints(), 0);
  (void)control;
  (void)loose;
}

// The maximum starts at 0 and compares signed values, not magnitudes: (-5, -3, -2) leaves it at 0,
// and (-7, 2.5, 1) raises it to 2.5 rather than 7.
TEST(ProjectQueries, LargestStationCoordinateIsNeverNegative) {
  Camera camera;
  Project project;
  EXPECT_EQ(project.GetLargestStationCoordinate(), 0);
  CameraStation* s = project.GetCameraLayout()->CreateCameraStation(&camera);
  s->SetPosition(P3(-5, -3, -2), 0);
  EXPECT_EQ(project.GetLargestStationCoordinate(), 0);
  project.GetCameraLayout()->CreateCameraStation(&camera)->SetPosition(P3(-7, 2.5, 1), 0);
  EXPECT_EQ(project.GetLargestStationCoordinate(), 2.5);
}

TEST(ProjectQueries, PointExtentsOfPositionedPoints) {
  Scene scene({-1, 1});
  Project& project = scene.project;
  Point3DDouble lo, hi;
  // With no positioned point there are no bounds, and GetBounds reports this by returning 0.
  EXPECT_EQ(project.GetPointExtents(nullptr).GetBounds(lo, hi), 0);
  scene.Point(1, -2, 0.5);
  scene.Point(-1, 3, 0);
  auto* unplaced = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
  project.GetObjectPointCollection()->add(unplaced);  // no position: left out
  auto* epipolar = new EpipolarPoint(project.GetEpipolarPointCollection(), project.NewPointId(), nullptr);
  project.GetEpipolarPointCollection()->add(epipolar);
  // This point alone sets the lower z of -4, since the object points have z of 0.5 and 0. It shows
  // that epipolar points count towards the extents.
  epipolar->SetApproximation(P3(0, 0, -4));
  epipolar->SetFixed(1);
  BasicAffine twice;
  twice.SetScale(2.0);
  twice.SetMode(1);
  struct Case {
    BasicAffine* transform;
    double factor;
  } cases[] = {{nullptr, 1}, {&twice, 2}};
  // Without a transform the bounds are (-1, -2, -4) to (1, 3, 0.5). With the scale of 2 each
  // coordinate doubles, for example the upper y from 3 to 6.
  for (const Case& c : cases) {
    ASSERT_EQ(project.GetPointExtents(c.transform).GetBounds(lo, hi), 1);
    EXPECT_DOUBLE_EQ(lo.x(), -1 * c.factor);
    EXPECT_DOUBLE_EQ(lo.y(), -2 * c.factor);
    EXPECT_DOUBLE_EQ(lo.z(), -4 * c.factor);
    EXPECT_DOUBLE_EQ(hi.x(), 1 * c.factor);
    EXPECT_DOUBLE_EQ(hi.y(), 3 * c.factor);
    EXPECT_DOUBLE_EQ(hi.z(), 0.5 * c.factor);
  }
}

// Elements of old files are turned to face most of the photographs that mark them.
TEST(ProjectQueries, SurfaceElementsTurnToFaceTheirPhotographs) {
  int facedBefore[2] = {-1, -1};
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    Scene scene({-1, 0, 1});
    ObjectPoint* corners[3] = {scene.Point(0, 0, 0), scene.Point(0.5, 0, 0), scene.Point(0, 0.5, 0)};
    for (ObjectPoint* c : corners)
      for (int i = 0; i < 3; ++i) scene.Mark(c, i);
    auto* e = new SurfaceElement;
    // The reversed pass adds the same corners in the order 2, 1, 0, which gives the opposite
    // winding and so the opposite facing.
    for (int i = 0; i < 3; ++i) e->AddPoint(corners[reversed ? 2 - i : i]);
    scene.project.GetFeatureCollection()->add(e);
    e->SetFeatureCollection(scene.project.GetFeatureCollection());
    // One photograph is enough to learn the starting side, because the three stations all lie at z
    // = 10, on the same side of the element's plane z = 0.
    const int before = e->FacesPhotograph(scene.photos[0], nullptr);
    scene.project.OrientSurfaceElements();
    for (Photograph* p : scene.photos) EXPECT_EQ(e->FacesPhotograph(p, nullptr), 1);
    // Both orders add corners[1] second, so it stays at index 1 unless the element was turned.
    EXPECT_EQ(e->GetPoint(1) == corners[1], before == 1);  // turned only when it faced away
    facedBefore[reversed] = before;
  }
  // The two windings must start out facing opposite ways; otherwise neither pass, or both, would
  // have needed a turn and one branch would go untested.
  EXPECT_NE(facedBefore[0], facedBefore[1]);
}

}  // namespace
