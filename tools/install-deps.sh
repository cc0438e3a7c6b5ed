#!/usr/bin/env bash
# Installs the Debian packages the build needs, if any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsndfile1-dev libsmf-dev libebur128-dev
  googletest libgtest-dev libbenchmark-dev
  libcairo2-dev libfreetype-dev libstb-dev fonts-roboto-unhinted
  libcurl4-openssl-dev openssl python3 xdg-utils zenity
  # The editor's window, and the virtual X server its tests run under.
  libx11-dev libxtst-dev xvfb xauth
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
