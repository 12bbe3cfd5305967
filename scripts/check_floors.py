#!/usr/bin/env python3
"""Floors lean only downward: every folder under Source/Game includes only
headers of its own floor or of lower floors. Reaching upward goes through a
small interface that the lower floor owns and the higher floor implements.

Usage: check_floors.py SOURCE_GAME_DIR
       check_floors.py --self-test
A floor's files may sit in sub-folders grouped by concern (map/terrain/,
engine/models/, ...): a sub-folder belongs to the floor of its top folder. A
folder holding more than MAX_FILES_IN_FOLDER sources of its own is reported too:
past that size a reader no longer finds things by folder, so it is split by
concern into sub-folders.
Prints every include that climbs and every crowded folder, and exits 1 when
there is one. The self-test checks the checker on a small planted tree.
"""
import pathlib
import re
import sys
import tempfile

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

# About 25 is where a folder stops being read at a glance; the shell's folder
# sits just under the limit.
MAX_FILES_IN_FOLDER = 32

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/[^"]+"')


def check(root):
    floor_of = {name: level for level, names in enumerate(FLOORS) for name in names}
    problems = []
    per_folder = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root)
        per_folder[rel.parent] = per_folder.get(rel.parent, 0) + 1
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
    for folder, count in sorted(per_folder.items()):
        if count > MAX_FILES_IN_FOLDER:
            problems.append(f"{folder}: {count} files in one folder; group them in sub-folders by concern")
    return problems


def self_test():
    cases = [
        # (file, text, problems expected)
        ("core/a.h", '#include "core/b.h"\n#include <vector>\n', 0),
        ("ui/w.cpp", '#include "engine/image.h"\n#include "audio/music.h"\n', 0),
        ("engine/x.cpp", '#include "audio/music.h"\n', 0),  # one floor
        ("core/c.cpp", '#include "app/core_system.h"\n', 1),
        ("engine/y.cpp", '  #  include "ui/widget.h"\n', 1),
        ("net/n.h", '#include "app/game_app.h"\n', 1),
        ("app/p.cpp", '#include "platform/game_view.h"\n', 1),
        ("nowhere/q.cpp", "", 1),  # a folder without a floor
        ("scenario/s.cpp", '#include "elsewhere/e.h"\n', 1),
        # Sub-folders belong to their top folder's floor.
        ("map/terrain/t.cpp", '#include "map/cells/map_cell.h"\n#include "engine/models/m.h"\n', 0),
        ("engine/models/m.cpp", '#include "map/terrain/terrain.h"\n', 1),
        ("units/orders/o.cpp", '#include "battle/phases/p.h"\n', 1),
    ]
    failures = 0
    # A crowded folder is reported once; the same files in sub-folders are not.
    for names, expected in (([f"core/f{i}.h" for i in range(MAX_FILES_IN_FOLDER + 1)], 1),
                            ([f"core/g{i % 2}/f{i}.h" for i in range(MAX_FILES_IN_FOLDER + 1)], 0)):
        with tempfile.TemporaryDirectory() as folder:
            for name in names:
                path = pathlib.Path(folder) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("")
            found = check(pathlib.Path(folder))
            if len(found) != expected:
                print(f"self-test: {len(names)} files like {names[0]}: {found}, expected {expected} problem(s)")
                failures += 1
    for name, text, expected in cases:
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / name
            path.parent.mkdir(parents=True)
            path.write_text(text)
            found = check(pathlib.Path(folder))
            if len(found) != expected:
                print(f"self-test: {name} {text!r}: {len(found)} problem(s), expected {expected}: {found}")
                failures += 1
    print("self-test passed" if failures == 0 else f"self-test: {failures} case(s) failed")
    return 1 if failures else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s): includes that climb a floor or crowded folders")
        return 1
    print("every include leans downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
