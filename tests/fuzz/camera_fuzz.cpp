// libFuzzer target: camera files as Open Existing Camera and calib3-bench --camera read
// them, then what the program does next with a camera: the Camera Information fields,
// a photograph's image <-> photo conversions, and Save Camera. A camera that reads must
// save, and what was saved must read again to the same camera.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Calib/app/CameraFile.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VOrdCollect.h"
#include "Tarquil/shell/CameraInfoModel.h"
#include "platform/classlib/VArchiver.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::vector<std::uint8_t> SaveToMemory(const Camera& camera) {
  std::unique_ptr<Camera> copy(calib3::CopyWithoutFiducialMarks(camera));
  VArchiver a(1);
  if (!a.putObject(copy.get(), 0)) std::abort();  // a camera that reads must save
  a.close();
  if (!a.ok()) std::abort();
  return a.buffer();
}

Camera* ReadFromMemory(const std::vector<std::uint8_t>& bytes) {
  VArchiver a(bytes.data(), bytes.size());
  std::unique_ptr<VObject> top(a.getObject());
  if (a.errorCode() != 0) return nullptr;
  auto* camera = dynamic_cast<Camera*>(top.get());
  if (camera) top.release();
  return camera;
}

// Every number of a camera that reads is one its writer could have written.
bool AllFinite(const Camera& camera) {
  RandomVariable focal;
  Point2DRandom format, principal;
  VectorRandom lens(4);
  camera.GetFocalLength(focal, 0);
  camera.GetFormatSize(format, 0);
  camera.GetPrincipalPoint(principal, 0);
  camera.GetLensDistortion(lens, 1);
  std::vector<double> values = {focal.GetValue(), format.x().GetValue(), format.y().GetValue(),
                                principal.x().GetValue(), principal.y().GetValue(),
                                camera.GetPixelSquareness().GetValue()};
  for (int i = 1; i <= lens.rows() * lens.cols(); ++i) values.push_back(lens.element(i).GetValue());
  if (VOrdCollect* fiducials = camera.GetFiducials())
    for (int i = 0; i < fiducials->count(); ++i) {
      const Point2DDouble p = static_cast<Fiducial*>(fiducials->idAt(i))->GetPosition();
      values.push_back(p.x());
      values.push_back(p.y());
    }
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

namespace {

void OpenAndSave(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  const std::string path = calib3::fuzz::WriteScratchFile("fuzz.cam", data, size);

  (void)calib3::PreviewCameraFile(path);
  calib3::CameraFileError error;
  std::unique_ptr<Camera> camera(calib3::ReadCameraFile(path, error));
  if (!camera) return;
  if (!AllFinite(*camera)) std::abort();  // a number no camera holds is a damaged file

  {
    // Camera Information shows the camera and takes its fields back.
    CameraInfoModel model(1);
    model.SetCamera(camera.get());
    model.ReadFields();
    model.FillFiducialList();
  }

  {
    // A photograph of the camera converts between image and photo coordinates.
    long width = 0, height = 0;
    camera->GetOldImageSize(width, height);
    Photograph photo;
    photo.SetImageSize(width > 0 && width < 100000 ? static_cast<int>(width) : 3000,
                       height > 0 && height < 100000 ? static_cast<int>(height) : 2000);
    photo.SetCamera(camera.get(), 0);
    Point2DRandom p(RandomVariable(100.0, 0.25), RandomVariable(50.0, 0.25));
    if (photo.ImageToPhoto(p)) (void)photo.PhotoToImage(p);
    (void)photo.ImageToFilm(p);
  }

  // Save Camera, then Open Existing Camera on what was saved.
  const std::vector<std::uint8_t> saved = SaveToMemory(*camera);
  std::unique_ptr<Camera> again(ReadFromMemory(saved));
  if (!again) std::abort();  // what was saved must read again
  if (SaveToMemory(*again) != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenAndSave(data, size);
  const std::string left = calib3::fuzz::LiveModelObjects();
  if (!left.empty()) {
    std::fprintf(stderr, "left alive after the camera was closed: %s\n", left.c_str());
    std::abort();
  }
  return 0;
}
