// libFuzzer target: the DXF reader on arbitrary bytes, alone and through the world object
// that places its shape, must never crash, leak or grow without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Tarquil/exchange/DXFFileReader.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "Tarquil/numerics/Extents.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  const std::string path = calib3::fuzz::WriteScratchFile("drawing.dxf", data, size);

  DXFFileReader reader{VString(path.c_str())};
  int truncated = -1;
  std::unique_ptr<ThreeDShape> shape(reader.GetShape(&truncated));
  if (truncated != 0 && truncated != 1) __builtin_trap();
  if (shape) {
    (void)shape->GetExtents();
    for (int i = 0; shape->GetGeomPoints() && i < shape->GetGeomPoints()->count(); ++i)
      (void)static_cast<GeomPoint*>(shape->GetGeomPoints()->idAt(i))->GetName();
  }

  Extents box{Point3DDouble(-1, -1, -1)};
  box.Include(Point3DDouble(1, 1, 1));
  WorldObject placed(VString(path.c_str()), Point3DDouble(10, 20, 30), box);
  if (placed.HasShape()) {
    placed.CenterAtOrigin();
    placed.SetDefaultPrecision(0.001);
  }
  return 0;
}
