#!/usr/bin/env bash
# What no game run reaches: builds the game with gcc's coverage counters in a folder of its
# own, plays every shipped scenario with battle_run, a network battle with battle_net_run on
# loopback and the end-to-end tests of tests/platform (the real game driven under Xvfb), then
# lists the functions of Source/Game that none of them called, by folder (tools/README.md).
#
#   tools/reach.sh [--install] [--build DIR] [--out DIR] [--turns N] [--seed S]
#                  [--no-build] [--no-net] [--no-e2e] [--report-only]
#
#   --install   install lcov from the distribution first (scripts/install-deps.sh --coverage)
#   --build     the coverage build's folder (default build-reach/, beside this checkout's build/)
#   --out       where the report goes (default BUILD/report/)
#   --turns     turns of each battle_run (default 3)
#   --no-build  use the build as it is (its counters are still cleared before the runs)
#   --no-net / --no-e2e  leave out the network battle / the end-to-end tests
#   --report-only  no build and no runs: the report again from the counters already in OUT
# BROV_JOBS limits the parallel compile jobs and battle runs (default: all processors).
# The exit status is 0 when every run passed and the report was written, 1 when a run
# failed (the report is written all the same, naming the failed runs), 2 for a bad command.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-reach"
out=""
turns=3
seed=7
install=0
do_build=1
do_net=1
do_e2e=1
report_only=0
usage() { sed -n '7,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while (($#)); do
  case "$1" in
    --install) install=1; shift ;;
    --build) build="$(realpath -m "${2:?}")"; shift 2 ;;
    --out) out="$(realpath -m "${2:?}")"; shift 2 ;;
    --turns) turns="${2:?}"; shift 2 ;;
    --seed) seed="${2:?}"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --no-net) do_net=0; shift ;;
    --no-e2e) do_e2e=0; shift ;;
    --report-only) report_only=1; shift ;;
    *) usage ;;
  esac
done
[[ "$turns" =~ ^[1-9][0-9]*$ && "$seed" =~ ^[0-9]+$ ]] || usage
out="${out:-$build/report}"
jobs="${BROV_JOBS:-$(nproc)}"
started=${REACH_STARTED:-$(date +%s)}
say() { printf '[reach %4ds] %s\n' "$(($(date +%s) - started))" "$*"; }

runs="$out/runs.txt"
failed=0
record() {  # status what
  if [[ "$1" == 0 ]]; then echo "passed  $2" >> "$runs"; else echo "FAILED  $2 (status $1)" >> "$runs"; failed=1; fi
}

# The runs, under one X server: the runners open a hidden window for the game's loaders, and
# the end-to-end tests drive the game's window with xdotool. Each run's status goes to $runs.
play_all() {
  # Every scenario the build made, by its file: new ones are played without a change here.
  local scenarios
  mapfile -t scenarios < <(find "$build/Data/maps" -maxdepth 1 -name '*.btt' -printf '%f\n' | sed 's/\.btt$//' | sort)
  if ((${#scenarios[@]} == 0)); then
    record 1 "battle_run: no scenario in $build/Data/maps"
  fi
  say "battle_run: ${#scenarios[@]} scenarios, $turns turns each, seed $seed, $jobs at a time"
  local scenario status
  export build out turns seed
  while read -r status scenario; do
    record "$status" "battle_run --scenario \"$scenario\" --turns $turns --seed $seed"
  done < <(printf '%s\0' "${scenarios[@]}" | xargs -0 -P "$jobs" -I{} bash -c '
    log="$out/logs/battle_run.${1// /_}.log"
    cd "$build" && "$build/tools/battle_run" --scenario "$1" --turns "$turns" --seed "$seed" --data "$build" > "$log" 2>&1
    echo "$? $1"' _ {})

  if ((do_net)); then
    say "battle_net_run: a host and a joining copy on loopback, the village, 3 turns"
    # As tests/net/two_copies_over_loopback.cmake drives it: the host's first line is its
    # port, read by the joining copy through the pipe.
    local net="$out/logs/battle_net_run"
    mkdir -p "$net"
    (cd "$build" && "$build/tools/battle_net_run" --host 0 --scenario "village farmland" --turns 3 --data "$build" \
       --fingerprints "$net/host.fingerprints" --results "$net/host.results" 2> "$net/host.log" |
     "$build/tools/battle_net_run" --join - --data "$build" \
       --fingerprints "$net/join.fingerprints" --results "$net/join.results" > "$net/join.out" 2> "$net/join.log"
     exit $((PIPESTATUS[0] | PIPESTATUS[1]))) && status=0 || status=$?
    record "$status" "battle_net_run --host / --join on loopback, village farmland, 3 turns"
  fi

  if ((do_e2e)); then
    say "the end-to-end tests of tests/platform (the real game under Xvfb)"
    # Only the tests that start the game: the program's unit tests call the game's code
    # directly, which is not a game run's reach. The disabled one is the turn that ctest
    # runs apart (tests/CMakeLists.txt).
    (cd "$build" && "$build/tests/test_platform" --gtest_also_run_disabled_tests \
       '--gtest_filter=*EndToEnd*' > "$out/logs/test_platform.log" 2>&1) && status=0 || status=$?
    record "$status" "test_platform --gtest_filter=*EndToEnd* (the end-to-end games)"
  fi
}

if [[ "${REACH_INSIDE_X:-}" == 1 ]]; then
  play_all
  exit 0
fi

if ((install)); then
  "$root/scripts/install-deps.sh" --coverage
fi
if ! command -v lcov >/dev/null || ! command -v geninfo >/dev/null; then
  echo "reach.sh: lcov is not installed; run with --install (scripts/install-deps.sh --coverage)" >&2
  exit 2
fi

if ((!report_only)); then
  if ((do_build)); then
    # The counters need no debug information; without it the build is quicker and smaller.
    # The same NDEBUG as the normal build, so the game behaves as it does there.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    if [[ ! -f "$build/build.ninja" ]]; then
      cmake -S "$root" -B "$build" -G Ninja -DBROV_COVERAGE=ON -DBROV_BENCH=OFF -DBROV_TESTS=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
    fi
    say "building the game, the runners, the end-to-end tests and the data in $build"
    # Only what the runs need: the other test programs would cost most of the build.
    targets=(Brov battle_run battle_net_run game_data)
    ((do_e2e)) && targets+=(test_platform)
    cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
  fi
  if ! grep -q "BROV_COVERAGE:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
    echo "reach.sh: $build is not a coverage build (BROV_COVERAGE=ON)" >&2
    exit 2
  fi

  # Making the data ran the game's own writers: those calls are not a game run's.
  find "$build" -name '*.gcda' -delete
  rm -rf "$out"
  mkdir -p "$out/logs" "$out/home"
  : > "$runs"

  # Headless, as test.sh runs the tests: Mesa's software renderer under Xvfb, no audio device;
  # the games' preferences and saves in a user folder of the report's own.
  export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
  export HOME="$out/home" XDG_DATA_HOME="$out/home/data"
  # Each program writes its counters under a folder of its own (tools/reach/flush_counters.cpp).
  export BROV_COUNTERS_DIR="$out/counters"
  # The script itself plays the runs under the X server (REACH_INSIDE_X: play_all above).
  inner=(--build "$build" --out "$out" --turns "$turns" --seed "$seed")
  ((do_net)) || inner+=(--no-net)
  ((do_e2e)) || inner+=(--no-e2e)
  REACH_INSIDE_X=1 REACH_STARTED=$started xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
    "${BASH_SOURCE[0]}" "${inner[@]}" || record $? "the X server or the runs' script"
  grep -q '^FAILED' "$runs" && failed=1
elif [[ ! -d "$out/counters" ]]; then
  echo "reach.sh: no counters in $out to report on" >&2
  exit 2
fi
grep -q '^FAILED' "$runs" 2>/dev/null && failed=1

say "collecting the counters (lcov)"
# Each program's counters are read on their own, beside links to the compiler's notes of the
# same objects, and the report adds them up. gcov warns of sources it cannot find and of
# functions that were never emitted; the report needs neither (logs/lcov.*.log).
capture() {  # folder of one program's counters
  local folder="$1" program gcda notes
  program=$(basename "$folder")
  while IFS= read -r -d '' gcda; do
    notes="${gcda#"${folder%/}"}"
    notes="${notes%.gcda}.gcno"
    [[ -f "$notes" ]] && ln -sf "$notes" "${gcda%.gcda}.gcno"
  done < <(find "$folder" -name '*.gcda' -print0)
  # A trace newer than every counter file of its program is kept (--report-only again).
  if [[ -s "$out/counters.$program.info" &&
        -z "$(find "$folder" -name '*.gcda' -newer "$out/counters.$program.info" -print -quit)" ]]; then
    return 0
  fi
  rm -f "$out/counters.$program.info"
  lcov --quiet --capture --directory "$folder" --output-file "$out/counters.$program.info" \
    --rc lcov_branch_coverage=0 > "$out/logs/lcov.$program.log" 2>&1
}
# One lcov a program, BROV_JOBS at a time (each runs gcov once per object file).
folders=("$out"/counters/*/)
for ((i = 0; i < ${#folders[@]}; i += jobs)); do
  for folder in "${folders[@]:i:jobs}"; do capture "$folder" & done
  wait
done
infos=()
for folder in "${folders[@]}"; do
  program=$(basename "$folder")
  if [[ -s "$out/counters.$program.info" ]]; then
    infos+=("$out/counters.$program.info")
  else
    record 1 "lcov on the counters of $program (logs/lcov.$program.log)"
  fi
done
if ((${#infos[@]} == 0)); then
  echo "reach.sh: no counters were written (see $out/logs)" >&2
  exit 1
fi
summary_runs="$out/logs/runs.summary"
{
  echo "Runs ($(date -u '+%Y-%m-%d %H:%M UTC'), $(git -C "$root" rev-parse --short HEAD)):"
  sed 's/^/  /' "$runs"
} > "$summary_runs"
python3 "$root/tools/reach/report.py" --info "${infos[@]}" --source-root "$root/Source/Game" \
  --out "$out" --runs "$summary_runs"
say "done: $out/summary.txt, $out/unreached.txt (logs in $out/logs)"
exit "$failed"
