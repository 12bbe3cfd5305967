#!/usr/bin/env bash
# Builds the libFuzzer programs with clang and runs each for the given number of seconds.
# New crashing inputs are written into fuzz/corpus/<target>/ so the ordinary tests replay them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"; shift
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DBROV_FUZZ=ON -DBROV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in "$root"/fuzz/targets/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  work="$(mktemp -d)"
  mkdir -p "$root/fuzz/corpus/$t"
  echo "== fuzzing $t for ${seconds}s"
  # The working corpus grows in a temporary folder; only crashes come back into the repo.
  if ! "$root/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$root/fuzz/corpus/$t/crash-" "$work" "$root/fuzz/corpus/$t"; then
    status=1
  fi
  rm -rf "$work"
done
exit $status
