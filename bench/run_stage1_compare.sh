#!/usr/bin/env bash
# Stage 1 before and after a change, in one run: the accuracy of both builds of
# stage1_bench on the same rendered photographs (with OpenCV's cornerSubPix beside the
# first), then their marking times against the decode, taking turns.
#   bench/run_stage1_compare.sh BEFORE/stage1_bench AFTER/stage1_bench [ROUNDS]
# CALIB3_BENCH_PHOTOS and CALIB3_BENCH_LENS pass through (see bench/stage1_bench.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
before=$1 after=$2 rounds=${3:-2}
echo "== accuracy, before ($before)"
CALIB3_OPENCV=1 "$before" --benchmark_filter=NONE 2>/dev/null | grep -v '^.* photo [0-9]\|^mark / decode'
echo "== accuracy, after ($after)"
"$after" --benchmark_filter=NONE 2>/dev/null | grep -v '^.* photo [0-9]\|^mark / decode'
for ((i = 1; i <= rounds; ++i)); do
  for which in before after; do
    echo "== timing round $i, $which"
    CALIB3_BENCH_TIMING_ONLY=1 "${!which}" --benchmark_filter=NONE 2>/dev/null | grep ' photo [0-9]\|^mark / decode'
  done
done
