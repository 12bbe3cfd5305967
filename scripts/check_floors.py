#!/usr/bin/env python3
"""Floors lean only downward: every folder under Source/Game includes only
headers of its own floor or of lower floors. Reaching upward goes through a
small interface that the lower floor owns and the higher floor implements.

Usage: check_floors.py SOURCE_GAME_DIR
Prints every include that climbs, and exits 1 when there is one.
"""
import pathlib
import re
import sys

# From the ground up; folders on one line share a floor and may include each
# other. A new folder goes on the floor it serves.
FLOORS = [
    ["core"],
    ["engine", "audio"],
    ["ui"],
    ["map"],
    ["units"],
    ["soldiers"],
    ["weapons"],
    ["vehicles"],
    ["structures"],
    ["journal"],
    ["battle"],
    ["battleview"],
    ["scenario"],
    ["frontend"],
    ["editor"],
    ["net"],
    ["app"],
    ["platform"],
]

# Upward includes that are allowed all the same: (including file, included
# header) -> why. Keep this empty where possible.
EXCEPTIONS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"')


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = pathlib.Path(sys.argv[1])
    floor_of = {name: level for level, names in enumerate(FLOORS) for name in names}
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root)
        folder = rel.parts[0]
        if folder not in floor_of:
            problems.append(f"{rel}: folder '{folder}' has no floor in {__file__}'s table")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            header = line.split('"')[1]
            if target not in floor_of:
                problems.append(f"{rel}:{number}: includes {header} from folder '{target}' that has no floor")
            elif floor_of[target] > floor_of[folder] and (str(rel), header) not in EXCEPTIONS:
                problems.append(f"{rel}:{number}: {folder} includes {header} from the higher floor {target}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) climb a floor")
        return 1
    print("every include leans downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
