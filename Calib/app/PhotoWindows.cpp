/*
 * Holds one process-wide maker function; with none set, callers get a null pointer instead of
 * windows.
 */
#include "Calib/app/PhotoWindows.h"

namespace {

PhotoWindowsMaker& Maker() {
  static PhotoWindowsMaker maker = nullptr;
  return maker;
}

}  // namespace

void SetPhotoWindowsMaker(PhotoWindowsMaker maker) { Maker() = maker; }

std::unique_ptr<PhotoWindows> MakePhotoWindows() { return Maker() ? Maker()() : nullptr; }
