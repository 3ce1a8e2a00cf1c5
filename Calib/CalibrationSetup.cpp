/*
 * Builds a calibration project from a camera, photographs, marks and one known distance, and
 * checks that it is ready to be solved. The camera goes in first because the photographs and
 * stations take it from the project. Control points 1 to 4 are known only by their place in the
 * object point collection and are created on demand, so marks and scale can be set in either
 * order. KeepControlMarksFirst and DropOtherMarks work as a pair, in that order.
 */
#include "Calib/CalibrationSetup.h"

#include <algorithm>

#include "Calib/GridModel.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"

namespace calib3 {

// The camera must not be null, since its name is read for the description.
Project* NewCalibrationProject(Camera* camera) {
  auto* project = new Project;
  project->SetCamera(camera);
  project->SetDescription(camera->GetName());
  return project;
}

Photograph* AddCalibrationPhoto(Project& project, const VString& path, int width, int height) {
  auto* photo = new Photograph(path);
  Camera* camera = project.GetCamera();
  photo->SetCamera(camera, 0);
  // One bad dimension is enough to take both from the image. If there is no image, the given
  // values are stored as they are.
  if (width <= 0 || height <= 0) {
    if (Image* image = photo->GetImage()) image->GetSize(width, height);
  }
  photo->SetImageSize(width, height);
  project.GetPhotoCollection()->AddPhotograph(photo);
  CameraStation* station = project.GetCameraLayout()->CreateCameraStation(camera);
  // Station and photograph are linked both ways; CheckCalibrationPhotos later reaches the camera
  // through the photograph's station.
  station->SetPhotograph(photo);
  photo->SetCameraStation(station, 0);
  return photo;
}

ObjectPoint* ControlPoint(Project& project, int number) {
  ChangableCollection* points = project.GetObjectPointCollection();
  // Numbers start at 1. Asking for point 4 in an empty project creates points 1 to 4, so no number
  // is skipped.
  while (points->count() < number) {
    auto* p = new ObjectPoint(points, project.NewPointId(), project.GetChangeAgent());
    points->add(p);
  }
  return static_cast<ObjectPoint*>(points->idAt(number - 1));
}

MarkedPoint* MarkControlPoint(Project& project, Photograph* photo, int number, double x, double y) {
  ObjectPoint* point = ControlPoint(project, number);
  // The precision is a standard deviation and is stored squared, as a variance: 0.5 becomes 0.25.
  const double sd = photo->GetMarkingPrecision();
  auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(x, sd * sd), RandomVariable(y, sd * sd)),
                               project.GetChangeAgent(), MarkedPoint::OrdinaryMark);
  photo->AddMarkedPoint(mark);
  mark->SetObjectPoint(point);
  return mark;
}

void SetCalibrationScale(Project& project, double metres) {
  ObjectPoint* first = ControlPoint(project, 1);
  ControlPoint(project, 4);
  ObjectPoint* fourth = ControlPoint(project, 4);
  Affine* axes = project.GetAffineAxesTransform();
  // An existing transform is reused with its mode unchanged, so a second call just replaces the
  // distance.
  if (!axes) {
    axes = new Affine;
    axes->SetMode(1);
    project.SetAffineAxesTransform(axes);
  }
  axes->SetScaleDistance(metres, first, fourth);
  // Start positions and deviations of all four control points follow from this one distance, so a
  // call with a new distance overwrites them together.
  const GridGeometry g = ComputeGridGeometry(metres);
  for (int n = 1; n <= 4; ++n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    double x, y, z;
    GridObjectPosition(g, row, col, x, y, z);
    const double sd = GridPointDeviation(metres, row, col);
    ObjectPoint* p = ControlPoint(project, n);
    p->SetApproximation(
        Point3DRandom(RandomVariable(x, sd * sd), RandomVariable(y, sd * sd), RandomVariable(z, sd * sd)));
    p->SetControl(1, nullptr);
  }
}

int MinimumCalibrationImages() { return preferences ? preferences->GetInt("MinimumImages", 6) : 6; }

int CheckCalibrationPhotos(Project& project) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  ChangableCollection* points = project.GetObjectPointCollection();
  const int minimum = MinimumCalibrationImages();
  if (project.GetPhotoCollection()->CountPhotographsWithStation(0) < minimum) return 0;
  int good = 0;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    int found = 0;
    // Counting stops at four marks, enough to make the photograph good. With a minimum of six,
    // five good photographs make the check fail.
    for (int k = 0; k < points->count() && found < 4; ++k)
      if (static_cast<ObjectPoint*>(points->idAt(k))->FindMarkedPoint(photo)) ++found;
    if (found == 4) ++good;
    if (!photo->GetCameraStation()) continue;
    Camera* camera = photo->GetCameraStation()->GetCamera();
    // One photograph with marks that isn't usable with its fiducial camera fails the whole
    // project; one without marks is passed over.
    if (camera && camera->HasFiducials() && found > 0 && !photo->IsUsable()) return 0;
  }
  if (good < minimum) return 0;
  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) return 0;
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  axes->GetScaleDistance(d, a, b);
  // A distance counts as a scale only if both of its end points are set.
  return a && b ? 1 : 0;
}

void KeepControlMarksFirst(Project& project) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  ChangableCollection* points = project.GetObjectPointCollection();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    ChangableCollection* marks = photo->GetMarkedPoints();
    for (int k = 0; k < 4 && k < points->count(); ++k) {
      MarkedPoint* mark = static_cast<ObjectPoint*>(points->idAt(k))->FindMarkedPoint(photo);
      if (!mark) continue;
      marks->RemoveQuietly(mark);
      // Marks in the order X, 2, 1 become 1, X, 2 after the first pass and 1, 2, X after the
      // second. The limit matters when control marks are absent: a lone mark of point 4 goes to
      // index 0, not 3.
      marks->VOrdCollect::insertAt(std::min(k, marks->count()), mark);
    }
  }
}

void DropOtherMarks(Project& project) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    ChangableCollection* marks = photo->GetMarkedPoints();
    if (marks->count() < 5) continue;
    // Keeps the first four marks by position, so KeepControlMarksFirst has to run before this.
    // Going backwards keeps the remaining indices valid: seven marks lose 6, 5, then 4.
    for (int k = marks->count() - 1; k >= 4; --k) photo->RemovePhotoPoint(static_cast<MarkedPoint*>(marks->idAt(k)));
  }
}

}  // namespace calib3
