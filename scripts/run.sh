#!/usr/bin/env bash
# Installs what is missing, builds Release and starts Laminora6.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/deps.sh

BUILD="$ROOT/build/release"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
cmake -S . -B "$BUILD" -G Ninja -Wno-dev "-DLAM_BUILD_MEMORY_MB=${LAM_BUILD_MEMORY_MB:-0}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target Laminora6
exec "$BUILD/app/Laminora6" "$@"
