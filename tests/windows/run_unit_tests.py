#!/usr/bin/env python3
"""Runs the cross-built GoogleTest binaries of one Windows build under Wine.

  run_unit_tests.py --build build/windows [--prefix-arch win64|win32]
                    [--label TEXT] [--jobs N] [--keep]
                    [--only TEXT] [--filter GTEST_FILTER]

Makes a Wine prefix with the end-to-end suite's settings (winenv.Template:
Japanese locale, code page 932, fonts) and one slot of it with a warm
wineserver, then runs every *_test.exe of the build folder in it, the
larger ones split into shards (GoogleTest's GTEST_TOTAL_SHARDS), up to N
at a time. Each run writes GoogleTest's XML report; a binary that ends
without one, or with a status that its report does not explain, counts as
a failed test of its own name.

Ends with "N passed, N failed, N skipped" (after "[TEXT] " when given) and
lists each failed or skipped test. The exit status is 0 only when every
test ran and passed. --only TEXT runs only the binaries whose name has
TEXT, --filter passes GoogleTest's --gtest_filter to each (a binary with
no test left is then not a failure): one test is
  --only kestrova_platform_test --filter 'SystemTest.*'
"""

import argparse
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]

if __name__ == "__main__" and not __package__:
    # Started as a file: started again as this module of the checkout's
    # packages (scripts, tests, bench), the checkout on the module path.
    import os
    _root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_root, os.environ.get("PYTHONPATH")]))
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.execv(sys.executable, [sys.executable, "-m", "tests.windows.run_unit_tests"] + sys.argv[1:])

from scripts.lib import usage
from scripts.lib.progress import Progress
from scripts.lib import winenv
from scripts.lib.jobs import jobs

# Binaries whose tests take long enough under Wine to be worth splitting.
SHARDS = {"kestrova_query_test.exe": 4, "kestrova_jet_test.exe": 3,
          "mdbdump_test.exe": 2, "kestrova_text_test.exe": 2}
TIMEOUT = 300
# After this many seconds with no binary finished, the run says which are
# still running.
SILENCE = 20


def windows_path(path):
    """The path of a Unix file as Wine's drive Z: shows it."""
    return "Z:" + str(path).replace("/", "\\")


class Outcome:
    def __init__(self, name):
        self.name = name
        self.passed = []
        self.failed = []
        self.skipped = []
        self.seconds = 0.0


def run_one(slot, exe, shard, shards, work, gtest_filter=None):
    label = exe.name + ("" if shards == 1 else " shard %d/%d" % (shard + 1, shards))
    outcome = Outcome(label)
    report = work / ("%s.%d.xml" % (exe.stem, shard))
    log = work / ("%s.%d.log" % (exe.stem, shard))
    env = dict(slot.env)
    if shards > 1:
        env["GTEST_TOTAL_SHARDS"] = str(shards)
        env["GTEST_SHARD_INDEX"] = str(shard)
    started = time.monotonic()
    for attempt in (1, 2):
        with open(log, "wb") as out:
            try:
                status = subprocess.run(
                    [slot.wine, str(exe), "--gtest_output=xml:" + windows_path(report)]
                    + (["--gtest_filter=" + gtest_filter] if gtest_filter else []),
                    env=env, cwd=str(work), stdin=subprocess.DEVNULL, stdout=out,
                    stderr=subprocess.STDOUT, timeout=TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                status = "killed after %d s" % TIMEOUT
        # A run that Wine's loader could not start is made once more.
        said = log.read_text("utf-8", "replace")
        if attempt == 2 or report.is_file() or not winenv.loader_failed(status, said):
            break
        print("note: Wine could not start %s (%s); running it once more" % (
            label, said.strip()), file=sys.stderr, flush=True)
    outcome.seconds = time.monotonic() - started
    if not report.is_file():
        outcome.failed.append("%s (no report, status %s)" % (label, status))
        outcome.log = log
        return outcome
    root = ElementTree.parse(report).getroot()
    for case in root.iter("testcase"):
        name = "%s.%s" % (case.get("classname"), case.get("name"))
        if case.get("result") == "skipped" or case.find("skipped") is not None:
            outcome.skipped.append(name)
        elif case.find("failure") is not None:
            outcome.failed.append(name)
        elif case.get("status") == "run":
            outcome.passed.append(name)
    if status != 0 and not outcome.failed:
        outcome.failed.append("%s (status %s)" % (label, status))
    if shards == 1 and not gtest_filter and not (outcome.passed or outcome.failed or outcome.skipped):
        outcome.failed.append("%s (no tests ran)" % label)
    outcome.log = log
    return outcome


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a Windows build folder")
    parser.add_argument("--prefix-arch", choices=winenv.ARCHES, default="win64")
    parser.add_argument("--label", default="")
    parser.add_argument("--jobs", type=int, default=jobs(),
                        help="test binaries run at once (default: KESTROVA_JOBS or every core)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--only", default="", help="only the binaries whose name has TEXT")
    parser.add_argument("--filter", help="GoogleTest's --gtest_filter for every binary")
    return usage.parse_arguments(parser)


def main():
    args = parse_arguments()
    # Its lines after the label; a line after a long silence (the prefix
    # is made in silence).
    say = Progress("[%s] " % args.label if args.label else "").say

    build = pathlib.Path(args.build).resolve()
    exes = sorted(p for p in build.rglob("*_test.exe")
                  if "googletest" not in p.parts and args.only in p.name)
    driver = build / "tests" / "e2e" / "kestrova_e2e_driver.exe"
    if not exes or not driver.is_file():
        say("run_unit_tests: no test binaries or no driver in %s" % build)
        return 2
    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-unit-"))
    slot = None
    try:
        started = time.monotonic()
        template = winenv.Template(work / "template", args.prefix_arch).create()
        slot = winenv.Slot(template, work, "slot", driver)
        say("prefix ready in %.1f s" % (time.monotonic() - started))
        # (A filtered run is small: no shards.)
        shards_of = {exe: 1 if args.filter else SHARDS.get(exe.name, 1) for exe in exes}
        runs = [(exe, shard, shards_of[exe]) for exe in exes
                for shard in range(shards_of[exe])]
        results = work / "results"
        results.mkdir()
        outcomes = []
        # Each binary is named as it finishes; a wait with none finishing
        # says which are still running, so that the run is never silent
        # for long.
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            running = {pool.submit(run_one, slot, exe, shard, shards, results, args.filter):
                       (exe.name, shard, shards) for exe, shard, shards in runs}
            while running:
                done, _ = concurrent.futures.wait(
                    running, timeout=SILENCE, return_when=concurrent.futures.FIRST_COMPLETED)
                if not done:
                    say("%d of %d done (%.0f s); still running: %s" % (
                        len(outcomes), len(runs), time.monotonic() - started,
                        ", ".join(sorted({running[f][0] for f in running if f.running()}))))
                for future in done:
                    del running[future]
                    o = future.result()
                    outcomes.append(o)
                    say("%-40s %4d passed %3d failed %3d skipped %6.1f s" % (
                        o.name, len(o.passed), len(o.failed), len(o.skipped), o.seconds))
                    if o.failed:
                        sys.stdout.write(o.log.read_text("utf-8", "replace"))
        passed = sum(len(o.passed) for o in outcomes)
        failed = [f for o in outcomes for f in o.failed]
        skipped = [s for o in outcomes for s in o.skipped]
        for name in failed:
            say("FAILED  " + name)
        for name in skipped:
            say("SKIPPED " + name)
        say("%d passed, %d failed, %d skipped (%.0f s)" % (
            passed, len(failed), len(skipped), time.monotonic() - started))
        return 0 if not failed and not skipped and passed > 0 else 1
    finally:
        if slot is not None:
            slot.close()
        if args.keep:
            say("work folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
