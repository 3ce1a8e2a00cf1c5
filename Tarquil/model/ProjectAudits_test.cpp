/*
 * Exercises the audits, statistics and station report of Project on small projects whose results
 * can be worked out by hand. Marked builds a project with a chosen number of marks on each
 * photograph; the ray tests add points seen from several of them, run an audit, and read both the
 * returned figures and the qualities left behind. The tightness test needs real geometry, so it
 * uses two views from the support code and shifts one mark. The report test writes to a temporary
 * directory and looks for an expected row.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Project.h"
#include "tests/support/ModelViews.h"
#include "tests/support/TempDir.h"

using namespace modelviews;

namespace {

// A project whose photographs carry the given numbers of marks, each of its own point.
struct Marked {
  Project project;
  std::vector<Photograph*> photos;
  // The order of counts is the order of photos, so a test can address a photograph by the index of
  // its count.
  explicit Marked(const std::vector<int>& counts) {
    for (int n : counts) {
      auto* p = new Photograph;
      project.GetPhotoCollection()->AddPhotograph(p);
      for (int k = 0; k < n; ++k) Mark(p, NewPoint());
      photos.push_back(p);
    }
  }
  ObjectPoint* NewPoint() {
    auto* op = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
    // Points start out good because the audits only lower a quality, and some of them act on good
    // points alone.
    op->SetQuality(2);
    project.GetObjectPointCollection()->add(op);
    return op;
  }
  // Marking the same point on several photographs gives it that many rays.
  static void Mark(Photograph* p, ObjectPoint* op) {
    auto* m = new MarkedPoint(P2(1, 1), nullptr, 0);
    p->AddMarkedPoint(m);
    m->SetObjectPoint(op);
  }
};

TEST(ProjectAudits, PointsAuditFailsAndMarksByThresholds) {
  Marked m({3, 5, 6, 4});
  // Four marks would be marginal under the limits 3 and 5, but this photograph has already failed,
  // so it must stay at 0 and be absent from the marginal count.
  m.photos[3]->SetQuality(0);
  int min = 0, max = 0, average = 0, marginal = 0;
  m.project.AuditPoints(&min, &max, &average, 3, 5, &marginal);
  const int expected[] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.photos[i]->GetQuality(), expected[i]) << i;
  EXPECT_EQ(marginal, 1);
  EXPECT_EQ(min, 3);
  EXPECT_EQ(max, 6);
  EXPECT_EQ(average, 4);  // 18 / 4 truncated
}

TEST(ProjectAudits, RayCountAverageRoundsHalvesDown) {
  struct Case {
    std::vector<int> rays;
    // The means are 2.5, which must give 2, and 2.67, which must give 3.
    int average;
  } cases[] = {{{2, 3}, 2}, {{2, 3, 3}, 3}};
  for (const Case& c : cases) {
    // The photographs start without marks, so the points added below are the only imaged ones.
    Marked m({0, 0, 0});
    for (int rays : c.rays) {
      ObjectPoint* op = m.NewPoint();
      for (int k = 0; k < rays; ++k) Marked::Mark(m.photos[k], op);
    }
    int min = 0, max = 0, average = 0;
    m.project.GetRayCountStatistics(&min, &max, &average);
    EXPECT_EQ(average, c.average);
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 3);
  }
}

TEST(ProjectAudits, RayCountAuditMarksOneAndTwoRayPoints) {
  Marked m({0, 0, 0});
  ObjectPoint* points[3];
  for (int rays = 1; rays <= 3; ++rays) {
    points[rays - 1] = m.NewPoint();
    for (int k = 0; k < rays; ++k) Marked::Mark(m.photos[k], points[rays - 1]);
  }
  int one = 0, onePercent = 0, two = 0, twoPercent = 0, twoNotMarginal = 0;
  m.project.AuditRayCount(&one, &onePercent, &two, &twoPercent, &twoNotMarginal, 1);
  EXPECT_EQ(one, 1);
  // One of three imaged points is 33.3 percent, truncated.
  EXPECT_EQ(onePercent, 33);
  EXPECT_EQ(two, 1);
  // The two-ray point was still good when it was counted, although the same call then makes it
  // marginal.
  EXPECT_EQ(twoNotMarginal, 1);
  EXPECT_EQ(points[0]->GetQuality(), 0);
  EXPECT_EQ(points[1]->GetQuality(), 1);
  EXPECT_EQ(points[2]->GetQuality(), 2);
}

TEST(ProjectAudits, StatisticsThatCannotBeFormed) {
  Marked m({2});
  int min = 0, max = 0, average = 0, marginal = 0;
  m.project.AuditAngles(&min, &max, &average, &marginal, 5);  // no point has two rays
  EXPECT_EQ(min, -1);
  EXPECT_EQ(average, -1);
  Project empty;
  // An empty project offers no selection, so the starting values come back instead of -1.
  empty.AuditFiducials(&min, &max, &average);
  EXPECT_EQ(min, 101);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(average, 0);
  m.project.AuditFiducials(&min, &max, &average);  // no camera with fiducials
  EXPECT_EQ(min, -1);
  EXPECT_EQ(max, -1);
}

TEST(ProjectAudits, EquivalentFocalLength) {
  EXPECT_DOUBLE_EQ(Project::EquivalentFocalLength35(50, 36, 24), 50);
  // An 18 by 12 format has half the diagonal of 36 by 24, which doubles the focal length.
  EXPECT_NEAR(Project::EquivalentFocalLength35(10, 18, 12), 20, 1e-12);
}

TEST(ProjectAudits, StationReportRows) {
  TempDir dir;
  Project project;
  Camera camera;
  camera.SetFormatSize(P2(36, 24), 1);
  // The station gets no photograph, which is why the expected row starts with 101.
  CameraStation* station = project.GetCameraLayout()->CreateCameraStation(&camera);
  station->SetPositionAndTarget(P3(1, 2, 3), Point3DDouble(1, 2, 0));
  project.SetDescription(VString("Bridge"));
  const std::string file = dir.file("stations.txt");
  ASSERT_EQ(project.WriteCameraStationReport(file.c_str()), 1);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // heading opens the file.
  EXPECT_EQ(all.rfind("Camera Stations for: Bridge\n", 0), 0u) << all;
  const std::string row = FormatText(
      "%3d %8.3lf %8.3lf %8.3lf   %8.3lf %8.3lf %8.3lf   %8.3lf  %8.3lf  %8.3lf  %8.3lf  %8.3lf\n", 101, 1.0, 2.0,
      3.0, 1.0, 2.0, 0.0, -station->GetTwistDegrees(), 50.0, 50.0, 36.0, 24.0);
  EXPECT_NE(all.find(row), std::string::npos) << all;
  EXPECT_THROW(project.WriteCameraStationReport(dir.file("no/such/dir/x.txt").c_str()), FileException);
}

}  // namespace

namespace {

TEST(ProjectAudits, TightnessMarksPointsWhoseRaysMissByTheThreshold) {
  const double xs[] = {-1, 1};
  Views<2> v(xs);
  Project project;
  // With this size, the limit of 10 percent used below is a distance of 0.2, which the miss of
  // about 0.3 exceeds.
  project.SetProjectSize(2.0);
  ObjectPoint* points[2];
  for (int i = 0; i < 2; ++i) {
    points[i] = new ObjectPoint(project.GetObjectPointCollection(), i + 1, nullptr);
    points[i]->SetQuality(2);
    project.GetObjectPointCollection()->add(points[i]);
    v.Mark(*points[i], P3(0, 0, 0), 0);
    // The second point's rays pass about 0.3 m apart: 150 pixels of 2 mm each.
    const Point2DDouble pixel = v.Pixel(P3(0, 0, 0), 1);
    // Only the second point's mark is shifted; the first point's rays meet, which gives the
    // minimum of 0.
    auto* mark = new MarkedPoint(P2(pixel.x(), pixel.y() + (i ? 150 : 0)), nullptr, 0);
    v.photos[1].AddMarkedPoint(mark);
    mark->SetObjectPoint(points[i]);
  }
  int min = 0, max = 0, average = 0, marginal = 0;
  project.AuditTightness(&min, &max, &average, &marginal, 10);
  EXPECT_EQ(points[0]->GetQuality(), 2);
  EXPECT_EQ(points[1]->GetQuality(), 1);
  EXPECT_EQ(marginal, 1);
  EXPECT_EQ(min, 0);
  EXPECT_GE(max, 10);
}

}  // namespace
