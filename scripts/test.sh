#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
calib3_ensure_deps

jobs=${CALIB3_JOBS:-$(nproc)}
build=build/test
calib3_quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${calib3_launcher[@]}" \
  -DCALIB3_SANITIZE=ON -DCALIB3_BENCH=OFF
calib3_quiet cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh
fi
