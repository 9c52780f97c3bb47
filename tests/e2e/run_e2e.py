#!/usr/bin/env python3
"""Runs the Wine scenarios against a built Kestrova.exe.

  run_e2e.py --exe Kestrova.exe --driver kestrova_e2e_driver.exe
             --probe kestrova_e2e_probe.exe --mdbwrite mdbwrite
             --mdbdump-exe mdbdump.exe --mdbdump mdbdump
             [--prefix-arch win64|win32] [--label TEXT]
             [--jobs N] [--only TEXT] [--keep]
  run_e2e.py --list [--only TEXT]

Makes one Wine prefix (wineboot; 64-bit unless --prefix-arch win32), copies it into N slots that each have an
X screen and a warm wineserver, runs the scenarios over the slots, and ends
with the line "N passed, N failed" (each line after "[TEXT] " when --label
is given). The exit status is 0 only when every
scenario passed. --only TEXT that no scenario's name holds fails at once
(exit 2), naming TEXT. --list prints the scenarios' names (those --only
TEXT selects), one a line, and runs nothing.
"""

import argparse
import concurrent.futures
import importlib
import os
import pathlib
import queue
import shutil
import sys
import tempfile
import time
import traceback

if __name__ == "__main__" and not __package__:
    # Started as a file: started again as this module of the checkout's
    # packages (scripts, tests, bench), the checkout on the module path.
    import os
    _root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_root, os.environ.get("PYTHONPATH")]))
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.execv(sys.executable, [sys.executable, "-m", "tests.e2e.run_e2e"] + sys.argv[1:])

from scripts.lib import pe
from scripts.lib.progress import Progress
from scripts.lib.jobs import jobs
from scripts.lib import usage
from scripts.lib import winenv
from tests.e2e.scenarios import SCENARIOS, Context
from tests.e2e.support import Databases, Failure, read_tsv

# Every *_scenarios.py beside this file adds its scenarios to SCENARIOS as
# it is imported: a new file of scenarios needs nothing else.
for _module in sorted(pathlib.Path(__file__).parent.glob("*_scenarios.py")):
    importlib.import_module("tests.e2e." + _module.stem)

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
SAMPLE_TSV = SOURCE_DIR / "samples" / "address_sample.tsv"


class Tools:
    pass


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe")
    parser.add_argument("--driver")
    parser.add_argument("--probe")
    parser.add_argument("--mdbwrite")
    parser.add_argument("--mdbdump-exe", help="the Windows mdbdump")
    parser.add_argument("--mdbdump", help="the native mdbdump")
    parser.add_argument("--prefix-arch", choices=winenv.ARCHES, default="win64",
                        help="the kind of Wine prefix (as 64-bit or 32-bit Windows)")
    parser.add_argument("--label", default="", help="put before every line printed")
    parser.add_argument("--jobs", type=int, default=jobs(),
                        help="scenarios run at once (default: KESTROVA_JOBS or every core)")
    parser.add_argument("--only", default="", help="run the scenarios whose name has TEXT")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--list", action="store_true",
                        help="print the scenarios' names and run nothing")
    args = usage.parse_arguments(parser)
    if not args.list:
        missing = [option for option in ("exe", "driver", "probe", "mdbwrite",
                                         "mdbdump_exe", "mdbdump")
                   if getattr(args, option) is None]
        if missing:
            parser.error("the following arguments are required: " + ", ".join(
                "--" + option.replace("_", "-") for option in missing))
    return args


def main():
    args = parse_arguments()
    selected = [s for s in SCENARIOS if args.only in s[0]]
    if not selected:
        print("run_e2e: no scenario's name has %r (--list lists them)" % args.only,
              file=sys.stderr)
        return 2
    if args.list:
        for name, _ in selected:
            print(name)
        return 0
    for path in (args.exe, args.driver, args.probe, args.mdbwrite,
                 args.mdbdump_exe, args.mdbdump):
        if not os.path.isfile(path):
            print("run_e2e: not found: " + path, file=sys.stderr)
            return 2
    lead = "[%s] " % args.label if args.label else ""
    exe_processor = pe.file_processor(args.exe)
    if args.prefix_arch == "win32" and exe_processor != "i686":
        print("run_e2e: a 32-bit prefix runs only i686 programs, not %s" % exe_processor,
              file=sys.stderr)
        return 2
    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-e2e-"))
    started = time.monotonic()
    # What is at work, said after a long silence.
    state = {"step": "making the %s prefix" % args.prefix_arch, "running": set()}

    def under_way():
        if state["running"]:
            return "running: " + ", ".join(sorted(state["running"]))
        return state["step"]

    progress = Progress(lead, under_way)
    say = progress.say
    slots = []
    results = []
    try:
        tools = Tools()
        tools.exe, tools.probe = args.exe, args.probe
        tools.mdbdump_exe, tools.mdbdump = args.mdbdump_exe, args.mdbdump
        tools.databases = Databases(args.mdbwrite, work)
        tools.sample = read_tsv(SAMPLE_TSV)
        tools.sample_db = tools.databases.make(*tools.sample)

        template = winenv.Template(work / "template", args.prefix_arch).create()
        say("%s prefix made in %.1f s, for the %s Kestrova.exe %s" % (
            args.prefix_arch, time.monotonic() - started, exe_processor, args.exe))
        jobs = max(1, min(args.jobs, len(selected)))
        state["step"] = "making %d slot(s)" % jobs
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            futures = [pool.submit(winenv.Slot, template, work, "slot%d" % i,
                                   args.driver) for i in range(jobs)]
        problems = []
        for future in futures:
            try:
                slots.append(future.result())
            except Exception as problem:  # the slots made are closed below
                problems.append(problem)
        if problems:
            raise problems[0]
        say("%d slot(s) ready in %.1f s" % (jobs, time.monotonic() - started))

        free = queue.Queue()
        for slot in slots:
            free.put(Context(slot, tools))

        def run_one(entry):
            name, function = entry
            context = free.get()
            begin = time.monotonic()
            state["running"].add(name)
            outcome = "did not finish"
            try:
                context.reset()
                function(context)
                outcome = None
            except Failure as failure:
                outcome = str(failure)
            except Exception:  # a fault of the suite itself counts as a failure
                outcome = traceback.format_exc()
            finally:
                if outcome is not None:
                    try:
                        context.slot.restart()
                    except Exception as problem:
                        outcome += "\n(the slot did not restart: %s)" % problem
                free.put(context)
            seconds = time.monotonic() - begin
            state["running"].discard(name)
            if outcome is None:
                say("ok    %s (%.1f s)" % (name, seconds))
            else:
                # Every line with the label, so that the kinds' lines can
                # be told apart where they come mixed.
                say("FAIL  %s (%.1f s)\n%s      %s" % (
                    name, seconds, lead, outcome.replace("\n", "\n%s      " % lead)))
            return outcome is None

        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(run_one, selected))
    finally:
        for slot in slots:
            slot.close()
        if args.keep:
            print("%swork folder kept: %s" % (lead, work))
        else:
            shutil.rmtree(work, ignore_errors=True)
    passed = sum(results)
    failed = len(selected) - passed
    print("%swine suite took %.1f s" % (lead, time.monotonic() - started))
    print("%s%d passed, %d failed" % (lead, passed, failed))
    return 0 if failed == 0 and selected else 1


if __name__ == "__main__":
    sys.exit(main())
