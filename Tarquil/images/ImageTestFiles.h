#pragma once

// Small image files for the images' tests, written through the image-file library.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/imagelib/ImageLib.h"

namespace imagetest {

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("images_test_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

// Writes a width x height image of the depth to path (format from the extension);
// pixel(x, y) gives the palette index (1, 4, 8 bits; the palette is a grey ramp for 8
// bits, entry i = (i * 16, i * 16, i * 16) for 4 bits, black and white for 1 bit) or
// 0xRRGGBB (24 bits).
inline void WriteImage(const std::string& path, int width, int height, int bits,
                       const std::function<std::uint32_t(int, int)>& pixel) {
  int colours = bits == 24 ? 0 : 1 << bits;
  size_t stride = imagelib::RowStride(width, bits);
  std::vector<std::uint8_t> dib(40 + size_t(colours) * 4 + stride * size_t(height), 0);
  imagelib::BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = std::uint16_t(bits);
  std::memcpy(dib.data(), &h, 40);
  auto* pal = reinterpret_cast<imagelib::RgbQuad*>(dib.data() + 40);
  for (int i = 0; i < colours; ++i) {
    std::uint8_t v = std::uint8_t(bits == 8 ? i : bits == 4 ? i * 16 : i * 255);
    pal[i] = imagelib::RgbQuad{v, v, v, 0};
  }
  std::uint8_t* pixels = dib.data() + 40 + colours * 4;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* r = pixels + stride * size_t(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = pixel(x, y);
      if (bits == 24) {
        r[3 * x] = std::uint8_t(v);
        r[3 * x + 1] = std::uint8_t(v >> 8);
        r[3 * x + 2] = std::uint8_t(v >> 16);
      } else if (bits == 8) {
        r[x] = std::uint8_t(v);
      } else if (bits == 4) {
        r[x / 2] = std::uint8_t(r[x / 2] | (x % 2 ? v & 15 : (v & 15) << 4));
      } else {
        r[x / 8] = std::uint8_t(r[x / 8] | (v & 1) << (7 - x % 8));
      }
    }
  }
  int handle = imagelib::FromDib(dib.data(), dib.size());
  ASSERT_GE(handle, 0);
  ASSERT_EQ(imagelib::Save(handle, path, imagelib::kFormatFromName), 0) << path;
  imagelib::Free(handle);
}

}  // namespace imagetest
