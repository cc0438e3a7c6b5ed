#!/usr/bin/env bash
# Builds the Morvax.vst3 bundle, installs it into ~/.vst3 and plays the demo
# phrase through it into demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target install_bundle morvax-host
# The phrase holds chords of up to six notes; a quarter of full volume keeps
# its peaks below full scale (Warm Pad, the default, peaks near -2 dBFS).
build/tools/morvax-host --program "${MORVAX_DEMO_PROGRAM:-17}" \
    --param "0=${MORVAX_DEMO_VOLUME:-0.25}" \
    "$HOME/.vst3/Morvax.vst3" resources/demo/phrase.mid demo.wav
