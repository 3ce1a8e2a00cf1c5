// libFuzzer target: the PLG reader (object data, skipped section, extra points) on
// arbitrary bytes, alone and through the world object, must never crash or leak; a bad
// file ends in the reader's own message and file exception.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Tarquil/exchange/PlgFileReader.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "Tarquil/numerics/Extents.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  const std::string path = calib3::fuzz::WriteScratchFile("object.plg", data, size);

  try {
    PlgFileReader reader{VString(path.c_str())};
    std::unique_ptr<ThreeDShape> shape(reader.GetShape());
    const int n = reader.GetExtraPointCount();
    // Each extra point is a line of the file: no more can be counted than there are lines.
    if (n < 0 || static_cast<std::size_t>(n) > static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1)
      __builtin_trap();
    for (int i = -1; i <= n && i < 64; ++i) {
      double x, y, z;
      reader.GetExtraPoint(i, x, y, z);
    }
    if (shape) (void)shape->GetExtents();
  } catch (const FileException&) {
    // A bad file: the reader has said so.
  }

  Extents box{Point3DDouble(-1, -1, -1)};
  box.Include(Point3DDouble(1, 1, 1));
  WorldObject placed(VString(path.c_str()), Point3DDouble(10, 20, 30), box);
  if (placed.HasShape()) placed.CenterAtOrigin();
  return 0;
}
