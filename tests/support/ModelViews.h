#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"

// Model fixtures: digital photographs (10 x 8 mm on 1000 x 800 pixels, f 50 mm) of
// stations at (x_i, 0, 10) aimed at the origin.
namespace modelviews {

inline Point2DRandom P2(double x, double y) { return Point2DRandom(RandomVariable(x), RandomVariable(y)); }
inline Point3DRandom P3(double x, double y, double z) {
  return Point3DRandom(RandomVariable(x), RandomVariable(y), RandomVariable(z));
}

// A fixed point at p: its position never comes from rays.
inline void Place(ObjectPoint& point, const Point3DRandom& p) {
  point.SetControl(1, nullptr);
  point.SetApproximation(p);
}

template <int N>
struct Views {
  Camera camera;
  CameraStation stations[N];
  Photograph photos[N];
  explicit Views(const double (&xs)[N], double height = 10) {
    camera.SetFormatSize(P2(10, 8), 1);
    camera.SetPrincipalPoint(P2(5, 4), 1);
    for (int i = 0; i < N; ++i) {
      Photograph& p = photos[i];
      CameraStation& s = stations[i];
      p.SetImage(new Image(1000, 800, 1));
      p.SetImageSize(1000, 800);
      p.SetCamera(&camera, 0);
      s.SetCamera(&camera);
      s.SetPosition(P3(xs[i], 0, height), 0);
      s.SetAngles(P3(0, std::atan(xs[i] / height), 0));
      s.SetOriented(1);
      p.SetCameraStation(&s, 0);
      s.SetPhotograph(&p);
    }
  }
  // The pixel of a 3-D point on photograph i.
  Point2DDouble Pixel(const Point3DRandom& truth, int i) {
    ObjectPoint probe;
    Place(probe, truth);
    Point2DDouble pixel;
    EXPECT_TRUE(probe.ProjectToPhotograph(&photos[i], pixel));
    return pixel;
  }
  // A mark of type `type` of the point on photograph i at the true projection.
  MarkedPoint* Mark(ObjectPoint& point, const Point3DRandom& truth, int i, int type = 0) {
    const Point2DDouble pixel = Pixel(truth, i);
    auto* mark = new MarkedPoint(P2(pixel.x(), pixel.y()), nullptr, type);
    if (type == 2)
      photos[i].AddSurfaceMark(mark);
    else if (type == 1)
      photos[i].AddEpipolarMark(mark);
    else
      photos[i].AddMarkedPoint(mark);
    mark->SetObjectPoint(&point);
    return mark;
  }
};

}  // namespace modelviews
