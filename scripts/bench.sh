#!/usr/bin/env bash
# Builds bench/ in Release and runs every Google Benchmark program. Arguments go to each program.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/deps.sh

BUILD="$ROOT/build/bench"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD" -G Ninja -Wno-dev "-DLAM_BUILD_MEMORY_MB=${LAM_BUILD_MEMORY_MB:-0}" -DCMAKE_BUILD_TYPE=Release \
  -DLAM_BUILD_BENCH=ON -DLAM_BUILD_APP=OFF >/dev/null
cmake --build "$BUILD"
for b in "$BUILD"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
