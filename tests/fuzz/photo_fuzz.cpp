// libFuzzer target: arbitrary bytes opened as a photograph, the way the program opens one:
// the header for the size, the size against the pixel limit, the pixels (whole and
// reduced), rows and samples, and the thumbnail through the reduced-image cache. Headers
// that claim huge sizes, decompression bombs and truncated files must end in the
// program's own refusal: no crash, no leak, no allocation beyond what the file can fill.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/images/Image.h"
#include "platform/imagelib/ImageLib.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The name a file gets when its bytes do not say what it is: formats known only by their
// extension are reached through it.
const char* NameFor(const std::uint8_t* data, std::size_t size) {
  static const char* names[] = {"photo.tga", "photo.pct", "photo.pcx", "photo.dcx", "photo.wmf",
                                "photo.pcd", "photo.png", "photo.tif", "photo.jpg", "photo.bmp"};
  return names[size ? data[size - 1] % (sizeof names / sizeof *names) : 0];
}

void Exercise(Image& photo) {
  int w = 0, h = 0;
  photo.GetSize(w, h);
  std::int64_t bytes = 0;
  if (photo.GetByteSize(bytes) != 0) {
    photo.WarnTooLarge();
    return;
  }
  if (photo.GetImageHandle() < 0) return;
  photo.GetSize(w, h);
  std::vector<std::uint8_t> row(size_t(std::max(w, 1)) * 3);
  for (int y : {0, h / 2, h - 1})
    for (int channel : {-1, 0, 2}) photo.GetRow(y, channel, row.data());
  if (photo.LockPixels()) {
    std::uint8_t out[3];
    photo.GetPixel(float(w) / 2, float(h) / 2, -1, 1, out);
    photo.UnlockPixels();
  }
}

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  std::string path = calib3::fuzz::WriteScratchFile("photo", data, size);
  if (imagelib::FileFormat(path) <= imagelib::kFormatUnknown)
    path = calib3::fuzz::WriteScratchFile(NameFor(data, size), data, size);
  int live = imagelib::LiveImageCount();
  {
    Image photo(VPathString(path.c_str()), 0);
    Guarded([&] { Exercise(photo); });
    // Reduced as a photograph window asks for it, and the thumbnail.
    Guarded([&] {
      int w = 0, h = 0;
      photo.GetSize(w, h);
      if (w <= 0 || h <= 0) return;
      Image reduced(VPathString(path.c_str()), 0, std::max(1, w / 5), std::max(1, h / 5));
      Exercise(reduced);
    });
    Guarded([&] { std::unique_ptr<Image> thumbnail(photo.GetThumbnailChip()); });
  }
  if (imagelib::LiveImageCount() != live) {
    std::fprintf(stderr, "an image handle leaked\n");
    std::abort();
  }
  return 0;
}
