#!/usr/bin/env bash
# Builds the libFuzzer targets under tests/fuzz with clang and runs each for a short,
# bounded time. Quiet unless a target fails; a crash or leak fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${CALIB3_FUZZ_SECONDS:-25}
build=build/fuzz
mkdir -p "$build"

# The class library without its tests; the fuzz targets bring what else they need.
srcs=()
for f in platform/classlib/*.cpp; do
  case "$f" in *_test.cpp) continue ;; esac
  srcs+=("$f")
done

status=0
for target in tests/fuzz/*_fuzz.cpp; do
  [ -e "$target" ] || continue
  name=$(basename "$target" .cpp)
  exe="$build/$name"
  log="$build/$name.log"
  # Rebuild only when a source is newer than the target.
  if [ -x "$exe" ] && [ -z "$(find "$target" platform/classlib -newer "$exe" -print -quit)" ]; then
    :
  elif ! clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I. "$target" "${srcs[@]}" -o "$exe" >"$log" 2>&1; then
    cat "$log"
    echo "fuzz: $name does not build"
    status=1
    continue
  fi
  corpus="$build/$name.corpus"
  mkdir -p "$corpus"
  if [ -d "tests/fuzz/${name}_seeds" ]; then
    seeds="$root/tests/fuzz/${name}_seeds"
  else
    seeds=""
  fi
  if ! (cd "$build" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "./$name" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$name-" "$(basename "$corpus")" ${seeds:+"$seeds"}) >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name failed (crash input in $build)"
    status=1
  fi
done
exit $status
