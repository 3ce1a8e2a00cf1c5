#!/usr/bin/env bash
# Stage-2 solver against the Cramer-Rao bound, and its time beside OpenCV's calibrateCamera
# on the same observations. Installs python3-opencv (for this comparison only) when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
calib3_ensure_deps
calib3_packages=(python3-opencv)
calib3_ensure_deps
build=build/bench
calib3_quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
calib3_quiet cmake --build "$build" -j "$(nproc)" --target camera_solver_bench
export CALIB3_EXPORT=$(mktemp --suffix=.json)
"$build/bench/camera_solver_bench" 2>/dev/null
/usr/bin/python3 bench/opencv_calibrate.py "$CALIB3_EXPORT"
rm -f "$CALIB3_EXPORT"
