#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, twice: the normal build
# (build/) and the AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/), where a
# memory error, a leak in our code or undefined behaviour fails the test that reaches it.
#   ./test.sh                  both builds, all tests
#   ./test.sh --no-sanitize    the normal build only (a quicker check while working)
#   ./test.sh --fuzz N         also build the libFuzzer programs with clang, run each N seconds
# Every run checks that clang compiles the fuzz programs' sources (scripts/clang_check.sh).
# BROV_JOBS limits the parallel compile and test jobs (default: all processors).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fuzz_seconds=""
sanitize=1
while (($#)); do
  case "$1" in
    --fuzz) fuzz_seconds="${2:?usage: ./test.sh --fuzz SECONDS}"; shift 2 ;;
    --no-sanitize) sanitize=0; shift ;;
    *) echo "usage: ./test.sh [--no-sanitize] [--fuzz SECONDS]" >&2; exit 2 ;;
  esac
done
jobs="${BROV_JOBS:-$(nproc)}"

# The two builds and their test output take about 9 GiB. A full disk shows up only as odd
# test failures (a picture or a fingerprint file not written), so say it plainly.
check_disk() {  # when
  local free_kib
  free_kib=$(df -Pk "$root" | awk 'NR == 2 { print $4 }')
  if ((free_kib < 10 * 1024 * 1024)); then
    echo "test.sh: only $((free_kib / 1024 / 1024)) GiB free on the disk of $root $1;" \
      "the builds and tests need about 9 GiB, and tests that write files fail without it" >&2
  fi
}
check_disk "before the builds"

"$root/scripts/install-deps.sh" ${fuzz_seconds:+--fuzz}

# Headless: Mesa's software renderer under Xvfb, OpenAL Soft with no output device.
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy

run_suite() {  # build folder [ctest args...]
  local build="$1"; shift
  # -noreset: without it the X server starts afresh whenever its last client leaves, and a
  # game started by an end-to-end test while that happens can lose its window.
  (cd "$build" && xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
    ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@")
}

# The failed checks of each suite, printed again at the very end: CI keeps only
# the head and the tail of a long log, and an end-to-end test's output can push
# its own failure message out of both. A check that failed once and passed on
# its second run is printed too.
summarise_failures() {
  local log
  for build in "$root/build" "$root/build-asan"; do
    log="$build/Testing/Temporary/LastTest.log"
    [[ -f "$log" ]] && grep -a -q -E ': Failure$|\*\*\*Exception' "$log" || continue
    echo "==== The failed checks in $(basename "$build") ===="
    grep -a -A5 -E ': Failure$|^\[  FAILED  \]|\*\*\*Exception' "$log" | cut -c1-240 | head -120 || true
  done
  return 0
}

status=0
# The benchmarks are not run by the tests: they are built on request (README).
"$root/scripts/build.sh" "$root/build" -DBROV_BENCH=OFF
# The fuzz programs are built by clang; a source it refuses must show now, not when
# somebody next fuzzes. Their corpora are replayed by both builds' tests (fuzz_replay.*).
BROV_JOBS="$jobs" "$root/scripts/clang_check.sh" "$root/build" || status=1
# The end-to-end tests drive the real game through the X server in real time; on a
# loaded two-core machine one can miss its moment. A failed test runs once more
# (as in the sanitizer build below); its first failure is printed at the end.
run_suite "$root/build" --repeat until-pass:2 || { status=1; check_disk "after the tests"; }

if ((sanitize)); then
  # The benchmarks are not run by the tests, so the sanitizer build leaves them out. Its
  # ctest sets the sanitizer options and the leak suppressions (scripts/lsan-suppressions.txt).
  "$root/scripts/build.sh" "$root/build-asan" -DBROV_SANITIZE=ON -DBROV_BENCH=OFF
  # LeakSanitizer's tracer can fault while it stops the process's threads at exit on a
  # loaded machine ("Tracer caught signal 11"), failing a test whose checks all passed; a
  # failed test runs once more, and one that fails for a real reason fails again. The
  # first failure stays in the output above the summary.
  run_suite "$root/build-asan" --repeat until-pass:2 || { status=1; check_disk "after the sanitizer tests"; }
  # One battle whichever build plays it: the battle runner's turns must end on the
  # same state fingerprints in both builds.
  for normal in "$root"/build/test-output/battle_run/*.fingerprints; do
    sanitized="$root/build-asan/test-output/battle_run/$(basename "$normal")"
    if ! cmp -s "$normal" "$sanitized"; then
      echo "The normal and the sanitizer build played different battles: $(basename "$normal")" >&2
      diff "$normal" "$sanitized" >&2 || true
      status=1
    fi
  done
fi

if [[ -n "$fuzz_seconds" ]]; then
  "$root/scripts/fuzz.sh" "$fuzz_seconds" || status=1
fi
summarise_failures
exit "$status"
