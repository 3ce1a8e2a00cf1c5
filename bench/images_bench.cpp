// Loading a 6000 x 4000 JPEG photograph through Image, beside libjpeg-turbo alone, and
// making its reduced copies. The photograph is made here: a grid of dark targets on a
// lit, textured background, like a calibration photograph.

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Tarquil/images/ChipCache.h"
#include "Tarquil/images/Image.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The benchmark's own folder, removed at exit.
struct BenchDir {
  BenchDir() : path(std::filesystem::temp_directory_path() / ("images_bench_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// Writes the photograph with libjpeg at quality 90, with or without restart markers at
// every MCU row (cameras often write them; they let a reduced load decode in stripes).
void WritePhoto(const std::string& file, bool restartMarkers) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.restart_in_rows = restartMarkers ? 1 : 0;
  jpeg_start_compress(&info, TRUE);
  std::mt19937 random(7);
  // Sensor noise, mostly in brightness, and a slight colour cast.
  std::uniform_int_distribution<int> noise(-6, 6), tint(-1, 1);
  std::vector<std::uint8_t> row(size_t(kWidth) * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int base = 150 + (x * 60) / kWidth - (y * 40) / kHeight;
      int cx = x % 120 - 60, cy = y % 120 - 60;
      if (cx * cx + cy * cy < 20 * 20) base = 30;
      int grain = noise(random);
      for (int c = 0; c < 3; ++c)
        row[size_t(x) * 3 + size_t(c)] = std::uint8_t(std::clamp(base + grain + tint(random) + c * 8, 0, 255));
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
  std::printf("photograph %s: %d x %d JPEG, %.1f MB\n", restartMarkers ? "with restart markers" : "plain", kWidth,
              kHeight, double(std::filesystem::file_size(file)) / 1048576.0);
}

// Argument 0: the plain file; 1: the file with restart markers.
const std::string& PhotoPath(int restartMarkers = 0) {
  static BenchDir benchDir;
  static std::string paths[2];
  std::string& path = paths[restartMarkers ? 1 : 0];
  if (path.empty()) {
    path = (benchDir.path / (restartMarkers ? "photo_rst.jpg" : "photo.jpg")).string();
    WritePhoto(path, restartMarkers != 0);
  }
  return path;
}

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

// libjpeg-turbo alone: the same file to blue, green, red rows in one buffer, at scale
// numerator / 8.
void DecodeDirect(const std::string& path, std::unique_ptr<std::uint8_t[]>& buffer, unsigned numerator = 8) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  info.scale_num = numerator;
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  size_t stride = size_t(info.output_width) * 3;
  buffer.reset(new std::uint8_t[stride * info.output_height]);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = buffer.get() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
}

void BM_LibjpegTurboDirect(benchmark::State& state) {
  const std::string& path = PhotoPath(int(state.range(1)));
  unsigned numerator = unsigned(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> buffer;  // allocated per decode, as a load must
    DecodeDirect(path, buffer, numerator);
    benchmark::DoNotOptimize(buffer.get());
  }
}
// Full size, and the 1/8 scale that the reduced copies start from.
BENCHMARK(BM_LibjpegTurboDirect)->Args({8, 0})->Args({1, 0})->Args({8, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ImageFullLoad(benchmark::State& state) {
  const std::string& path = PhotoPath(int(state.range(0)));
  for (auto _ : state) {
    Image image(VPathString(path), 0);
    benchmark::DoNotOptimize(image.GetImageHandle());
  }
}
BENCHMARK(BM_ImageFullLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A reduced copy decoded straight to its size (the photograph's aspect, as the cache fits it).
void BM_ImageReducedLoad(benchmark::State& state) {
  const std::string& path = PhotoPath(int(state.range(2)));
  int w = int(state.range(0)), h = int(state.range(1));
  for (auto _ : state) {
    Image image(VPathString(path), 0, w, h);
    benchmark::DoNotOptimize(image.GetImageHandle());
  }
}
BENCHMARK(BM_ImageReducedLoad)
    ->Args({80, 53, 0})
    ->Args({640, 426, 0})
    ->Args({80, 53, 1})
    ->Args({640, 426, 1})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole first request of a level: fit, decode reduced, write the cache page.
void BM_ChipCacheFirstRequest(benchmark::State& state) {
  const std::string& path = PhotoPath(int(state.range(1)));
  VPathString photo(path);
  VPathString cache = photo;
  cache.setExtension("cch");
  int level = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(cache.gets());
    state.ResumeTiming();
    ChipCache chips;
    chips.setFileName(photo);
    std::unique_ptr<Image> chip(chips.getChip(level));
    benchmark::DoNotOptimize(chip.get());
  }
}
BENCHMARK(BM_ChipCacheFirstRequest)->Args({1, 0})->Args({3, 0})->Args({1, 1})->Args({3, 1})->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
