#!/usr/bin/env python3
"""The functions of the game's code that no run reached, from an lcov trace file.

Usage:
  report.py --info FILE.info [FILE.info ...] --source-root DIR --out DIR [--runs FILE]
  report.py --self-test

Reads the FN/FNDA records of the trace (lcov's .info: one SF record a source file, FN the
line and mangled name of a function, FNDA its call count; lcov 2's FN:first,last,name is read
too), keeps the functions defined in files under the source root (the game's code: the
tests, tools and benchmarks live elsewhere and drop out), and writes into the output folder:
  summary.txt    the functions reached / in all / unreached, per folder and in all
  summary.tsv    the same table, tab-separated, for other scripts
  unreached.txt  every function no run reached, by folder, "file:line  name" (demangled)
A folder is the first level under the source root; battle/ is split one level further
(battle/view, battle/turns, ..., and battle/(root) for its own files).

One function is one demangled name in one file: the copies the compiler makes of a
constructor or a destructor (complete, base, deleting) and the copies of an inline function
in several translation units count once, reached when any copy was called; each template
instantiation is a function of its own.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from collections import defaultdict


def parse_info(lines):
    """{(file, mangled): [first line, calls]} from the text of an lcov trace."""
    functions = {}
    source = None
    for raw in lines:
        line = raw.rstrip("\n")
        if line.startswith("SF:"):
            source = line[3:]
        elif line == "end_of_record":
            source = None
        elif source is None:
            continue
        elif line.startswith("FN:"):
            fields = line[3:].split(",")
            if len(fields) < 2 or not fields[0].isdigit():
                raise ValueError(f"bad FN record: {line}")
            number = int(fields[0])
            # lcov 1.x: FN:line,name; lcov 2.x: FN:first,last,name (names hold no commas
            # when mangled, but a demangled one may: take everything after the numbers).
            rest = fields[1:]
            if len(rest) >= 2 and rest[0].isdigit():
                rest = rest[1:]
            name = ",".join(rest)
            entry = functions.setdefault((source, name), [number, 0])
            entry[0] = min(entry[0], number)
        elif line.startswith("FNDA:"):
            count, _, name = line[5:].partition(",")
            if not name:
                raise ValueError(f"bad FNDA record: {line}")
            # gcov may give a count as a float ("1.5e+06") in some versions.
            calls = int(float(count))
            entry = functions.setdefault((source, name), [0, 0])
            entry[1] += calls
    return functions


def demangle(names):
    """The demangled form of each name, through binutils' c++filt (as given if it is absent)."""
    names = list(names)
    if not names:
        return {}
    try:
        done = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True,
                              text=True, check=True).stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}
    if len(done) < len(names):
        return {n: n for n in names}
    return dict(zip(names, done[:len(names)]))


def folder_of(relative):
    parts = relative.split("/")
    if len(parts) == 1:
        return "(root)"
    if parts[0] == "battle":
        return "battle/" + (parts[1] if len(parts) > 2 else "(root)")
    return parts[0]


def game_functions(functions, source_root):
    """{(relative file, demangled): [line, calls]} of the functions under the source root."""
    root = os.path.realpath(source_root).rstrip("/") + "/"
    names = demangle(sorted({name for (_, name) in functions}))
    merged = {}
    for (source, name), (line, calls) in functions.items():
        path = os.path.realpath(source) if os.path.isabs(source) else source
        if not path.startswith(root):
            continue
        key = (path[len(root):], names.get(name, name))
        entry = merged.setdefault(key, [line, 0])
        entry[0] = min(entry[0], line) if entry[0] else line
        entry[1] += calls
    return merged


def tally(merged):
    """{folder: [reached, all]} and the unreached {folder: [(file, line, name)]}."""
    totals = defaultdict(lambda: [0, 0])
    unreached = defaultdict(list)
    for (relative, name), (line, calls) in merged.items():
        folder = folder_of(relative)
        totals[folder][1] += 1
        if calls > 0:
            totals[folder][0] += 1
        else:
            unreached[folder].append((relative, line, name))
    return totals, unreached


def write_report(merged, out, runs_text=""):
    totals, unreached = tally(merged)
    os.makedirs(out, exist_ok=True)
    folders = sorted(totals)
    reached_all = sum(t[0] for t in totals.values())
    count_all = sum(t[1] for t in totals.values())
    width = max([len(f) for f in folders] + [len("all of Source/Game")])
    rows = [f"{'folder':<{width}}  {'reached':>8}  {'in all':>7}  {'unreached':>9}  {'reached %':>9}"]
    tsv = ["folder\treached\tfunctions\tunreached"]
    for folder in folders + ["all of Source/Game"]:
        reached, count = (reached_all, count_all) if folder == "all of Source/Game" else totals[folder]
        if folder == "all of Source/Game":
            rows.append("-" * len(rows[0]))
        share = f"{100.0 * reached / count:.1f}" if count else "-"
        rows.append(f"{folder:<{width}}  {reached:>8}  {count:>7}  {count - reached:>9}  {share:>9}")
        tsv.append(f"{folder}\t{reached}\t{count}\t{count - reached}")
    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write("Functions of Source/Game reached by the runs (the full list of the unreached: unreached.txt)\n\n")
        if runs_text:
            f.write(runs_text.rstrip("\n") + "\n\n")
        f.write("\n".join(rows) + "\n")
    with open(os.path.join(out, "summary.tsv"), "w") as f:
        f.write("\n".join(tsv) + "\n")
    with open(os.path.join(out, "unreached.txt"), "w") as f:
        for folder in folders:
            items = sorted(unreached.get(folder, []))
            f.write(f"== {folder}: {len(items)} of {totals[folder][1]} unreached\n")
            for relative, line, name in items:
                f.write(f"{relative}:{line}  {name}\n")
            f.write("\n")
    return totals


SAMPLE = """TN:
SF:{root}/battle/view/passes.cpp
FN:10,_ZN4brov4drawEv
FN:20,_ZN4brov5cullsEi
FNDA:3,_ZN4brov4drawEv
FNDA:0,_ZN4brov5cullsEi
end_of_record
SF:{root}/battle/battle.cpp
FN:5,_ZN4brov6BattleC2Ev
FN:5,_ZN4brov6BattleC1Ev
FN:9,_ZN4brov6Battle4stepEv
FNDA:0,_ZN4brov6BattleC2Ev
FNDA:2,_ZN4brov6BattleC1Ev
FNDA:0,_ZN4brov6Battle4stepEv
end_of_record
SF:{root}/core/vec.h
FN:7,_ZN4brov3lenEv
FNDA:0,_ZN4brov3lenEv
end_of_record
SF:{root}/core/vec.h
FN:7,_ZN4brov3lenEv
FNDA:1,_ZN4brov3lenEv
end_of_record
SF:{root}/units/team.cpp
FN:3,4,_ZN4brov4Team4moveEv
FNDA:0,_ZN4brov4Team4moveEv
end_of_record
SF:/elsewhere/tests/core/vec_test.cpp
FN:1,_Z4testv
FNDA:0,_Z4testv
end_of_record
"""


def self_test():
    """Parses a small trace and checks the tally: a broken parser fails here."""
    root = os.path.realpath(tempfile.mkdtemp(prefix="reach-self-test-"))
    source_root = os.path.join(root, "Source", "Game")
    out = os.path.join(root, "report")
    merged = game_functions(parse_info(SAMPLE.format(root=source_root).splitlines(True)), source_root)
    totals = write_report(merged, out)
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: got {got!r}, want {want!r}")

    # The constructor's two copies are one function, reached; the header's inline
    # function, reached in one unit, is reached; the test's function is not the game's.
    expect("folders", dict(totals), {"battle/view": [1, 2], "battle/(root)": [1, 2],
                                     "core": [1, 1], "units": [0, 1]})
    with open(os.path.join(out, "unreached.txt")) as f:
        unreached = f.read()
    have_filt = demangle(["_ZN4brov4Team4moveEv"])["_ZN4brov4Team4moveEv"] != "_ZN4brov4Team4moveEv"
    step = "brov::Battle::step()" if have_filt else "_ZN4brov6Battle4stepEv"
    move = "brov::Team::move()" if have_filt else "_ZN4brov4Team4moveEv"
    for want in (f"battle/battle.cpp:9  {step}", f"units/team.cpp:3  {move}",
                 "== battle/view: 1 of 2 unreached"):
        if want not in unreached:
            failures.append(f"unreached.txt lacks {want!r}:\n{unreached}")
    if "vec_test" in unreached or "core/vec.h" in unreached:
        failures.append(f"unreached.txt lists a function it should not:\n{unreached}")
    with open(os.path.join(out, "summary.tsv")) as f:
        expect("grand total", f.read().splitlines()[-1], "all of Source/Game\t3\t6\t3")
    for bad in ("FN:x,_Z1fv", "FNDA:1"):
        try:
            parse_info(["SF:/a.cpp\n", bad + "\n"])
            failures.append(f"a bad record was taken: {bad}")
        except ValueError:
            pass
    for failure in failures:
        print("FAIL:", failure)
    print("self-test:", "failed" if failures else "passed")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--info", nargs="+", help="lcov traces, added up")
    parser.add_argument("--source-root")
    parser.add_argument("--out")
    parser.add_argument("--runs", help="a text of the runs made, copied to the top of the summary")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not (args.info and args.source_root and args.out):
        parser.error("--info, --source-root and --out are needed")
    functions = {}
    for info in args.info:
        with open(info) as f:
            for key, (line, calls) in parse_info(f).items():
                entry = functions.setdefault(key, [line, 0])
                entry[0] = min(entry[0], line) if entry[0] else line
                entry[1] += calls
    merged = game_functions(functions, args.source_root)
    if not merged:
        print(f"report.py: no function of {args.source_root} in {' '.join(args.info)}", file=sys.stderr)
        return 1
    runs_text = ""
    if args.runs and os.path.exists(args.runs):
        with open(args.runs) as f:
            runs_text = f.read()
    write_report(merged, args.out, runs_text)
    with open(os.path.join(args.out, "summary.txt")) as f:
        sys.stdout.write(f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
