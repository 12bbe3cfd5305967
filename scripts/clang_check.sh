#!/usr/bin/env bash
# Checks that the libFuzzer programs' sources compile with clang, which builds them
# (scripts/fuzz.sh, ./test.sh --fuzz): the game's library, the fuzz targets and their
# replayer, each translation unit as the given (gcc) build compiles it, parsed and
# checked by clang without generating code. gcc and clang accept different C++ at
# the edges (a member function of an incomplete type's vector, say), and a break
# here otherwise shows only when somebody fuzzes.
#   scripts/clang_check.sh BUILD_DIR
# BROV_JOBS limits the parallel jobs (default: all processors).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: scripts/clang_check.sh BUILD_DIR}"
jobs="${BROV_JOBS:-$(nproc)}"
if ! command -v clang++ > /dev/null; then
  echo "clang_check: clang++ is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "clang_check: $build/compile_commands.json is missing: configure the build first" >&2
  exit 1
fi

commands="$(mktemp)"
trap 'rm -f "$commands"' EXIT
# One shell command a line: the build's compile command with clang++ in gcc's place,
# checking only (-fsyntax-only), without the output and dependency files and the
# options clang does not know.
python3 - "$build/compile_commands.json" > "$commands" <<'PY'
import json, shlex, sys
entries = json.load(open(sys.argv[1]))
gcc_only = {"-Wno-subobject-linkage"}
for e in entries:
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    out = args[args.index("-o") + 1] if "-o" in args[:-1] else e.get("output", "")
    if not (out.startswith("CMakeFiles/brov.dir/") or out.startswith("fuzz/CMakeFiles/")):
        continue
    if args and args[0].endswith("ccache"):
        args = args[1:]
    kept, skip = ["clang++", "-fsyntax-only"], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a in gcc_only:
            continue
        kept.append(a)
    print("cd " + shlex.quote(e["directory"]) + " && " + " ".join(shlex.quote(a) for a in kept))
PY
count=$(wc -l < "$commands")
if ((count == 0)); then
  echo "clang_check: no compile commands of the library or the fuzz targets in $build" >&2
  exit 1
fi
echo "clang_check: $count translation units, $jobs at a time"
# xargs answers 123 when any command failed; every failure prints its errors.
if ! tr '\n' '\0' < "$commands" | xargs -0 -P "$jobs" -I{} bash -c '{}'; then
  echo "clang_check: clang refuses what gcc builds (the errors are above);" \
    "the fuzz programs (scripts/fuzz.sh) do not build" >&2
  exit 1
fi
echo "clang_check: every unit compiles with clang"
