#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
calib3_ensure_deps

build=build/release
calib3_quiet cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALIB3_TESTS=OFF -DCALIB3_BENCH=OFF
calib3_quiet cmake --build "$build" -j "$(nproc)"

# The program wants [General] "path" in its settings to name its program directory,
# which holds the program file "Tarquil30.exe". Give a new installation one.
data="$(pwd)/$build/share/calib3"
mkdir -p "$data"
[ -e "$data/Tarquil30.exe" ] || ln -sf "$(pwd)/$build/Calib/calib3" "$data/Tarquil30.exe"
config="${XDG_CONFIG_HOME:-$HOME/.config}/calib3/calib3.ini"
if ! awk '{l=tolower($0)} l ~ /^\[/{g=(l ~ /^\[general\]/)} g && l ~ /^path[ \t]*=/{found=1} END{exit !found}' \
    "$config" 2>/dev/null; then
  mkdir -p "$(dirname "$config")"
  touch "$config"
  if grep -qi '^\[general\]' "$config"; then
    awk -v p="path=$data" '{print} tolower($0) ~ /^\[general\]/{print p}' "$config" >"$config.new"
    mv "$config.new" "$config"
  else
    printf '[General]\npath=%s\n' "$data" >>"$config"
  fi
fi
exec "$build/Calib/calib3" "$@"
