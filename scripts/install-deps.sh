#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages this project needs that are missing.
# Usage: scripts/install-deps.sh [--fuzz] [--coverage]
#   --fuzz      clang and its runtime, for the libFuzzer programs (scripts/fuzz.sh)
#   --coverage  lcov, for the report of the game code no game run reaches (tools/reach.sh)
set -euo pipefail

packages=(
  # build (clang: the fuzz programs' compiler, whose acceptance of the sources the tests check)
  build-essential cmake ninja-build ccache pkg-config lld clang
  # window, OpenGL, extensions, sound
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglew-dev libopenal-dev
  # CRC-32 (zlib); tests, benchmarks and the include check
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev python3
  # headless runs
  xvfb xauth xdotool libx11-dev
  # data generation: the fonts are rendered from the distribution's free fonts
  libfreetype-dev fonts-dejavu-core
  # the soldiers' voices are spoken by the distribution's speech synthesiser
  espeak-ng libespeak-ng-dev
)
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(libclang-rt-14-dev) ;;
    --coverage) packages+=(lcov) ;;
    *) echo "usage: scripts/install-deps.sh [--fuzz] [--coverage]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
