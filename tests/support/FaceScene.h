#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "platform/classlib/VOrdCollect.h"

// A project for the exchange formats: fixed object points (metres) and photographs
// of 200 x 160 pixels (10 x 8 mm, f 50 mm) taken from stations at (x, 0, 10) looking
// straight down. A 24-bit photograph's pixel (x, y) is red x, green y, blue 50, so a
// sample tells where it was taken; an 8-bit one is grey x.
namespace facescene {

constexpr int kPhotoWidth = 200, kPhotoHeight = 160;
constexpr std::uint8_t kBlue = 50;

inline Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

struct Scene {
  Project project;
  Camera* camera = new Camera;

  Scene() {
    camera->SetFormatSize(Point2DRandom(RandomVariable(10), RandomVariable(8)), 1);
    camera->SetPrincipalPoint(Point2DRandom(RandomVariable(5), RandomVariable(4)), 1);
    project.SetCamera(camera);
  }

  // A photograph (numbered in order) seen from (x, 0, 10); grey 8-bit or the 24-bit
  // position picture; without pixels (an image file that does not exist) when
  // `unreadable` is a path.
  Photograph* AddPhoto(double x, bool grey = false, const char* unreadable = nullptr) {
    auto* photo = unreadable ? new Photograph(VString(unreadable)) : new Photograph;
    if (!unreadable) {
      auto* image = new Image(kPhotoWidth, kPhotoHeight, grey ? 1 : 0);
      std::vector<std::uint8_t> row(kPhotoWidth);
      for (int y = 0; y < kPhotoHeight; ++y) {
        if (grey) {
          for (int i = 0; i < kPhotoWidth; ++i) row[size_t(i)] = std::uint8_t(i);
          image->PutRow(y, 0, row.data());
          continue;
        }
        for (int c = 0; c < 3; ++c) {
          for (int i = 0; i < kPhotoWidth; ++i) row[size_t(i)] = c == 2 ? std::uint8_t(i) : c == 1 ? std::uint8_t(y) : kBlue;
          image->PutRow(y, c, row.data());
        }
      }
      photo->SetImage(image);
    }
    photo->SetImageSize(kPhotoWidth, kPhotoHeight);
    project.GetPhotoCollection()->AddPhotograph(photo);
    photo->SetCamera(camera, 0);
    CameraStation* station = project.GetCameraLayout()->CreateCameraStation(camera);
    station->SetPosition(P3(x, 0, 10), 0);
    station->SetAngles(P3(0, 0, 0));
    station->SetOriented(1);
    photo->SetCameraStation(station, 0);
    station->SetPhotograph(photo);
    return photo;
  }

  // A fixed object point at p.
  ObjectPoint* AddPoint(double x, double y, double z) {
    auto* point = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
    project.GetObjectPointCollection()->add(point);
    point->SetControl(1, nullptr);
    point->SetApproximation(P3(x, y, z));
    return point;
  }

  // A point with no position (not fixed, marked nowhere).
  ObjectPoint* AddLoosePoint() {
    auto* point = new ObjectPoint(project.GetObjectPointCollection(), project.NewPointId(), nullptr);
    project.GetObjectPointCollection()->add(point);
    return point;
  }

  // The pixel of a 3-D position on the photograph.
  static Point2DDouble Pixel(Photograph* photo, double x, double y, double z) {
    ObjectPoint probe;
    probe.SetControl(1, nullptr);
    probe.SetApproximation(P3(x, y, z));
    Point2DDouble pixel(-1, -1);
    probe.ProjectToPhotograph(photo, pixel);
    return pixel;
  }

  // Marks the point on the photograph at its projection.
  void Mark(ObjectPoint* point, Photograph* photo) {
    const Point3DRandom p = point->GetPosition();
    const Point2DDouble pixel = Pixel(photo, p.x().Value(), p.y().Value(), p.z().Value());
    auto* mark = new MarkedPoint(Point2DRandom(RandomVariable(pixel.x()), RandomVariable(pixel.y())), nullptr, 0);
    photo->AddMarkedPoint(mark);
    mark->SetObjectPoint(point);
  }

  // A surface element of the three points, marked (where not yet) on each photograph
  // given; it takes the winding that faces the first of them.
  SurfaceElement* AddFace(ObjectPoint* a, ObjectPoint* b, ObjectPoint* c, std::vector<Photograph*> photos) {
    for (Photograph* photo : photos)
      for (ObjectPoint* p : {a, b, c})
        if (!p->FindMarkedPoint(photo)) Mark(p, photo);
    VOrdCollect corners;
    corners.add(a);
    corners.add(b);
    corners.add(c);
    auto* face = new SurfaceElement(&corners, photos.at(0));
    project.GetFeatureCollection()->add(face);
    face->SetFeatureCollection(project.GetFeatureCollection());
    return face;
  }

  Line* AddLine(ObjectPoint* a, ObjectPoint* b) {
    auto* line = new Line(nullptr, 0);
    line->AddPoint(a);
    line->AddPoint(b);
    project.GetFeatureCollection()->add(line);
    line->SetFeatureCollection(project.GetFeatureCollection());
    return line;
  }
};

}  // namespace facescene
