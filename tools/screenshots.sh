#!/usr/bin/env bash
# Takes the README's pictures of the editor anew into docs/: the built bundle
# opened by the headless host's editor mode under a virtual X server of its
# own, with a settings file of its own (the user's is never read or touched).
# Usage: tools/screenshots.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
host="$build/tools/morvax-host"
bundle="$build/Morvax.vst3"
[ -x "$host" ] && [ -d "$bundle" ] || { echo "build the bundle and morvax-host in $build first" >&2; exit 1; }
mkdir -p docs

scratch=$(mktemp -d /tmp/morvax-shots-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_MUSIC_DIR="$scratch/Music"
settings="$XDG_MUSIC_DIR/BrasswickMusic/morvax.ini"
mkdir -p "$(dirname "$settings")"

# shoot NAME SETTINGS [STEPS...]: opens the editor with SETTINGS as its INI
# file, runs the steps and writes docs/NAME.png. The screen holds the editor
# at its largest size.
shoot() {
  local name=$1 ini=$2
  shift 2
  printf '%b' "$ini" > "$settings"
  xvfb-run -a -s "-screen 0 4200x2400x24" "$host" --editor "$@" --screenshot "docs/$name.png" "$bundle"
}

# The size menu's "50%", "100%" and "400%" are draw scales 0.25, 0.5 and 1.0.
shoot first-view-50         '[Editor]\nOpen Alt View=false\nScale=0.25\n'
shoot first-view-100        '[Editor]\nOpen Alt View=false\nScale=0.5\n'
shoot first-view-400        '[Editor]\nOpen Alt View=false\nScale=1.0\n'
shoot editor-all-parameters '[Editor]\nOpen Alt View=false\nShow Parameters=true\n'
shoot second-view-50        '[Editor]\nOpen Alt View=true\nScale=0.25\n'
shoot second-view-100       '[Editor]\nOpen Alt View=true\nScale=0.5\n'
