#!/usr/bin/env bash
# Our solve (marks in memory to the camera with its precisions) and the whole stage 2
# (project to solved project) beside OpenCV's calibrateCamera on the same marks, run by run
# in turn. Arguments go to stage2_vs_opencv.py
# (a number of runs; more stage2_bench builds to compare). Installs python3-opencv (for this
# comparison only) when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
calib3_ensure_deps
calib3_packages=(python3-opencv)
calib3_ensure_deps
build=build/bench
calib3_quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
calib3_quiet cmake --build "$build" -j "$(nproc)" --target stage2_bench
/usr/bin/python3 bench/stage2_vs_opencv.py "$build/bench/stage2_bench" "$@"
