/*
 * Builds a project in memory for tests: each rendered picture becomes a photograph with its own
 * camera station and one mark per control position. AddPhoto finds points by id through Control,
 * so marks with the same id in different photographs share one object point. Points and stations
 * are held here, while photographs go to the collection.
 */
#include "tests/support/CalibTestProject.h"

#include "Tarquil/images/Image.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "platform/classlib/VString.h"
#include "tests/support/GridPhotoRenderer.h"

namespace calib3::test {

CalibTestProject::CalibTestProject() : photos(std::make_unique<PhotoCollection>()) {}

// The points are not cleared in the body, so they outlive photographs and stations.
CalibTestProject::~CalibTestProject() {
  photos.reset();  // marks first: they leave their points
  stations.clear();
}

ObjectPoint* CalibTestProject::MakePoint(int id) {
  points.push_back(std::make_unique<ObjectPoint>());
  ids[points.back().get()] = id;
  created.push_back(id);
  return points.back().get();
}

// Searches by id and makes the point on first use; MakePoint itself does not check for an existing
// id.
ObjectPoint* CalibTestProject::Control(int n) {
  for (auto& [p, id] : ids)
    if (id == n) return const_cast<ObjectPoint*>(p);
  return MakePoint(n);
}

Photograph* CalibTestProject::AddPhoto(const RenderedPhoto& picture, const std::vector<std::array<double, 2>>& controls,
                                       const std::vector<int>& controlIds, int quality) {
  auto* photo = new Photograph(VString("grid.pgm"));
  auto* image = new Image(picture.width, picture.height, picture.colour ? 0 : 1);
  std::vector<unsigned char> bgr(picture.colour ? static_cast<size_t>(picture.width) * 3 : 0);
  for (int y = 0; y < picture.height; ++y) {
    if (!picture.colour) {
      image->PutRow(y, 0, &picture.pixels[static_cast<size_t>(y) * picture.width]);
      continue;
    }
    // Pixels are packed RGB: with width 4, row 2 starts at byte 24, and its red value goes to
    // bgr[2].
    const unsigned char* rgb = &picture.pixels[static_cast<size_t>(y) * picture.width * 3];
    for (int x = 0; x < picture.width; ++x) {
      bgr[3 * x] = rgb[3 * x + 2];
      bgr[3 * x + 1] = rgb[3 * x + 1];
      bgr[3 * x + 2] = rgb[3 * x];
    }
    image->PutRow(y, -1, bgr.data());
  }
  photo->SetImage(image);
  photo->SetQuality(quality);
  stations.push_back(std::make_unique<CameraStation>());
  photo->SetCameraStation(stations.back().get(), 0);
  stations.back()->SetPhotograph(photo);
  photos->AddPhotograph(photo);
  // controlIds needs an entry for each control, as both are read at the same index.
  for (size_t i = 0; i < controls.size(); ++i) {
    auto* mark = new MarkedPoint(
        Point2DRandom(RandomVariable(controls[i][0], 0.25), RandomVariable(controls[i][1], 0.25)), nullptr, 0);
    photo->AddMarkedPoint(mark);
    mark->SetObjectPoint(Control(controlIds[i]));
  }
  return photo;
}

}  // namespace calib3::test
