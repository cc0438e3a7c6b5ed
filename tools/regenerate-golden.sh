#!/bin/sh
# Renders every factory program again and writes the golden table
# (tests/core/golden_render.txt). Use it only when a change of sound is meant,
# then read `git diff tests/core/golden_render.txt`: each changed row names
# its bank, program and rate.
#   tools/regenerate-golden.sh [build-folder]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target golden_tests
MORVAX_REGENERATE_GOLDEN=1 "$build/tests/golden_tests"
git -C "$root" diff --stat -- tests/core/golden_render.txt
