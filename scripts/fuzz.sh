#!/usr/bin/env bash
# Builds the libFuzzer targets under tests/fuzz with clang and runs each for a bounded time
# (CALIB3_FUZZ_SECONDS each, the targets side by side). Quiet unless a target fails: a crash,
# a leak, a sanitizer report, memory past the limit or an input slower than the time-out
# fails the script, and the input that did it is left in build/fuzz.
#   scripts/fuzz.sh                 every target
#   scripts/fuzz.sh NAME...         the targets named (tests/fuzz/NAME.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh

seconds=${CALIB3_FUZZ_SECONDS:-20}
timeout=${CALIB3_FUZZ_TIMEOUT:-1}
rss=${CALIB3_FUZZ_RSS_MB:-2048}
jobs=${CALIB3_JOBS:-$(nproc)}
build=build/fuzz

# One build at a time in the folder, also when several runs are started side by side.
mkdir -p "$build"
exec 9>"$build/.lock"
flock 9
calib3_quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${calib3_launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCALIB3_FUZZ=ON
calib3_quiet cmake --build "$build" -j "$jobs"
flock -u 9

run_one() {
  local name=$1
  local dir="$root/$build/run/$name"
  mkdir -p "$dir/corpus"
  local seeds=() d
  for d in "$root/tests/fuzz/${name}_seeds" "$root/tests/fuzz/${name}_regressions"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  # Scratch files in memory where the system has it: a busy disk must not count as a slow input.
  local scratch=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
  (cd "$dir" && TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
      "$root/$build/tests/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb="$rss" \
      -malloc_limit_mb="$rss" -timeout="$timeout" -print_final_stats=1 \
      -artifact_prefix="$dir/" "$dir/corpus" "${seeds[@]}") >"$dir.log" 2>&1
}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for target in tests/fuzz/*_fuzz.cpp; do
    names+=("$(basename "$target" .cpp)")
  done
fi

mkdir -p "$build/run"
pids=()
for name in "${names[@]}"; do
  run_one "$name" &
  pids+=($!)
done
status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$build/run/$name.log"
    echo "fuzz: $name failed (the input is in $build/run/$name/)"
    status=1
  else
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/run/$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $name ran ${runs:-?} inputs"
  fi
done
exit $status
