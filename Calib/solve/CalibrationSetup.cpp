/*
 * Prepares a project for calibration and decides whether it is ready to run. Photographs are added
 * with a station each, control points 1 to 4 are created and marked, and the scale is stored as
 * the distance between points 1 and 4, together with a world box of matching size. The checks then
 * count photographs on which all four control points are marked and confirm that scale. Control
 * points are recognised by their ids 1 to 4 throughout, so those ids must stay reserved for them.
 */
#include "Calib/solve/CalibrationSetup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <QCoreApplication>

#include "Calib/detect/GridModel.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/FiducialFit.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/WorldObject.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/Extents.h"
#include "platform/classlib/FileHelpers.h"

namespace calib3 {

// The camera must not be null, as its name becomes the project's description.
Project* NewCalibrationProject(Camera* camera) {
  auto* project = new Project;
  project->SetCamera(camera);
  project->SetDescription(camera->GetName());
  return project;
}

// Adds a photograph and ties it to a new station in both directions. The checks below skip or
// treat differently a photograph without a station, so both links are set before it is returned.
Photograph* AddCalibrationPhoto(Project& project, const VString& path, int width, int height) {
  auto* photo = new Photograph(path);
  Camera* camera = project.GetCamera();
  photo->SetCamera(camera, 0);
  // The image is asked for only when the caller gives no usable size. If there is no image either,
  // the size is stored as it was passed.
  if (width <= 0 || height <= 0) {
    if (Image* image = photo->GetImage()) image->GetSize(width, height);
  }
  photo->SetImageSize(width, height);
  project.GetPhotoCollection()->AddPhotograph(photo);
  CameraStation* station = project.GetCameraLayout()->CreateCameraStation(camera);
  station->SetPhotograph(photo);
  photo->SetCameraStation(station, 0);
  return photo;
}

namespace {

// A null collection gives nullptr, and entries that are not object points are passed over.
ObjectPoint* PointOfId(ChangableCollection* points, long id) {
  for (int i = 0; points && i < points->count(); ++i)
    if (auto* p = dynamic_cast<ObjectPoint*>(points->idAt(i)); p && p->GetId() == id) return p;
  return nullptr;
}

}  // namespace

// Numbers outside 1 to 4 give nullptr even if a point with that id exists; callers rely on this to
// tell control points from others.
ObjectPoint* FindControlPoint(Project& project, int number) {
  if (number < 1 || number > 4) return nullptr;
  return PointOfId(project.GetObjectPointCollection(), number);
}

// Counts the leading points whose ids run from 1 to number, which is where a new point of that
// number belongs. With ids 1, 2, 4 and number 3, the count stops at 4 and gives place 2. Numbers
// above 4 go to the end.
int ControlPointPlace(Project& project, int number) {
  ChangableCollection* points = project.GetObjectPointCollection();
  if (number > 4) return points->count();
  int place = 0;
  while (place < points->count() && place < 4) {
    auto* q = dynamic_cast<ObjectPoint*>(points->idAt(place));
    if (!q || q->GetId() < 1 || q->GetId() > number) break;
    ++place;
  }
  return place;
}

// Returns the point of this number, first creating it and any lower number still absent: asking
// for 4 in an empty project makes 1, 2, 3 and 4. Existing points are left alone, so repeated calls
// add nothing.
ObjectPoint* ControlPoint(Project& project, int number) {
  CALIB3_ASSERT_TEXT(number >= 1, "number >= 1");
  ChangableCollection* points = project.GetObjectPointCollection();
  for (int n = 1; n <= number; ++n) {
    if (PointOfId(points, n)) continue;
    auto* p = new ObjectPoint(points, n, project.GetChangeAgent());
    points->insertAt(ControlPointPlace(project, n), p);
    // Control points from the start: the check keeps them while they are unmarked.
    p->SetControl(1, nullptr);
    // Points made later never take the id of a control point.
    project.ReservePointId(std::max(n, 4));
  }
  return PointOfId(points, number);
}

// Creates the control point if needed, then marks it on the photograph. The precision is a
// standard deviation and is squared into a variance: 0.5 px becomes 0.25.
MarkedPoint* MarkControlPoint(Project& project, Photograph* photo, int number, double x, double y) {
  ObjectPoint* point = ControlPoint(project, number);
  const double sd = photo->GetMarkingPrecision();
  auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(x, sd * sd), RandomVariable(y, sd * sd)),
                               project.GetChangeAgent(), MarkedPoint::OrdinaryMark);
  photo->AddMarkedPoint(mark);
  mark->SetObjectPoint(point);
  return mark;
}

namespace {

constexpr int kUnusablePhotoMessage = 446;
constexpr int kPoorScaleMessage = 418;
constexpr double kGridAspect = 0.632;  // height / width of the grid's rectangle

}  // namespace

void SetCalibrationScale(Project& project, double metres) {
  // Asking for point 4 creates all four, so that StoreProjectScale finds points 1 and 4.
  ControlPoint(project, 4);
  StoreProjectScale(project, metres, project.GetUnits());
  const GridGeometry g = ComputeGridGeometry(metres);
  for (int n = 1; n <= 4; ++n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    double x, y, z;
    GridObjectPosition(g, row, col, x, y, z);
    // The deviation depends on the point's row and column as well as the scale, so each control
    // point gets its own, applied alike to x, y and z.
    const double sd = GridPointDeviation(metres, row, col);
    ObjectPoint* p = ControlPoint(project, n);
    p->SetApproximation(
        Point3DRandom(RandomVariable(x, sd * sd), RandomVariable(y, sd * sd), RandomVariable(z, sd * sd)));
    p->SetControl(1, nullptr);
  }
}

int StoreProjectScale(Project& project, double metres, const Units& units) {
  ObjectPoint* op1 = FindControlPoint(project, 1);
  ObjectPoint* op4 = FindControlPoint(project, 4);
  // Leaves before anything is changed. Writing !(metres > 0) also turns away NaN, which metres <=
  // 0 would let through.
  if (!op1 || !op4 || !(metres > 0) || !std::isfinite(metres)) return 0;
  project.SetUnits(units);
  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) {
    axes = new Affine;
    project.SetAffineAxesTransform(axes);
  }
  // The scale points count one use each, however often the scale is set: a point that
  // stops being a scale point gives its use back.
  double previousDistance = 0;
  ReferencePoint* previous1 = nullptr;
  ReferencePoint* previous4 = nullptr;
  // The former scale points must be read before SetScaleDistance replaces them, or their uses
  // could not be given back.
  axes->GetScaleDistance(previousDistance, previous1, previous4);
  axes->SetScaleDistance(metres, op1, op4);
  axes->SetMode(1);
  if (Affine3Point* three = project.GetAffine3PointTransform()) three->SetMode(1);
  // Each end is compared on its own. If the former pair was 4, 1 instead of 1, 4, both points give
  // back one use and gain one, so the counts come out unchanged.
  if (previous1 != op1) {
    if (previous1) previous1->ChangeUseCount(0);
    op1->ChangeUseCount(1);
  }
  if (previous4 != op4) {
    if (previous4) previous4->ChangeUseCount(0);
    op4->ChangeUseCount(1);
  }
  BuildWorldBox(project, metres);
  return 1;
}

// Tells whether the stored scale joins control points 1 and 4, in either order, with a finite
// distance above zero.
int HasScaleOnControlPoints(Project& project) {
  Affine* axes = project.GetAffineAxesTransform();
  if (!axes) return 0;
  double d = 0;
  ReferencePoint *a = nullptr, *b = nullptr;
  axes->GetScaleDistance(d, a, b);
  ReferencePoint* op1 = FindControlPoint(project, 1);
  ReferencePoint* op4 = FindControlPoint(project, 4);
  if (!op1 || !op4 || !(d > 0) || !std::isfinite(d)) return 0;
  return (a == op1 && b == op4) || (a == op4 && b == op1) ? 1 : 0;
}

// The distance is the diagonal of the grid's rectangle, so width = metres / sqrt(1 + aspect²). For
// 1 m this gives about 0.845 wide, 0.534 high and 0.1 deep, centred on the origin.
Extents ScaleBox(double metres) {
  const double width = metres / std::sqrt(1 + kGridAspect * kGridAspect);
  const double height = kGridAspect * width;
  const double depth = metres / 10;
  Extents box(Point3DDouble(-width / 2, -depth / 2, -height / 2));
  box.Include(Point3DDouble(width / 2, depth / 2, height / 2));
  return box;
}

// The shape is named by a relative path, so the working directory is switched while it is loaded.
// That directory belongs to the whole process and has to be put back on every way out.
void BuildWorldBox(Project& project, double metres) {
  CALIB3_ASSERT_TEXT(project.GetCameraLayout(), "openProject");
  const Extents box = ScaleBox(metres);
  std::error_code ec;
  const std::filesystem::path remembered = std::filesystem::current_path(ec);
  std::string dir = preferences ? preferences->GetString("path", "") : std::string();
  // Without a setting, the program's own directory, where the shape is installed.
  if (dir.empty() && QCoreApplication::instance()) dir = QCoreApplication::applicationDirPath().toStdString();
  // The error_code form does not throw: if the change fails, loading goes on from the current
  // directory.
  if (!dir.empty()) std::filesystem::current_path(dir, ec);
  WorldObject* world = nullptr;
  try {
    world = new WorldObject(VString("world.plg"), Point3DDouble(0, 0, 0), box);
  } catch (...) {
    // Restored before rethrowing, so a failed load does not leave the program in another
    // directory.
    if (!remembered.empty()) std::filesystem::current_path(remembered, ec);
    throw;
  }
  if (!remembered.empty()) std::filesystem::current_path(remembered, ec);
  project.GetCameraLayout()->SetWorldObject(world);
}

int MinimumCalibrationImages() { return preferences ? preferences->GetInt("MinimumImages", 6) : 6; }

// Returns 1 when enough photographs show all four control points and the scale is set on them. Too
// few photographs fails silently, whatever showMessages says; only an unusable photograph or a
// poor scale is reported.
int CheckCalibrationPhotos(Project& project, int showMessages) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  ObjectPoint* controls[4];
  for (int n = 0; n < 4; ++n) controls[n] = FindControlPoint(project, n + 1);
  const int minimum = MinimumCalibrationImages();
  if (project.GetPhotoCollection()->CountPhotographsWithStation(0) < minimum) return 0;
  int good = 0;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    // Control points 1 to 4 are the points of ids 1 to 4; marks of other points do not
    // make a photograph that stage 1 can use.
    int found = 0;
    for (ObjectPoint* point : controls)
      if (point && point->FindMarkedPoint(photo)) ++found;
    if (found == 4) ++good;
    if (!photo->GetCameraStation()) continue;
    // A station without a camera is not examined (the model's check repairs it).
    Camera* camera = photo->GetCameraStation()->GetCamera();
    // One such photograph fails the whole check, however many good ones there are. One with no
    // control marks is let through.
    if (camera && camera->HasFiducials() && found > 0 && !photo->IsUsable()) {
      if (showMessages) WarnUser(kUnusablePhotoMessage);
      return 0;
    }
  }
  if (good < minimum) return 0;
  if (!HasScaleOnControlPoints(project)) {
    if (showMessages) WarnUser(kPoorScaleMessage);
    return 0;
  }
  return 1;
}

// Repeats the four-mark count with some files left out. The names must match GetFileName in full,
// as those from MissingPhotoFiles do.
int EnoughPhotosLeft(Project& project, const std::set<std::string>& leftOut) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  ObjectPoint* controls[4];
  for (int n = 0; n < 4; ++n) controls[n] = FindControlPoint(project, n + 1);
  int good = 0;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (leftOut.count(photo->GetFileName().str())) continue;
    int found = 0;
    for (ObjectPoint* point : controls)
      if (point && point->FindMarkedPoint(photo)) ++found;
    if (found == 4) ++good;
  }
  return good >= MinimumCalibrationImages() ? 1 : 0;
}

std::set<std::string> MissingPhotoFiles(Project& project) {
  std::set<std::string> missing;
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (!photo->GetCameraStation()) continue;
    const std::string file = photo->GetFileName().str();
    if (classlib::FileExists(file)) continue;
    Image* image = photo->GetImage();
    // An image that already has a handle counts as present, even though its file is not found.
    if (image && image->GetImageHandle() >= 0) continue;
    missing.insert(file);
  }
  return missing;
}

// Moves the marks of control points 1 to 4 to the front of each photograph's list, in that order.
// From x, 3, 1 the list becomes 1, x, 3 and then 1, 3, x. Numbers without a mark leave no gap.
void KeepControlMarksFirst(Project& project) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    ChangableCollection* marks = photo->GetMarkedPoints();
    int place = 0;
    for (int n = 1; n <= 4; ++n) {
      ObjectPoint* point = FindControlPoint(project, n);
      MarkedPoint* mark = point ? point->FindMarkedPoint(photo) : nullptr;
      if (!mark || !marks->containsSame(mark)) continue;
      marks->RemoveQuietly(mark);
      // The qualified call goes straight to the base class's insertion, bypassing an override. The
      // count is read after the removal, which keeps the place within the shortened list.
      marks->VOrdCollect::insertAt(std::min(place++, marks->count()), mark);
    }
  }
}

void DropOtherMarks(Project& project) {
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    ChangableCollection* marks = photo->GetMarkedPoints();
    if (!marks) continue;
    // Runs backwards so that removing a mark does not shift those still to be visited.
    for (int k = marks->count() - 1; k >= 0; --k) {
      auto* mark = static_cast<MarkedPoint*>(marks->idAt(k));
      ObjectPoint* point = mark ? mark->GetObjectPoint() : nullptr;
      // Ids outside 1 to 4 give nullptr here and so never match. A mark without a point is removed
      // as well.
      if (point && FindControlPoint(project, static_cast<int>(point->GetId())) == point) continue;
      photo->RemovePhotoPoint(mark);
    }
  }
}

std::vector<std::string> FiducialFitWarnings(Project& project) {
  constexpr int kFiducialOutlierMessage = 4457;
  std::vector<std::string> warnings;
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (!photo->GetCameraStation() || !photo->UsesFiducials()) continue;
    const FiducialFit fit = FitFiducialMarks(*photo);
    // A negative index means there is no outlier, so this must come before it is used to look up
    // the residual's name.
    if (fit.outlier < 0) continue;
    const std::string file = std::filesystem::path(photo->GetFileName().str()).filename().string();
    warnings.push_back(FormatTextId(kFiducialOutlierMessage, photo->GetNumber(), file.c_str(),
                                    fit.residuals[fit.outlier].name.c_str(), fit.outlierOffset));
  }
  return warnings;
}

}  // namespace calib3
