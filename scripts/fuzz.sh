#!/usr/bin/env bash
# Builds the libFuzzer programs with clang and runs each for the given number of seconds.
#   scripts/fuzz.sh SECONDS [TARGET...]     (no TARGET: every fuzz/targets/*.cpp)
# The build folder is build-fuzz, or $BROV_FUZZ_BUILD when set (so that several people
# can fuzz at once). Only the fuzz programs asked for are built. The growing corpus
# lives in a temporary folder; only crashing inputs come back into fuzz/corpus/<target>/,
# where the ordinary tests (fuzz_replay.<target>) replay them from then on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"; shift
build="${BROV_FUZZ_BUILD:-$root/build-fuzz}"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in "$root"/fuzz/targets/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
for t in "${targets[@]}"; do
  if [[ ! -f "$root/fuzz/targets/$t.cpp" ]]; then
    echo "no fuzz target fuzz/targets/$t.cpp" >&2
    exit 2
  fi
done

if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DBROV_FUZZ=ON -DBROV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" --parallel "${BROV_JOBS:-$(nproc)}" --target "${build_targets[@]}"

# The targets that load whole games read the forces' tables from a Data folder: this
# build makes none, so they take the normal build's when there is one.
if [[ -z "${BROV_FUZZ_DATA:-}" && ! -d "$build/Data" && -d "$root/build/Data" ]]; then
  export BROV_FUZZ_DATA="$root/build"
fi

status=0
for t in "${targets[@]}"; do
  work="$(mktemp -d)"
  mkdir -p "$root/fuzz/corpus/$t"
  echo "== fuzzing $t for ${seconds}s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$root/fuzz/corpus/$t/crash-" "$work" "$root/fuzz/corpus/$t"; then
    echo "!! $t found a failing input (see fuzz/corpus/$t/crash-*)"
    status=1
  fi
  rm -rf "$work"
done
exit $status
