#!/usr/bin/env bash
# Installs what is missing, builds the test configuration with sanitizers and runs every test.
# LAM_SANITIZE=address (default: ASan + UBSan) or thread (TSan). Extra arguments go to ctest.
# LAM_BUILD=release builds the tests optimised and without sanitizers into build/test-release,
# as the program is built (CGAL's own checks are off there). LAM_TEST_FOLDERS="geometry;libs"
# limits any build to some test folders. LAM_BUILD_MEMORY_MB sizes the compile pools (cmake/Laminora.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/deps.sh

# Prints a step's wall time and the CPU time of its processes (the figures notes report).
timed() {
  local TIMEFORMAT="$1: %0R s wall, %0U s user + %0S s system CPU"
  shift
  time "$@"
}

SAN="${LAM_SANITIZE:-address}"
BUILD="$ROOT/build/test-$SAN"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

# The sanitizer build's optimisation and debug information.
DEBUG_FLAGS="-O1 -g1"
if [ "${LAM_BUILD:-}" = release ]; then
  SAN=""
  BUILD="$ROOT/build/test-release"
  # -O3 -DNDEBUG as compile options and the sanitizer build's debug flags: the test oracles then
  # compile with the same command in both builds (cmake/Laminora.cmake, lam_oracle_units).
  cmake -S . -B "$BUILD" -G Ninja -Wno-dev "-DLAM_BUILD_MEMORY_MB=${LAM_BUILD_MEMORY_MB:-0}" -DCMAKE_BUILD_TYPE=Release -DLAM_BUILD_APP=OFF \
    -DCMAKE_CXX_FLAGS_RELEASE= -DCMAKE_C_FLAGS_RELEASE= "-DLAM_COMPILE_OPTIONS=-O3;-DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_DEBUG=$DEBUG_FLAGS" \
    -DLAM_BUILD_TESTS=ON -DLAM_SANITIZE= "-DLAM_TEST_FOLDERS=${LAM_TEST_FOLDERS:-}" >/dev/null
else
  cmake -S . -B "$BUILD" -G Ninja -Wno-dev "-DLAM_BUILD_MEMORY_MB=${LAM_BUILD_MEMORY_MB:-0}" \
    -DCMAKE_BUILD_TYPE=Debug -DLAM_COMPILE_OPTIONS= \
    "-DCMAKE_CXX_FLAGS_DEBUG=$DEBUG_FLAGS" "-DCMAKE_C_FLAGS_DEBUG=$DEBUG_FLAGS" \
    -DLAM_BUILD_TESTS=ON -DLAM_SANITIZE="$SAN" "-DLAM_TEST_FOLDERS=${LAM_TEST_FOLDERS:-}" >/dev/null
fi
timed "Build" cmake --build "$BUILD"

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: the sanitizer guesses the bounds of dynamic TLS blocks (Mesa's, LLVM's)
# from a header that this glibc no longer writes; a block that happens to lie 16 bytes past a page
# boundary gets garbage bounds and LeakSanitizer's tracer crashes reading them at exit. Without
# the interception these blocks are no longer scanned as roots of their own.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=$ROOT/tests/asan.supp"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Qt and oneTBB are not built with TSan: tests/tsan.supp mutes their internals, and our code marks
# the ordering Qt's mutexes and threads give (foundation/TsanHints.h).
export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

timed "Tests" ctest --test-dir "$BUILD" --output-on-failure --timeout 900 -j"$(nproc)" "$@"
