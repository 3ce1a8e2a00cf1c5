#pragma once

// OpenCV's cornerSubPix on the benchmarks' photographs, from the same predictions as the
// chain: the listing that bench/stage1_cornersubpix.py reads (one line per photograph:
// its grey image as the chain reads it, saved as PGM, its group, the principal point and
// the radius of the farthest corner, then per target the seed, the truth and the window's
// half-size), in a temporary directory of its own.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"
#include "tests/support/TempDir.h"

namespace calib3::test {

class CornerSubPixListing {
 public:
  struct Corner {
    int row, col;
    double x, y;  // image pixels, as ours
  };

  CornerSubPixListing() : listing(dir.file("listing.txt")), out(std::fopen(listing.c_str(), "w")) {}
  ~CornerSubPixListing() {
    if (out) std::fclose(out);
  }
  CornerSubPixListing(const CornerSubPixListing&) = delete;
  CornerSubPixListing& operator=(const CornerSubPixListing&) = delete;

  // One photograph: every target of `truth` in the frame, from its seed in `seeds`.
  void AddPhoto(const GreyImage& image, const std::string& group, double cx, double cy, double outer,
                const std::vector<TargetTruth>& truth, const GridTable<ScoredPoint>& seeds) {
    if (!out) return;
    const std::string pgm = dir.file("photo" + std::to_string(written.size()) + ".pgm");
    SavePgm(image, pgm);
    std::fprintf(out, "%s %s %.4f %.4f %.4f", pgm.c_str(), group.c_str(), cx, cy, outer);
    written.emplace_back();
    for (const TargetTruth& t : truth) {
      if (!t.inFrame) continue;
      // cornerSubPix's window: a quarter of the diagonal-neighbour distance each side.
      const ScoredPoint& s = seeds.at(t.row, t.col);
      const int nr = t.row < 10 ? t.row + 1 : t.row - 1, nc = t.col < 14 ? t.col + 1 : t.col - 1;
      const double d = std::hypot(seeds.at(nr, nc).x - s.x, seeds.at(nr, nc).y - s.y);
      std::fprintf(out, " %.4f %.4f %.6f %.6f %d", s.x, s.y, t.x, t.y, std::max(5, static_cast<int>(d / 4)));
      written.back().push_back({t.row, t.col});
    }
    std::fprintf(out, "\n");
  }

  // Runs the script (/usr/bin/python3 with python3-opencv), which prints its figures per
  // group; false when it did not run.
  bool Run() { return RunScript(""); }

  // Runs it for the refined corners instead, per photograph in the order added; false when
  // it did not run.
  bool Corners(std::vector<std::vector<Corner>>& corners) {
    const std::string path = dir.file("corners.txt");
    if (!RunScript(" --corners " + path)) return false;
    std::ifstream in(path);
    corners.assign(written.size(), {});
    for (size_t p = 0; p < written.size(); ++p)
      for (const auto& [row, col] : written[p]) {
        double x, y;
        if (!(in >> x >> y)) return false;
        corners[p].push_back({row, col, x, y});
      }
    return true;
  }

 private:
  bool RunScript(const std::string& options) {
    if (!out) return false;
    std::fclose(out);
    out = nullptr;
    std::fflush(stdout);
    const std::string cmd = "/usr/bin/python3 bench/stage1_cornersubpix.py " + listing + options;
    return std::system(cmd.c_str()) == 0;
  }

  TempDir dir;
  std::string listing;
  FILE* out;
  std::vector<std::vector<std::pair<int, int>>> written;  // row and column of each target
};

}  // namespace calib3::test
