#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
calib3_ensure_deps

build=build/release
calib3_quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALIB3_TESTS=OFF -DCALIB3_BENCH=OFF
calib3_quiet cmake --build "$build" -j "$(nproc)"

exec "$build/Calib/calib3" "$@"
