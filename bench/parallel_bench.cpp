// The photographs of the whole-calibration timing (bench/run_parallel_bench.sh): N grid
// photographs (64 of 6000 x 4000 by default) through the "strong" lens from the near
// stations, blur 0.7 px, noise 2, colour JPEG 95, with a controls file whose control
// marks are a pixel or two off. Written once into DIR; a DIR that holds them is left
// as it is.
//
//   parallel_bench --dir DIR [--photos 64] [--size 6000x4000]
//
// Plain main: the timing is the script's, of calib3-bench runs on these files.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"

namespace fs = std::filesystem;
using namespace calib3::test;

int main(int argc, char** argv) {
  std::string dir;
  int photos = 64, width = 6000, height = 4000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--photos" && i + 1 < argc) photos = std::atoi(argv[++i]);
    else if (a == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {
    } else {
      std::fprintf(stderr, "usage: parallel_bench --dir DIR [--photos 64] [--size 6000x4000]\n");
      return 2;
    }
  }
  if (dir.empty() || photos < 4 || width < 600 || height < 400) {
    std::fprintf(stderr, "usage: parallel_bench --dir DIR [--photos 64] [--size 6000x4000]\n");
    return 2;
  }
  const fs::path controlsFile = fs::path(dir) / "controls.txt";
  if (fs::exists(controlsFile) && fs::exists(fs::path(dir) / ("photo" + std::to_string(photos - 1) + ".jpg"))) {
    std::printf("%s holds the photographs\n", dir.c_str());
    return 0;
  }
  fs::create_directories(dir);
  RenderCamera camera = FindBenchLens("strong")->camera;
  camera.widthPx = width;
  camera.heightPx = height;
  const RenderGrid grid;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> off(-2.0, 2.0);
  std::ofstream controls(controlsFile.string() + ".part");
  int k = 0;
  for (const RenderStation& station : NearStations(photos)) {
    const RenderedPhoto photo = RenderGridPhoto(camera, station, grid, PhotographOptions(100 + k));
    const std::string name = "photo" + std::to_string(k++) + ".jpg";
    if (!WriteJpeg(photo, (fs::path(dir) / name).string())) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    const std::string line = ControlsLine(name, photo, rng, off);
    if (line.empty()) return 1;
    controls << line;
  }
  controls.close();
  fs::rename(controlsFile.string() + ".part", controlsFile);
  std::printf("%d photographs of %d x %d written to %s\n", photos, width, height, dir.c_str());
  return 0;
}
