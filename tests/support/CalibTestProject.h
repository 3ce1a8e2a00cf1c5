#pragma once

// A calibration project for the auto-marker in tests and benchmarks: object points with
// ids (control points 1 to 4 and the grid points after them), photographs with camera
// stations and memory images of rendered grids, and a scale.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "Calib/detect/CalibMark.h"

class CameraStation;
class ObjectPoint;
class PhotoCollection;
class Photograph;

namespace calib3::test {

struct RenderedPhoto;

class CalibTestProject : public CalibMarkProject {
 public:
  CalibTestProject();
  ~CalibTestProject() override;

  PhotoCollection* GetPhotoCollection() override { return photos.get(); }
  ObjectPoint* CreateObjectPoint() override { return MakePoint(++lastId); }
  // Records the id; the point stays alive with the fixture.
  void RemoveObjectPoint(ObjectPoint* point) override { removed.push_back(ids.at(point)); }
  int GetPointId(const ObjectPoint* point) override { return ids.count(point) ? ids.at(point) : 0; }
  double GetScaleDistance() override { return scale; }

  ObjectPoint* MakePoint(int id);
  // The point with id n, made on first use.
  ObjectPoint* Control(int n);

  // A photograph "grid.pgm" of the rendered grid (grey, or 24-bit when the picture is in
  // colour) with a station, the quality given, and marks at `controls` tied to the points
  // of `controlIds` (standard deviation 0.5 px).
  Photograph* AddPhoto(const RenderedPhoto& picture, const std::vector<std::array<double, 2>>& controls,
                       const std::vector<int>& controlIds = {1, 2, 3, 4}, int quality = 2);

  double scale = 1.0;
  int lastId = 4;
  std::vector<int> created, removed;
  std::vector<std::unique_ptr<ObjectPoint>> points;
  std::map<const ObjectPoint*, int> ids;
  std::vector<std::unique_ptr<CameraStation>> stations;
  std::unique_ptr<PhotoCollection> photos;
};

}  // namespace calib3::test
