#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#   ./test.sh            build and run all tests under Xvfb
#   ./test.sh --fuzz N   also build the libFuzzer programs with clang and run each for N seconds
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fuzz_seconds=""
if [[ "${1:-}" == "--fuzz" ]]; then
  fuzz_seconds="${2:?usage: ./test.sh --fuzz SECONDS}"
fi

"$root/scripts/install-deps.sh" ${fuzz_seconds:+--fuzz}
"$root/scripts/build.sh" "$root/build"

# Headless: Mesa's software renderer under Xvfb, OpenAL Soft with no output device.
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
# -noreset: without it the X server starts afresh whenever its last client leaves, and a
# game started by an end-to-end test while that happens can lose its window.
cd "$root/build"
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
  ctest --output-on-failure --parallel "${BROV_JOBS:-$(nproc)}" --timeout 600

if [[ -n "$fuzz_seconds" ]]; then
  "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
