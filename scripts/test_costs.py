#!/usr/bin/env python3
"""Runs a build's CTest suite as ctest would and measures each test's processor time.

ctest keeps only each test's wall time, which on a shared or loaded machine says more about
the neighbours than about the test. This runs the same tests (ctest's own list, with their
commands, environment, working folder, resource locks and costs) and reads the user and
system seconds of each test process and everything it waited for (the games an end-to-end
test starts, the runners a CMake script starts), which is what a machine with fewer cores
pays. Run it the way test.sh runs ctest, under the X server:

  LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \\
    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" scripts/test_costs.py build -j 2 --csv costs.csv

Pin it to cores with taskset to see a smaller machine. It prints each test's wall and
processor seconds, slowest first, and the totals; the CSV has one row a test.
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time


def ctest_tests(build, regex, exclude):
    command = ["ctest", "--show-only=json-v1"]
    if regex:
        command += ["-R", regex]
    if exclude:
        command += ["-E", exclude]
    listing = json.loads(subprocess.run(command, cwd=build, check=True, capture_output=True, text=True).stdout)
    tests = []
    for order, test in enumerate(listing["tests"]):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            continue
        locks = props.get("RESOURCE_LOCK", [])
        tests.append({
            "name": test["name"],
            "command": test["command"],
            "cwd": props.get("WORKING_DIRECTORY", build),
            "env": props.get("ENVIRONMENT", []),
            "timeout": float(props.get("TIMEOUT", 1500)),
            "cost": float(props.get("COST", 0)),
            "locks": set(locks if isinstance(locks, list) else [locks]),
            "order": order,
        })
    return tests


def include_file_environment(build):
    """The variables a build's TEST_INCLUDE_FILES set (the sanitizer build's options)."""
    env = {}
    path = os.path.join(build, "sanitizer_env.cmake")
    if os.path.exists(path):
        for name, value in re.findall(r'set\(ENV\{(\w+)\} "((?:[^"\\]|\\.)*)"\)', open(path).read()):
            env[name] = value.replace('\\"', '"')
    return env


class Running:
    def __init__(self, test, base_env):
        env = dict(base_env)
        for entry in test["env"]:
            name, _, value = entry.partition("=")
            env[name] = value
        self.test = test
        self.start = time.monotonic()
        self.log = open(os.devnull, "wb")
        self.process = subprocess.Popen(test["command"], cwd=test["cwd"], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("-j", "--jobs", type=int, default=2)
    parser.add_argument("-R", "--regex")
    parser.add_argument("-E", "--exclude")
    parser.add_argument("--csv")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tests = ctest_tests(build, args.regex, args.exclude)
    base_env = dict(os.environ)
    base_env.update(include_file_environment(build))
    # ctest starts the costliest first, then in the order the tests were added.
    waiting = sorted(tests, key=lambda t: (-t["cost"], t["order"]))
    running, results, held = {}, [], set()
    started = time.monotonic()
    while waiting or running:
        for test in list(waiting):
            if len(running) >= args.jobs:
                break
            if test["locks"] & held:
                continue
            waiting.remove(test)
            held |= test["locks"]
            r = Running(test, base_env)
            running[r.process.pid] = r
        pid, status, usage = os.wait4(-1, os.WNOHANG)
        if pid == 0:
            now = time.monotonic()
            for r in running.values():
                if now - r.start > r.test["timeout"]:
                    os.killpg(r.process.pid, signal.SIGKILL)
            time.sleep(0.05)
            continue
        r = running.pop(pid, None)
        if r is None:
            continue
        r.process.returncode = os.waitstatus_to_exitcode(status)
        r.log.close()
        held -= r.test["locks"]
        wall = time.monotonic() - r.start
        cpu = usage.ru_utime + usage.ru_stime
        results.append((r.test["name"], r.process.returncode, wall, cpu))
        print(f"{r.test['name']:70s} rc {r.process.returncode:3d} wall {wall:7.1f} s  cpu {cpu:7.1f} s", flush=True)
    elapsed = time.monotonic() - started
    results.sort(key=lambda row: -row[3])
    print("\nslowest by processor time:")
    for name, rc, wall, cpu in results[:40]:
        print(f"  {name:70s} rc {rc:3d} wall {wall:7.1f} s  cpu {cpu:7.1f} s")
    failed = [name for name, rc, _, _ in results if rc != 0]
    print(f"\n{len(results)} tests, {len(failed)} failed{': ' + ', '.join(failed) if failed else ''}")
    print(f"sum of wall times {sum(r[2] for r in results):.0f} s, sum of processor times "
          f"{sum(r[3] for r in results):.0f} s, elapsed {elapsed:.0f} s with {args.jobs} jobs")
    if args.csv:
        with open(args.csv, "w") as out:
            out.write("test,rc,wall_s,cpu_s\n")
            for name, rc, wall, cpu in results:
                out.write(f"{name},{rc},{wall:.2f},{cpu:.2f}\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
