"""What a player expects of our scenarios, checked on the census that battle_run
writes (--census FILE): broad ranges, not exact numbers, so that a behaviour
that stops happening fails here.

Usage: census_ranges.py FOLDER   (reads FOLDER/<scenario_id>.census.json)
       census_ranges.py --self-test

Each expectation names a scenario ("*": every census file found), a count of the
census totals, whose side ("each": both sides, "either": the two summed, 0, 1 or
2 for the map's own), and the least and most it may be. A sampled count is
checked on its number of samples, or with "mean" or "max" on those. Counts that
are 0 today because their wiring is missing carry the number of the issue that
is to move them: they are printed, never failed, until that number is put in
SWITCHED_ON below (the one place to switch them on).
"""
import json
import pathlib
import sys
import tempfile

# Issues whose expected-later rows are enforced.
SWITCHED_ON = set()

ANY = "*"
VILLAGE, VALLEY, GROUND = "village_farmland", "wooded_valley", "test_ground"
RIVER = "river_crossing"
FORT = "fortified_line"
ARMOURED = "armoured_meeting"
# Scenarios not shipped yet: their rows wait for their census file.
NOT_YET_SHIPPED = set()

# (scenario, count, side, least, most, what of it, issue that moves it or None)
EXPECTATIONS = [
    # Both sides fire in every scenario within three turns, and men fall.
    (VILLAGE, "rounds_fired", "each", 1, None, "count", None),
    (VALLEY, "rounds_fired", "each", 1, None, "count", None),
    (GROUND, "rounds_fired", "either", 1, None, "count", None),
    (RIVER, "rounds_fired", "each", 1, None, "count", None),
    (RIVER, "men_out_of_action", "either", 1, None, "count", None),
    (RIVER, "fire_missions_called", "either", 1, None, "count", None),
    (FORT, "rounds_fired", "each", 1, None, "count", None),
    (FORT, "men_out_of_action", "either", 1, None, "count", None),
    (VILLAGE, "men_out_of_action", "either", 1, None, "count", None),
    # Men walking about for three minutes tire.
    (VILLAGE, "men_tired", "either", 1, None, "count", None),
    (VALLEY, "men_tired", "either", 1, None, "count", None),
    # The riflemen of the village fire rifles.
    (VILLAGE, "rounds_fired.rifle", "either", 1, None, "count", None),
    # Men under fire are tested for pinning, and some are pinned.
    (VILLAGE, "pinned_tests", "either", 1, None, "count", None),
    (VILLAGE, "pinned_team_steps", "either", 1, None, "count", None),
    # The village's mortars are called on, and its vehicle is shot at.
    (VILLAGE, "fire_missions_called", "either", 1, None, "count", None),
    (VILLAGE, "vehicle_hits", "either", 1, None, "count", None),
    # A hit in the village that pierces a vehicle's armour.
    (VILLAGE, "vehicle_hits.side.pierced", "either", 1, None, "count", 83),
    # A computed turn's counts fall inside its minutes: no count is negative or absurd.
    (ANY, "rounds_fired", "either", 0, 200000, "count", None),

    # Moved by the units' and soldiers' wiring (tracker issue 81).
    (VILLAGE, "bursts.mg", "either", 1, None, "count", 81),
    (VILLAGE, "bursts_3_or_more.mg", "either", 1, None, "count", 81),
    (VILLAGE, "bursts.mg", "either", 3, None, "mean", 81),
    (VILLAGE, "bursts.smg", "either", 1, None, "count", 81),
    (VILLAGE, "shots_at_vehicles_by_infantry", "either", 1, None, "count", 81),
    (VILLAGE, "grenades_thrown.at_vehicle", "either", 1, None, "count", 81),
    # Cover counts in the pinned test: some tests see a cell with cover of 0.5 or more.
    (VILLAGE, "pinned_tests.cover_5", "either", 1, None, "count", 81),
    # Moved by the sound's wiring (tracker issue 85): every nation speaks its own
    # language, none the plain row for want of a voice base.
    (ANY, "voice_lines.plain", "either", 0, 0, "count", 85),
    # Moved by the support's wiring (tracker issue 82).
    (VILLAGE, "support_rounds_landed", "either", 1, None, "count", 82),
    (VILLAGE, "mission_call_to_first_adjusting_s", "either", 1, 300, "max", 82),
    (VILLAGE, "mission_call_to_effect_s", "either", 1, 600, "max", 82),
    (VILLAGE, "air_bursts", "either", 1, None, "count", 82),
    # Moved by the vehicles' and works' wiring (tracker issue 83).
    (VILLAGE, "vehicle_damage_records", "either", 1, None, "count", 83),
    (VILLAGE, "hatches_closed", "either", 1, None, "count", 83),
    (VILLAGE, "smoke_discharged", "either", 1, None, "count", 83),
    (VILLAGE, "withdrawals", "either", 1, None, "count", 83),
    # The armoured meeting engagement: within three turns vehicles are hit,
    # set burning and knocked out, and their crews bail out.
    (ARMOURED, "vehicle_hits", "either", 1, None, "count", None),
    (ARMOURED, "vehicles_knocked_out", "either", 1, None, "count", None),
    (ARMOURED, "crews_bailed_out", "either", 1, None, "count", None),
    (ARMOURED, "vehicles_burning", "either", 1, None, "count", None),
    (ARMOURED, "hatches_closed", "either", 1, None, "count", 83),
    (ARMOURED, "smoke_discharged", "either", 1, None, "count", 83),
    (ARMOURED, "shots_at_vehicles_by_infantry", "either", 1, None, "count", 81),
    # The fortified line: its mines and IEDs go off under the assault, and its
    # reinforcements arrive in turn play (tracker issue 84).
    (FORT, "mines_set_off", "either", 1, None, "count", 83),
    (FORT, "ieds_set_off", "either", 1, None, "count", 83),
    (FORT, "reinforcements_arrived", "either", 1, None, "count", 84),
]


def figure_value(figures, name, what):
    value = figures.get(name, 0)
    if isinstance(value, dict):
        n = value.get("n", 0)
        if what == "count":
            return n
        if what == "mean":
            return value.get("sum", 0) / n if n else 0
        if what == "max":
            return value.get("max", 0) if n else 0
        raise ValueError(f"unknown measure {what}")
    return value


def side_values(census, name, side, what):
    totals = {t["side"]: t["figures"] for t in census["totals"]}
    if side == "each":
        return [figure_value(totals.get(s, {}), name, what) for s in (0, 1)]
    if side == "either":
        if what == "count":
            return [sum(figure_value(totals.get(s, {}), name, what) for s in (0, 1))]
        return [max(figure_value(totals.get(s, {}), name, what) for s in (0, 1))]
    return [figure_value(totals.get(side, {}), name, what)]


def check(censuses):
    """censuses: {scenario_id: census}. Returns (failures, expected-later lines)."""
    failures, later = [], []
    for scenario, name, side, least, most, what, issue in EXPECTATIONS:
        targets = sorted(censuses) if scenario == ANY else [scenario]
        for target in targets:
            if target not in censuses:
                if target in NOT_YET_SHIPPED:
                    later.append(f"{target}: {name} [no census file: the scenario is not shipped yet]")
                elif scenario != ANY:
                    failures.append(f"{target}: no census file")
                continue
            values = side_values(censuses[target], name, side, what)
            held = all((least is None or v >= least) and (most is None or v <= most) for v in values)
            text = (f"{target}: {name} ({what}, side {side}) = {values}, expected "
                    f"{least if least is not None else '-'}..{most if most is not None else '-'}")
            if issue is not None and issue not in SWITCHED_ON:
                later.append(f"{text} [expected later, issue {issue}: {'holds' if held else 'not yet'}]")
            elif not held:
                failures.append(text)
    return failures, later


def read_folder(folder):
    censuses = {}
    for path in sorted(pathlib.Path(folder).glob("*.census.json")):
        censuses[path.name[: -len(".census.json")]] = json.loads(path.read_text())
    return censuses


def self_test():
    def census(rounds0, rounds1, bursts):
        return {"totals": [{"side": 0, "figures": {"rounds_fired": rounds0, "bursts.mg": bursts}},
                           {"side": 1, "figures": {"rounds_fired": rounds1}},
                           {"side": 2, "figures": {}}]}
    quiet_side = {VILLAGE: census(10, 0, 0), VALLEY: census(5, 5, 0), GROUND: census(1, 0, 0)}
    failures, later = check(quiet_side)
    assert any("village_farmland: rounds_fired" in f for f in failures), failures
    assert not any("wooded_valley: rounds_fired" in f for f in failures), failures
    # An expected-later count fails nothing until its issue is switched on.
    assert not any("bursts" in f for f in failures), failures
    assert any("bursts.mg" in line and "not yet" in line for line in later), later
    SWITCHED_ON.add(81)
    try:
        failures, _ = check(quiet_side)
        assert any("bursts.mg" in f for f in failures), failures
    finally:
        SWITCHED_ON.discard(81)
    # A burst sample reads its number, mean and most.
    sampled = {"n": 4, "sum": 14, "min": 2, "max": 5}
    assert figure_value({"b": sampled}, "b", "count") == 4
    assert figure_value({"b": sampled}, "b", "mean") == 3.5
    assert figure_value({"b": sampled}, "b", "max") == 5
    # A scenario not shipped yet waits for its file; a shipped one without it fails.
    NOT_YET_SHIPPED.add(ARMOURED)
    try:
        failures, later = check(quiet_side)
        assert not any(f.startswith(ARMOURED) for f in failures), failures
        assert any(line.startswith(ARMOURED) and "not shipped" in line for line in later), later
    finally:
        NOT_YET_SHIPPED.discard(ARMOURED)
    # A folder's files are read by their scenario's name; a missing one fails.
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "wooded_valley.census.json").write_text(json.dumps(census(1, 1, 0)))
        read = read_folder(folder)
        assert list(read) == [VALLEY], read
        failures, _ = check(read)
        assert any("village_farmland: no census file" in f for f in failures), failures
    print("census_ranges self-test: ok")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    failures, later = check(read_folder(argv[1]))
    for line in later:
        print(line)
    for line in failures:
        print("FAILED:", line)
    print(f"census_ranges: {len(failures)} failed, {len(later)} expected later")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
