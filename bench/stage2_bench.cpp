// Stage 2 as Calibrate runs it, from the project's marks to the solved camera with its
// precisions, beside the bare solver on the same observations.
//
// The project is a synthetic grid scene as stage 1 leaves it (12 photographs, 0.2 px noise).
//   stage2_bench                 Google Benchmark runs (whole stage, project copy, solver)
//   stage2_bench --serve         one command a line on stdin, for bench/stage2_vs_opencv.py:
//     export FILE                the observations as camera_solver_bench exports them
//     run                        one whole stage 2; answers its wall time in seconds
//     solve                      the solve alone: SolveCamera on the marks in memory, as Run
//                                gathers them, to the camera with its precisions; its wall
//                                time in seconds
//     solvevalues N              the solve's camera, precisions and stations with N threads
//     values                     the solved camera, stations and precisions, one per line, and
//                                the solver's iterations
//     project FILE               the solved project as its archive writes it, into FILE

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "Calib/solve/Calibrate.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/CalibrationScene.h"

namespace {

using namespace calib3;
using namespace calib3::testing;
using Clock = std::chrono::steady_clock;

constexpr unsigned kSeed = 7;

// CALIB3_STAGE2_PHOTOS sets the number of photographs (12 unless given).
GridScene& Scene() {
  static GridScene scene(kSeed, std::getenv("CALIB3_STAGE2_PHOTOS") ? std::atoi(std::getenv("CALIB3_STAGE2_PHOTOS")) : 12);
  return scene;
}

// One whole stage 2; the solved project is dropped.
bool RunStage2(Calibrate& calibrate) {
  const int ok = calibrate.Run();
  delete calibrate.GetResult();
  return ok != 0;
}

// The marks of the included photographs with their object points' start positions.
void Export(Project& project, const std::string& path) {
  std::ofstream out(path);
  out.precision(12);
  std::map<ObjectPoint*, int> index;
  std::string points, observations;
  char buffer[160];
  ChangableCollection* photos = project.GetPhotoCollection()->GetPhotographs();
  int photoIndex = 0;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    ChangableCollection* marks = photo->GetMarkedPoints();
    if (!photo->IsIncluded() || !marks) continue;
    for (int k = 0; k < marks->count(); ++k) {
      auto* m = static_cast<MarkedPoint*>(marks->idAt(k));
      ObjectPoint* p = m ? m->GetObjectPoint() : nullptr;
      if (!p) continue;
      auto [it, added] = index.emplace(p, static_cast<int>(index.size()));
      if (added) {
        const Point3DRandom a = p->GetPosition();
        std::snprintf(buffer, sizeof buffer, "%s[%.12g,%.12g,%.12g]", points.empty() ? "" : ",",
                      a.x().Value(), a.y().Value(), a.z().Value());
        points += buffer;
      }
      const Point2DRandom q = m->GetPosition();
      std::snprintf(buffer, sizeof buffer, "%s[%d,%d,%.12g,%.12g]", observations.empty() ? "" : ",",
                    photoIndex, it->second, q.x().Value(), q.y().Value());
      observations += buffer;
    }
    ++photoIndex;
  }
  const SolverCamera start = SceneCamera();
  out << "{\"width\": " << kSceneWidth << ", \"height\": " << kSceneHeight << ", \"pixel_mm\": " << kScenePixel
      << ", \"focal_mm\": " << start.focal * 1000 * 1.02 << ", \"points\": [" << points
      << "], \"observations\": [" << observations << "]}\n";
}

void PrintValues(const SolverResult& r) {
  auto camera = [](const char* name, const SolverCamera& c) {
    std::printf("%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", name, c.focal, c.ppX, c.ppY, c.k1, c.k2, c.p1,
                c.p2);
  };
  camera("camera", r.camera);
  camera("cameraSd", r.cameraSd);
  auto station = [](const char* name, size_t i, const SolverStation& s) {
    std::printf("%s%zu %.17g %.17g %.17g %.17g %.17g %.17g\n", name, i, s.angles[0], s.angles[1], s.angles[2],
                s.position[0], s.position[1], s.position[2]);
  };
  for (size_t i = 0; i < r.stations.size(); ++i) station("station", i, r.stations[i]);
  for (size_t i = 0; i < r.stationsSd.size(); ++i) station("stationSd", i, r.stationsSd[i]);
  for (size_t i = 0; i < r.points.size(); ++i)
    std::printf("point%zu %.17g %.17g %.17g\n", i, r.points[i][0], r.points[i][1], r.points[i][2]);
  std::printf("sigma0 %.17g\nrms %.17g\ntotal %.17g\noutliers %zu\niterations %d\n", r.sigma0, r.rmsPx,
              r.totalError, r.outliers.size(), r.iterations);
}

int Serve() {
  Calibrate calibrate(Scene().project.get());
  SolverProblem problem;
  SolverOptions options;
  std::string why;
  if (!calibrate.GetProblem(problem, options, why)) {
    std::fprintf(stderr, "no problem: %s\n", why.c_str());
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "solve") {
      const auto t0 = Clock::now();
      const SolverResult r = SolveCamera(problem, options);
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      std::printf("%s %.6f\n", r.ok ? "ok" : "failed", seconds);
    } else if (line.rfind("solvevalues ", 0) == 0) {
      SolverOptions o = options;
      o.threads = std::max(1, std::atoi(line.c_str() + 12));
      const SolverResult r = SolveCamera(problem, o);
      if (!r.ok) std::printf("failed %s\n", r.failure.c_str());
      else PrintValues(r);
      std::printf("end\n");
    } else if (line == "run") {
      // As calib3-bench's stage2_seconds: Run() alone, not the solved project's deletion.
      const auto t0 = Clock::now();
      const bool ok = calibrate.Run() != 0;
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      delete calibrate.GetResult();
      std::printf("%s %.6f\n", ok ? "ok" : "failed", seconds);
    } else if (line == "values") {
      if (!RunStage2(calibrate)) std::printf("failed %s\n", calibrate.GetSolution().failure.c_str());
      else PrintValues(calibrate.GetSolution());
      std::printf("end\n");
    } else if (line.rfind("project ", 0) == 0) {
      const bool ok = calibrate.Run() != 0;
      std::unique_ptr<VObject> solved(calibrate.GetResult());
      if (!ok || !solved) {
        std::printf("failed\n");
      } else {
        VArchiver out(1);
        out.putObject(solved.get(), 0);
        out.close();
        std::ofstream file(line.substr(8), std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.buffer().data()), static_cast<std::streamsize>(out.buffer().size()));
        std::printf(out.ok() && file ? "ok\n" : "failed\n");
      }
    } else if (line.rfind("export ", 0) == 0) {
      Export(*Scene().project, line.substr(7));
      std::printf("ok\n");
    } else {
      std::printf("unknown command\n");
    }
    std::fflush(stdout);
  }
  return 0;
}

void BM_Stage2(benchmark::State& state) {
  Calibrate calibrate(Scene().project.get());
  for (auto _ : state)
    if (!RunStage2(calibrate)) state.SkipWithError(calibrate.GetSolution().failure.c_str());
  state.counters["observations"] = static_cast<double>(calibrate.GetSolution().residualPx.size());
}
BENCHMARK(BM_Stage2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copies of the project: through a temporary file, and written and read in memory (as
// stage 2 copies it), each deleted again.
void BM_ProjectCopyThroughFile(benchmark::State& state) {
  for (auto _ : state) delete CloneThroughTempFile(Scene().project.get(), nullptr);
}
BENCHMARK(BM_ProjectCopyThroughFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectWriteInMemory(benchmark::State& state) {
  for (auto _ : state) {
    VArchiver out(1);
    out.putObject(Scene().project.get(), 0);
    out.close();
    benchmark::DoNotOptimize(out.buffer().size());
  }
}
BENCHMARK(BM_ProjectWriteInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectReadFromMemory(benchmark::State& state) {
  VArchiver out(1);
  out.putObject(Scene().project.get(), 0);
  out.close();
  for (auto _ : state) {
    VArchiver in(out.buffer().data(), out.buffer().size());
    delete in.getObject(nullptr);
  }
}
BENCHMARK(BM_ProjectReadFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return Serve();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
