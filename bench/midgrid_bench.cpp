// Per-target error against the truth by grid position (RMS over the photographs, in
// thousandths of a pixel), after stage 1 and after the re-measurement through the true
// lens, on the precision benchmark's lens (strong, with its tangential terms), blur 0.7 px,
// noise of 2 grey levels, grey PGM (--jpeg: colour JPEG). The stations converge on the
// grid's middle, which lies at the principal point in every photograph. MID_EACH=PX also
// lists every mark off by more than PX.
//
//   midgrid_bench [--photos 12] [--width 6000] [--distance 1.6] [--supersample 4] [--jpeg]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Calib/solve/Calibrate.h"
#include "Calib/solve/Remeasure.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/Project.h"
#include "tests/support/DistortedGridProject.h"
#include "tests/support/RenderedScenes.h"

using namespace calib3;
using namespace calib3::test;

namespace {

void Table(const char* title, const DistortedGridProject& scene,
           const std::vector<std::vector<DistortedGridProject::Found>>& found) {
  std::map<std::pair<int, int>, std::pair<double, int>> by;
  double all = 0;
  int n = 0, over = 0;
  for (size_t i = 0; i < found.size(); ++i)
    for (const auto& f : found[i]) {
      const TargetTruth* t = scene.truth[i].Target(f.row, f.col);
      if (!t || !t->inFrame) continue;
      const double e2 = (f.x - t->x) * (f.x - t->x) + (f.y - t->y) * (f.y - t->y);
      by[{f.row, f.col}].first += e2;
      by[{f.row, f.col}].second += 1;
      all += e2;
      ++n;
      if (e2 > 0.012 * 0.012) ++over;
      if (std::getenv("MID_EACH") && e2 > std::pow(std::atof(std::getenv("MID_EACH")), 2))
        std::printf("  photo %zu (%d,%d) at %.1f %.1f err %+.4f %+.4f\n", i, f.row, f.col, t->x, t->y, f.x - t->x,
                    f.y - t->y);
    }
  std::printf("%s: %d marks rms %.4f, %d over 0.012 px\n", title, n, std::sqrt(all / n), over);
  std::printf("      ");
  for (int c = -2; c <= 14; ++c) std::printf("%6d", c);
  std::printf("\n");
  for (int r = -2; r <= 10; ++r) {
    std::printf("%4d  ", r);
    for (int c = -2; c <= 14; ++c) {
      auto it = by.find({r, c});
      if (it == by.end()) std::printf("%6s", "");
      else std::printf(" %5.1f", 1000 * std::sqrt(it->second.first / it->second.second));
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int photos = 12, width = 6000, supersample = 4;
  double distance = 1.6;
  bool jpeg = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--photos") && i + 1 < argc) photos = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--width") && i + 1 < argc) width = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--distance") && i + 1 < argc) distance = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--jpeg")) jpeg = true;
    else if (!std::strcmp(argv[i], "--supersample") && i + 1 < argc) supersample = std::atoi(argv[++i]);
  }
  RenderCamera c = FindBenchLens("strong")->camera;
  c.heightPx = width * 2 / 3;
  c.widthPx = width;
  c.principalXMm = 11.75 + 0.08;
  c.principalYMm = 7.8335 - 0.05;
  c.p1 = 0.02;
  c.p2 = -0.015;
  RenderOptions o = PhotographOptions(1, supersample);
  o.colour = jpeg;
  DistortedGridProject scene(photos, c, o, distance, jpeg);
  Table("stage 1 (milli-px rms by grid position)", scene, scene.Marks(*scene.project));
  const SolverCamera t = SolverCameraOf(c);
  std::unique_ptr<Project> next(static_cast<Project*>(CloneThroughTempFile(scene.project.get(), nullptr)));
  next->SetChangeAgent(nullptr);
  RemeasureMarks(*scene.project, *next, t);
  Table("re-measured through the true lens", scene, scene.Marks(*next));
  return 0;
}
