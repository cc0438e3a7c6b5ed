#!/usr/bin/env bash
# Builds Morvax and renders the demo phrase into demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVAX_BUILD_TESTS=OFF -DMORVAX_BUILD_BENCH=OFF
cmake --build build --target engine_demo
build/tools/engine_demo demo.wav
