#!/usr/bin/env bash
# Configures (once) and builds the project in the given folder. Usage: scripts/build.sh BUILD_DIR [cmake args...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"; shift
# Let ccache reuse objects compiled in another checkout of the same sources (CI clones anew).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
fi
# BROV_JOBS limits the parallel compile jobs (several builds sharing one machine).
cmake --build "$build" --parallel "${BROV_JOBS:-$(nproc)}"
