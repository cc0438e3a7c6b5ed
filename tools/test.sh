#!/usr/bin/env bash
# Builds everything and runs every test, then runs them all but the slow ones
# a second time under ThreadSanitizer, the concurrency tests among them, and a
# third time under the address and undefined-behaviour sanitizers (built with
# clang, with the fuzz targets), which then run for a short time each.
# The editor's window tests start their own virtual X server (xvfb-run): no
# display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVAX_BUILD_TESTS=ON -DMORVAX_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVAX_SANITIZE_THREAD=ON -DMORVAX_BUILD_TESTS=ON -DMORVAX_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs"
# The slow measurement of every factory program runs in the fast build only.
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" -LE slow

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVAX_BUILD_FUZZ=ON -DMORVAX_BUILD_TESTS=ON -DMORVAX_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" -LE slow
tools/fuzz.sh "${FUZZ_SECONDS:-10}" build-asan
