// The seeds of the camera and project fuzz targets are files the program writes: a
// digital and a film camera, a calibration project and a project with features. Each
// written file must read back. With CALIB3_FUZZ_SEED_DIR set they are written there
// (tests/fuzz/<target>_seeds/ take them as they are).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Calib/solve/CalibrationSetup.h"
#include "Calib/app/CameraFile.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/model/WorldObject.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/TempDir.h"

namespace {

using namespace calib3;

std::string SeedDir(const TempDir& dir) {
  const char* out = std::getenv("CALIB3_FUZZ_SEED_DIR");
  return out && *out ? std::string(out) : dir.path();
}

std::unique_ptr<Camera> DigitalCamera() {
  auto camera = std::make_unique<Camera>(RandomVariable(0.0085, 1e-10),
                                         Point2DRandom(RandomVariable(0.0064), RandomVariable(0.0048)),
                                         Point2DRandom(RandomVariable(0.0032, 1e-9), RandomVariable(0.0024, 1e-9)),
                                         VString("Digital 8.5 mm"), nullptr);
  camera->SetCalibrated(1);
  return camera;
}

std::unique_ptr<Camera> FilmCamera() {
  auto camera = std::make_unique<Camera>(RandomVariable(0.05), Point2DRandom(RandomVariable(0.036), RandomVariable(0.024)),
                                         Point2DRandom(RandomVariable(0.018), RandomVariable(0.012)),
                                         VString("Film 50 mm"), nullptr);
  camera->SetCameraType(1);
  camera->SetHasFiducials(1);
  const double corners[4][2] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
  for (const auto& c : corners) {
    auto* fiducial = new Fiducial;
    fiducial->SetPosition(Point2DDouble(c[0], c[1]));
    camera->AddFiducial(fiducial);
  }
  return camera;
}

int WriteProjectFile(const Project& project, const std::string& path) {
  VArchiver a(VString(path.c_str()), 1);
  if (!a.open(VArchiver::kCreate)) return 0;
  a.putObject(&project, 0);
  a.close();
  return a.ok() ? 1 : 0;
}

Project* ReadProjectFile(const std::string& path) {
  VArchiver a(VString(path.c_str()), 1);
  if (!a.open(VArchiver::kRead)) return nullptr;
  std::unique_ptr<VObject> top(a.getObject());
  if (a.errorCode() != 0) return nullptr;
  auto* project = dynamic_cast<Project*>(top.get());
  if (project) top.release();
  return project;
}

// A calibration project: two photographs with the four control points marked.
std::unique_ptr<Project> CalibrationProject() {
  std::unique_ptr<Project> project(NewCalibrationProject(DigitalCamera().release()));
  for (const char* file : {"grid1.jpg", "grid2.jpg"}) {
    Photograph* photo = AddCalibrationPhoto(*project, VString(file), 640, 480);
    MarkControlPoint(*project, photo, 1, 100, 100);
    MarkControlPoint(*project, photo, 2, 540, 100);
    MarkControlPoint(*project, photo, 3, 540, 380);
    MarkControlPoint(*project, photo, 4, 100, 380);
  }
  SetCalibrationScale(*project, 0.5);
  return project;
}

// The calibration project with a line, a surface element, a cylinder and a surface
// point, and a named object point.
std::unique_ptr<Project> FeatureProject() {
  std::unique_ptr<Project> project = CalibrationProject();
  ObjectPoint* p[4];
  for (int i = 0; i < 4; ++i) p[i] = ControlPoint(*project, i + 1);
  auto* name = new ObjectName;
  name->SetName(VString("wall"));
  project->GetObjectNames()->add(name);
  p[0]->SetObjectName(name);
  FeatureCollection* features = project->GetFeatureCollection();
  auto* line = new Line(nullptr, 0);
  line->AddPoint(p[0]);
  line->AddPoint(p[1]);
  line->SetObjectName(name);
  features->add(line);
  auto* surface = new SurfaceElement(nullptr);
  surface->AddPoint(p[0]);
  surface->AddPoint(p[1]);
  surface->AddPoint(p[2]);
  features->add(surface);
  features->add(new Cylinder(project.get(), nullptr));
  ChangableCollection* surfacePoints = project->GetSurfacePointCollection();
  auto* s = new SurfacePoint(surfacePoints, project->NewPointId(), nullptr);
  s->SetSurfaceElement(surface);
  surfacePoints->add(s);
  return project;
}

// A film calibration project: two photographs with their fiducials and the four control
// points marked.
std::unique_ptr<Project> FilmProject() {
  std::unique_ptr<Project> project(NewCalibrationProject(FilmCamera().release()));
  for (const char* file : {"film1.jpg", "film2.jpg"}) {
    Photograph* photo = AddCalibrationPhoto(*project, VString(file), 3600, 2400);
    VOrdCollect* fiducials = project->GetCamera()->GetFiducials();
    const double marks[4][2] = {{100, 100}, {3500, 100}, {3500, 2300}, {100, 2300}};
    for (int i = 0; i < fiducials->count(); ++i)
      photo->AddFiducialMark(Point2DDouble(marks[i][0], marks[i][1]), static_cast<Fiducial*>(fiducials->idAt(i)));
    MarkControlPoint(*project, photo, 1, 600, 500);
    MarkControlPoint(*project, photo, 2, 3000, 500);
    MarkControlPoint(*project, photo, 3, 3000, 1900);
    MarkControlPoint(*project, photo, 4, 600, 1900);
  }
  SetCalibrationScale(*project, 0.5);
  return project;
}

TEST(FuzzSeeds, CamerasAndProjectsTheProgramWritesReadBack) {
  TempDir dir;
  const std::string out = SeedDir(dir);
  struct CameraCase {
    const char* file;
    std::unique_ptr<Camera> camera;
  } cameras[] = {{"digital.cam", DigitalCamera()}, {"film_fiducials.cam", FilmCamera()}};
  for (const CameraCase& c : cameras) {
    const std::string path = out + "/" + c.file;
    ASSERT_EQ(WriteCameraFile(*c.camera, path), 1) << c.file;
    CameraFileError error;
    std::unique_ptr<Camera> read(ReadCameraFile(path, error));
    ASSERT_TRUE(read) << c.file;
    EXPECT_STREQ(read->GetName().gets(), c.camera->GetName().gets());
  }
  struct ProjectCase {
    const char* file;
    std::unique_ptr<Project> project;
  } projects[] = {{"calibration.qrj", CalibrationProject()},
                  {"features.qrj", FeatureProject()},
                  {"film_fiducials.qrj", FilmProject()}};
  for (const ProjectCase& c : projects) {
    const std::string path = out + "/" + c.file;
    ASSERT_EQ(WriteProjectFile(*c.project, path), 1) << c.file;
    std::unique_ptr<Project> read(ReadProjectFile(path));
    ASSERT_TRUE(read) << c.file;
    EXPECT_EQ(read->GetFeatureCollection()->count(), c.project->GetFeatureCollection()->count());
    EXPECT_EQ(read->GetPhotoCollection()->GetPhotographs()->count(), 2);
    // The world box of the scale, so that the shape's reader is among the seeds.
    ASSERT_TRUE(read->GetCameraLayout()->GetWorldObject()) << c.file;
    EXPECT_TRUE(read->GetCameraLayout()->GetWorldObject()->GetShape()) << c.file;
    // A film project opens again with each photograph's fiducial marks (a mark is first
    // met in its fiducial's list, and its photograph lists it while it is being read).
    VOrdCollect* photos = read->GetPhotoCollection()->GetPhotographs();
    for (int i = 0; read->GetCamera()->HasFiducials() && i < photos->count(); ++i) {
      ChangableCollection* marks = static_cast<Photograph*>(photos->idAt(i))->GetFiducialMarks();
      ASSERT_EQ(marks->count(), 4) << c.file;
      for (int m = 0; m < marks->count(); ++m) {
        auto* mark = dynamic_cast<FiducialPoint*>(marks->idAt(m));
        ASSERT_TRUE(mark) << c.file;
        EXPECT_EQ(mark->GetFiducial(), read->GetCamera()->GetFiducials()->idAt(m)) << c.file;
      }
    }
  }
  // The film project's camera, its fiducials marked on photographs, saved as a camera.
  std::unique_ptr<Project> film = FilmProject();
  const std::string marked = out + "/film_marked.cam";
  ASSERT_EQ(WriteCameraFile(*film->GetCamera(), marked), 1);
  CameraFileError error;
  std::unique_ptr<Camera> read(ReadCameraFile(marked, error));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetFiducials()->count(), 4);
}

}  // namespace
