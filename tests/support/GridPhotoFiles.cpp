/*
 * Writes small picture files for tests, one a rendered grid and one deliberately unreadable, and
 * reports failure by returning false.
 */
#include "tests/support/GridPhotoFiles.h"

#include <cstdio>
#include <cstring>

#include <QImage>

#include "tests/support/GridPhotoRenderer.h"

namespace calib3::test {

bool WriteGridPhoto(const std::string& path, int width, int height) {
  RenderCamera camera;
  camera.widthPx = width;
  camera.heightPx = height;
  RenderOptions options;
  options.supersample = 1;
  options.threads = 1;
  const RenderedPhoto photo = RenderGridPhoto(camera, RenderStation(), RenderGrid(), options);
  QImage image(photo.width, photo.height, QImage::Format_Grayscale8);
  // Copied row by row because QImage pads each row to a multiple of four bytes, while the rendered
  // pixels are packed: a width of 121 takes 124.
  for (int y = 0; y < photo.height; ++y)
    std::memcpy(image.scanLine(y), photo.pixels.data() + y * photo.width, photo.width);
  return image.save(QString::fromStdString(path));
}

bool WriteBrokenPhoto(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const char junk[] = "this is not a picture";
  const bool ok = std::fwrite(junk, 1, sizeof junk, f) == sizeof junk;
  // Closing comes first in the test, so the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace calib3::test
