// libFuzzer target: the world object's control-point file ("name x y z [precision]"
// lines) on arbitrary bytes must never crash or leak; bad lines get their warning.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/model/WorldObject.h"
#include "Tarquil/numerics/Units.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  const std::string path = calib3::fuzz::WriteScratchFile("points.ctl", data, size);

  WorldObject world{VString(path.c_str())};
  if (!world.HasShape()) __builtin_trap();  // the file exists: a shape, perhaps empty
  (void)world.GetShape()->GetExtents();
  world.ConvertFromUnit(Units());
  world.CenterAtOrigin();
  world.SetDefaultPrecision(0.001);
  return 0;
}
