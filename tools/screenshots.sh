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

# The editor's own menus, text entry and message box are modal: while one is
# open the host's steps wait, so these pictures are taken from outside, by
# xdotool (pointer and keys) and ImageMagick's import (the screen), on the
# host's virtual X server.
if ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
  echo "skipping the pictures of menus, text entry and message box: install xdotool and imagemagick" >&2
  exit 0
fi
printf '[Editor]\nOpen Alt View=false\nScale=0.5\n[MIDI Global]\nMIDI Thru=true\n' > "$settings"
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  host=$1 bundle=$2
  "$host" --editor --wait 20000 "$bundle" >/dev/null &
  pid=$!
  sleep 1.5
  xdotool mousemove 60 235 click 1; sleep 0.8           # MENU
  xdotool mousemove 120 518; sleep 0.8                  # "Global MIDI Settings..."
  import -window root -crop 1100x720+0+0 docs/editor-menu.png
  xdotool key Escape; sleep 0.3; xdotool key Escape; sleep 0.5
  xdotool mousemove 435 79 click 1; sleep 0.8           # the program name
  xdotool key ctrl+a; xdotool type --delay 40 "Warm Brass"; sleep 0.5
  import -window root -crop 1032x588+0+0 docs/editor-text-entry.png
  xdotool key Escape; sleep 0.5
  xdotool mousemove 60 235 click 1; sleep 0.8
  xdotool mousemove 120 293 click 1; sleep 1            # "Init Program" asks first
  import -window root -crop 1032x588+0+0 docs/editor-message-box.png
  xdotool key Escape; sleep 0.5
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
' shots "$host" "$bundle"
