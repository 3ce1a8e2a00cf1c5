// Stage 1 on rendered 6000 x 4000 photographs: targets found, accuracy of the found
// centres (clean, and with blur 0.7 px and noise of 2 grey levels), and the time of
// marking one photograph (CalibMark::MarkPhoto on its 24-bit image, the photograph's
// pixels already in memory) beside decoding its JPEG with libjpeg in the same run.
//
// Eight stations converge on the grid at about 30 degrees, rolled 0, 90 and 270 degrees,
// with a moderate barrel distortion; the control marks are the truth plus up to 2 px.
// Set CALIB3_OPENCV=1 to also run OpenCV's cornerSubPix (bench/stage1_cornersubpix.py,
// /usr/bin/python3 with python3-opencv) from the same predictions on the same images.

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Calib/detect/CalibMark.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/detect/TargetSearch.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Photograph.h"
#include "tests/support/CalibTestProject.h"
#include "tests/support/GridPhotoRenderer.h"

namespace {

using namespace calib3::test;
using Clock = std::chrono::steady_clock;

RenderCamera BenchCamera() {
  RenderCamera c;
  c.widthPx = 6000;
  c.heightPx = 4000;
  c.focalMm = 35;
  c.formatWidthMm = 36;
  c.formatHeightMm = 24;
  c.principalXMm = 18.1;
  c.principalYMm = 11.95;
  c.k1 = -20;  // about 30 px at the corners
  c.k2 = 0;
  return c;
}

std::vector<RenderStation> BenchStations() {
  std::vector<RenderStation> s;
  const double roll[] = {0, 90, 270};
  for (int i = 0; i < 8; ++i) {
    const double az = i * M_PI / 4;
    const double r = roll[i % 3];
    const double dist = r == 0 ? 1.55 : 2.05;
    const double tilt = 30 * M_PI / 180;
    s.push_back(RenderStation::LookAt(
        {dist * std::sin(tilt) * std::cos(az), -dist * std::cos(tilt), dist * std::sin(tilt) * std::sin(az)}, {0, 0, 0}, r));
  }
  return s;
}

std::vector<unsigned char> EncodeJpeg(const RenderedPhoto& p) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = p.width;
  c.image_height = p.height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(&p.pixels[static_cast<size_t>(c.next_scanline) * p.width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<unsigned char> out(mem, mem + size);
  free(mem);
  return out;
}

std::vector<unsigned char> DecodeJpeg(const std::vector<unsigned char>& data, int& w, int& h) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), data.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  w = d.output_width;
  h = d.output_height;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(d.output_scanline) * w * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return rgb;
}

// Marks one photograph through the auto-marker (as stage 1 does) and answers the found
// positions by grid position, and the seconds MarkPhoto took.
struct AutoMarked {
  GridTable<int> found{};
  GridTable<PixelPoint> at{};
  double seconds = 0;
};

AutoMarked AutoMark(const RenderedPhoto& picture, const ScoredPoint control[4]) {
  CalibTestProject project;
  std::vector<std::array<double, 2>> controls;
  for (int i = 0; i < 4; ++i) controls.push_back({control[i].x, control[i].y});
  Photograph* photo = project.AddPhoto(picture, controls);
  CalibMark marker(&project);
  marker.CreateGridTables();
  marker.SetScaleDistance(project.scale);
  marker.CreateGridPoints(photo);
  AutoMarked out;
  const auto t0 = Clock::now();
  marker.MarkPhoto(photo, photo->GetImage());
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ChangableCollection* marks = photo->GetMarkedPoints();
  for (int i = 0; i < marks->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
    int row = 99, col = 99;
    const int id = project.GetPointId(mark->GetObjectPoint());
    if (id >= 1 && id <= 4) {
      ControlPosition(id, row, col);
      // A control mark counts as found when it moved from the user's position.
      if (mark->GetPosition().x().Value() == control[id - 1].x) continue;
    } else {
      for (int r = -2; r <= 10; ++r)
        for (int c = -2; c <= 14; ++c)
          if (marker.GridPoint(r, c) == mark->GetObjectPoint()) row = r, col = c;
    }
    if (row == 99) continue;
    out.found.at(row, col) = 1;
    out.at.at(row, col) = {mark->GetPosition().x().Value(), mark->GetPosition().y().Value()};
  }
  return out;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Tally {
  int inFrame = 0, found = 0, far = 0;
  double sumSq = 0, worst = 0;
};

void Report(const char* name, const Tally& t) {
  std::printf("%-6s in frame %5d  found %5d (%.2f %%)  farther than 1 px %d  rms %.4f px  worst %.4f px\n", name,
              t.inFrame, t.found, 100.0 * t.found / std::max(1, t.inFrame), t.far,
              std::sqrt(t.sumSq / std::max(1, t.found)), t.worst);
}

void RunStageOne() {
  const RenderCamera cam = BenchCamera();
  const RenderGrid grid;
  const auto stations = BenchStations();
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> jitter(-2, 2);
  Tally clean, noisy;
  double decodeBest = 1e9, markBest = 1e9, ratioWorst = 0;
  const bool opencv = std::getenv("CALIB3_OPENCV") != nullptr;
  std::string listing = "/tmp/calib3-stage1-bench.txt";
  FILE* list = opencv ? std::fopen(listing.c_str(), "w") : nullptr;

  const char* limit = std::getenv("CALIB3_BENCH_PHOTOS");  // fewer photographs for a quick look
  const size_t photos = limit ? std::min(stations.size(), static_cast<size_t>(std::atoi(limit))) : stations.size();
  for (size_t k = 0; k < photos; ++k) {
    for (int pass = 0; pass < 2; ++pass) {
      RenderOptions o;
      o.supersample = 3;
      if (pass == 1) {
        o.blurSigma = 0.7;
        o.noiseSigma = 2;
        o.noiseSeed = 100 + static_cast<uint32_t>(k);
      }
      RenderedPhoto photo = RenderGridPhoto(cam, stations[k], grid, o);
      ScoredPoint control[4];
      for (int n = 1; n <= 4; ++n) {
        int r = 0, c = 0;
        ControlPosition(n, r, c);
        const TargetTruth* t = photo.Target(r, c);
        control[n - 1] = {t->x + jitter(gen), t->y + jitter(gen), 0.25, 0.25};
      }
      const AutoMarked m = AutoMark(photo, control);
      GridTable<ScoredPoint> seeds;
      PredictGrid(control, seeds);
      Tally& tally = pass == 0 ? clean : noisy;
      if (list) {
        const std::string pgm = "/tmp/calib3-stage1-bench-" + std::to_string(k) + "-" + std::to_string(pass) + ".pgm";
        photo.SavePnm(pgm);
        std::fprintf(list, "%s %s", pgm.c_str(), pass == 0 ? "clean" : "noisy");
      }
      for (const TargetTruth& t : photo.targets) {
        if (!t.inFrame) continue;
        ++tally.inFrame;
        if (list) {
          // cornerSubPix's window: a quarter of the diagonal-neighbour distance each side.
          const ScoredPoint& s = seeds.at(t.row, t.col);
          const int nr = t.row < 10 ? t.row + 1 : t.row - 1, nc = t.col < 14 ? t.col + 1 : t.col - 1;
          const double d = std::hypot(seeds.at(nr, nc).x - s.x, seeds.at(nr, nc).y - s.y);
          std::fprintf(list, " %.4f %.4f %.6f %.6f %d", s.x, s.y, t.x, t.y, std::max(5, static_cast<int>(d / 4)));
        }
        if (!m.found.at(t.row, t.col)) continue;
        ++tally.found;
        const double e = std::hypot(m.at.at(t.row, t.col).x - t.x, m.at.at(t.row, t.col).y - t.y);
        if (e > 1) ++tally.far;
        tally.sumSq += e * e;
        tally.worst = std::max(tally.worst, e);
      }
      if (list) std::fprintf(list, "\n");

      if (pass == 0) {
        RenderOptions co = o;
        co.colour = true;
        const auto jpeg = EncodeJpeg(RenderGridPhoto(cam, stations[k], grid, co));
        double dec = 1e9, mark = 1e9;
        for (int rep = 0; rep < 3; ++rep) {
          RenderedPhoto decoded;
          decoded.colour = true;
          auto t0 = Clock::now();
          decoded.pixels = DecodeJpeg(jpeg, decoded.width, decoded.height);
          auto t1 = Clock::now();
          dec = std::min(dec, Seconds(t0, t1));
          mark = std::min(mark, AutoMark(decoded, control).seconds);
        }
        std::printf("photo %zu: decode %.3f s, mark %.3f s, ratio %.2f\n", k, dec, mark, mark / dec);
        decodeBest = std::min(decodeBest, dec);
        markBest = std::min(markBest, mark);
        ratioWorst = std::max(ratioWorst, mark / dec);
      }
    }
  }
  Report("clean", clean);
  Report("noisy", noisy);
  std::printf("decode best %.3f s, mark best %.3f s, worst ratio mark / decode %.2f\n", decodeBest, markBest, ratioWorst);
  if (list) {
    std::fclose(list);
    const std::string cmd = "/usr/bin/python3 bench/stage1_cornersubpix.py " + listing;
    if (std::system(cmd.c_str()) != 0) std::printf("cornerSubPix comparison did not run\n");
  }
}

// Kernel timing: the chain on one target box.
void BM_TargetCentre(benchmark::State& state) {
  const RenderCamera cam = BenchCamera();
  RenderOptions o;
  o.supersample = 2;
  RenderedPhoto photo = RenderGridPhoto(cam, BenchStations()[0], RenderGrid(), o);
  const GreyImage image = photo.ToGrey();
  const TargetTruth* t = photo.Target(4, 6);
  const int side = static_cast<int>(state.range(0));
  const TargetJob job{PixelBox::Centred(static_cast<int>(t->x), static_cast<int>(t->y), side, side), {t->x, t->y, 0, 0}};
  for (auto _ : state) {
    auto out = MeasureTargets(image, {job}, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_TargetCentre)->Arg(200)->Arg(450)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RunStageOne();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
