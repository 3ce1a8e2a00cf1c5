// Fiducials of rendered film scans measured from clicks off their truth.
//
//   film_bench [--scans N] [--px-per-mm K] [--supersample S] [--half-box H] [--corner-box C] [--keep DIR]
//
// N scans (default 6) of 35 mm frames of the grid through the frame-edge-fiducial camera,
// each on the scanner with its own turn, offset and scale, blurred and noisy as the
// digital benchmarks' photographs, for each kind of fiducial (cross, dot, frame corner).
// Every fiducial is clicked 1, 1.5 and 2 px off its truth in eight directions and
// measured; the table gives per kind the clicks' and the measurements' RMS and worst
// error against the truth, the failures, and the RMS of error / reported sigma.
// --half-box sets the measurement's box (24 px each side of the click by default),
// --corner-box the box over which a frame corner's edges are refitted (40 px).
// --keep writes the cross scans as JPEG with a fiducials file of the clicks 1.5 px off
// (name, then x y of each fiducial) and one of the truth.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Calib/detect/FiducialTarget.h"
#include "Calib/detect/GreyImage.h"
#include "tests/support/FilmScanRenderer.h"
#include "tests/support/RenderedScenes.h"

using namespace calib3::test;

int main(int argc, char** argv) {
  int scans = 6, supersample = 3;
  FiducialSearch search;
  double pxPerMm = 100;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scans" && i + 1 < argc) {
      scans = std::atoi(argv[++i]);
    } else if (a == "--px-per-mm" && i + 1 < argc) {
      pxPerMm = std::atof(argv[++i]);
    } else if (a == "--supersample" && i + 1 < argc) {
      supersample = std::atoi(argv[++i]);
    } else if (a == "--half-box" && i + 1 < argc) {
      search.halfBox = std::atoi(argv[++i]);
    } else if (a == "--corner-box" && i + 1 < argc) {
      search.cornerHalfBox = std::atoi(argv[++i]);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      std::fprintf(stderr, "usage: film_bench [--scans N] [--px-per-mm K] [--supersample S] [--half-box H] [--corner-box C] [--keep DIR]\n");
      return 2;
    }
  }
  if (!keep.empty()) std::filesystem::create_directories(keep);
  const RenderCamera camera = FilmCamera35();
  const std::vector<RenderStation> stations = FilmStations(scans);
  struct Kind {
    FilmFiducialKind drawn;
    const char* name;
  };
  const Kind kinds[] = {{FilmFiducialKind::Cross, "cross"}, {FilmFiducialKind::Dot, "dot"},
                        {FilmFiducialKind::Corner, "corner"}};
  std::printf("box %d px each side, %d for a corner's edges; ", search.halfBox, search.cornerHalfBox);
  std::printf("%d scans at %.0f px/mm, blur 0.7 px, noise 2 grey levels; clicks 1, 1.5, 2 px off in 8 directions\n",
              scans, pxPerMm);
  std::printf("%-7s %6s %11s %11s %13s %13s %8s %14s\n", "kind", "clicks", "click rms", "click worst",
              "measured rms", "measured worst", "kept", "rms err/sigma");
  for (const Kind& kind : kinds) {
    double clickSq = 0, clickWorst = 0, sq = 0, worst = 0, zSq = 0;
    int count = 0, kept = 0;
    FILE* clicks = nullptr;
    FILE* truths = nullptr;
    if (!keep.empty() && kind.drawn == FilmFiducialKind::Cross) {
      clicks = std::fopen((keep + "/fiducials_clicked.txt").c_str(), "w");
      truths = std::fopen((keep + "/fiducials_true.txt").c_str(), "w");
    }
    for (int s = 0; s < scans; ++s) {
      RenderOptions o = PhotographOptions(static_cast<uint32_t>(11 + s), supersample);
      const FilmScan scan = RenderFilmScan(camera, stations[s], RenderGrid(), ScannerPlacement(s, pxPerMm), kind.drawn, o);
      const GreyImage grey = scan.photo.ToGrey();
      const std::string name = "scan" + std::to_string(s + 1) + ".jpg";
      if (clicks && truths) {
        WriteJpeg(scan.photo, keep + "/" + name);
        std::fprintf(clicks, "%s", name.c_str());
        std::fprintf(truths, "%s", name.c_str());
      }
      for (size_t f = 0; f < scan.fiducials.size(); ++f) {
        const auto truth = scan.fiducials[f];
        if (clicks && truths) {
          const double a = (s * 4 + f) * 0.9;
          std::fprintf(clicks, " %.3f %.3f", truth[0] + 1.5 * std::cos(a), truth[1] + 1.5 * std::sin(a));
          std::fprintf(truths, " %.4f %.4f", truth[0], truth[1]);
        }
        for (double radius : {1.0, 1.5, 2.0})
          for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4 + radius;  // the directions differ per radius
            const double cx = truth[0] + radius * std::cos(a), cy = truth[1] + radius * std::sin(a);
            const FiducialMeasurement m = MeasureFiducial(grey, cx, cy, FiducialKind::Any, search);
            ++count;
            clickSq += radius * radius;
            clickWorst = std::max(clickWorst, radius);
            const double e = std::hypot(m.x - truth[0], m.y - truth[1]);
            if (!m.ok) ++kept;
            sq += e * e;
            worst = std::max(worst, e);
            if (m.ok && m.sigma > 0) zSq += (e * e) / (2 * m.sigma * m.sigma);
          }
      }
      if (clicks && truths) std::fprintf(clicks, "\n"), std::fprintf(truths, "\n");
    }
    if (clicks) std::fclose(clicks);
    if (truths) std::fclose(truths);
    const int measured = count - kept;
    std::printf("%-7s %6d %11.3f %11.3f %13.4f %14.4f %8d %14.2f\n", kind.name, count, std::sqrt(clickSq / count),
                clickWorst, std::sqrt(sq / count), worst, kept, measured ? std::sqrt(zSq / measured) : NAN);
  }
  return 0;
}
