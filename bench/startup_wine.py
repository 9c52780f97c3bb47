#!/usr/bin/env python3
"""Kestrova.exe's own start under Wine, split from Wine's, against the
program that only shows one box.

Three programs take turns in every round (each round in another order),
each started by the message-box driver (tests/e2e/driver) as the Wine
scenarios start it:

  floor      kestrova_notice_floor.exe: the closing notice and nothing else
  refused    Kestrova.exe started from another folder: the instance and
             folder checks, then the wrong-folder notice
  run        Kestrova.exe in C:\\A_NEW\\KESTROVA on a small database: the
             whole run to the closing notice

Each run is timed from starting the driver to its exit after it pressed OK
(wall seconds, as the benchmark times it), and split by Wine's own time
stamps (WINEDEBUG=+timestamp,+process and a relay trace of three calls
only: the C runtime's first call, GetStartupInfoW; MessageBoxW; and
ExitProcess) into

  start      CreateProcess in the driver to the program's first instruction
             that calls Windows: Wine's loader, the imported DLLs, the
             static image, the C runtime's TLS callbacks
  ours       that first call to MessageBoxW: the CRT start, static
             constructors, the checks and (run) the whole export
  box        MessageBoxW to its return: the box drawn, read by the driver
             and dismissed
  end        MessageBoxW's return to ExitProcess
  exit       ExitProcess to the driver seeing the exit (it looks every
             20 ms)

Medians and the spread (min-max) of each. Each book is checked against the
first run's.

    bench/startup_wine.py [--build DIR] [--prefix-arch win64|win32]
                          [--rows N] [--format jet4|jet3] [--repeat N]
"""

import argparse
import hashlib
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

if __name__ == "__main__" and not __package__:
    # Started as a file: started again as this module of the checkout's
    # packages (scripts, tests, bench), the checkout on the module path.
    import os
    _root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_root, os.environ.get("PYTHONPATH")]))
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.execv(sys.executable, [sys.executable, "-m", "bench.startup_wine"] + sys.argv[1:])

from scripts.lib import program
from scripts.lib import winenv

ROOT = pathlib.Path(__file__).resolve().parents[1]

OTHER_FOLDER = r"C:\A_NEW\OTHER"
CASES = ("floor", "refused", "run")
PHASES = ("start", "ours", "box", "end", "exit")
RELAYED = "kernel32.GetStartupInfoW;user32.MessageBoxW;kernel32.ExitProcess"
TRACE_LINE = re.compile(r"^(\d+\.\d+):(\w+):(.*)")
# GetExitCodeProcess on the program's handle (not the driver's own, -1).
EXIT_CODE_QUERY = re.compile(r"NtQueryInformationProcess \(0x(?!f{8})[0-9a-f]+,0x00000000,")


def parse_args():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "windows",
                        help="the Windows build (default build/windows), with "
                             "Kestrova.exe, the driver and the floor program built")
    parser.add_argument("--prefix-arch", choices=("win64", "win32"), default="win64",
                        help="the kind of Wine prefix (win32: the i686 build as "
                             "32-bit Windows runs it)")
    parser.add_argument("--native-build", type=pathlib.Path,
                        default=ROOT / "build" / "release",
                        help="the native build whose kestrova-bench-data writes "
                             "the database (default build/release)")
    parser.add_argument("--rows", type=int, default=500)
    parser.add_argument("--format", choices=("jet4", "jet3"), default="jet4")
    parser.add_argument("--repeat", type=int, default=15,
                        help="timed rounds, after one untimed (default 15)")
    parser.add_argument("--work", type=pathlib.Path, default=None,
                        help="where the prefix and the traces go (kept; default: "
                             "a temporary folder, removed at the end)")
    return parser.parse_args()


def built(path):
    if not path.is_file():
        sys.exit("startup_wine: %s is not built" % path)
    return path


def make_database(native_build, rows, fmt, target):
    generator = built(native_build / "bench" / "kestrova-bench-data")
    subprocess.run([str(generator), str(rows), fmt, str(target)], check=True,
                   stdout=subprocess.DEVNULL)


def phases_of(trace):
    """The phases (milliseconds) of one run from its Wine trace."""
    at = {}
    child = None
    for line in trace.splitlines():
        found = TRACE_LINE.match(line)
        if not found:
            continue
        stamp, thread, rest = float(found.group(1)) * 1000, found.group(2), found.group(3)
        if "CreateProcessInternalW app" in rest:
            at["create"] = stamp
        elif "started process pid" in rest:
            child = re.search(r"tid (\w+)", rest).group(1)
        elif thread == child:
            if "Call KERNEL32.GetStartupInfoW" in rest:
                at.setdefault("entry", stamp)
            elif "Call user32.MessageBoxW" in rest:
                at["box"] = stamp
            elif "Ret  user32.MessageBoxW" in rest:
                at["ok"] = stamp
            elif "Call KERNEL32.ExitProcess" in rest:
                at["exitprocess"] = stamp
        if EXIT_CODE_QUERY.search(rest):
            at["exit"] = stamp  # the driver's GetExitCodeProcess
    marks = ("create", "entry", "box", "ok", "exitprocess", "exit")
    missing = [mark for mark in marks if mark not in at]
    if missing:
        raise program.Failure("the trace lacks %s" % ", ".join(missing))
    return {phase: at[b] - at[a] for phase, a, b in zip(PHASES, marks, marks[1:])}


def spread(values, scale=1.0, places=0):
    return "%.*f (%.*f-%.*f)" % (places, scale * statistics.median(values), places,
                                 scale * min(values), places, scale * max(values))


def main():
    args = parse_args()
    exe = built(args.build / "src" / "app" / "Kestrova.exe")
    driver = built(args.build / "tests" / "e2e" / "kestrova_e2e_driver.exe")
    floor = built(args.build / "tests" / "e2e" / "kestrova_notice_floor.exe")

    keep = args.work is not None
    work = args.work or pathlib.Path(tempfile.mkdtemp(prefix="kestrova-startup-"))
    work.mkdir(parents=True, exist_ok=True)
    database = work / ("startup-%d-%s.mdb" % (args.rows, args.format))
    make_database(args.native_build, args.rows, args.format, database)

    wine_dir = work / "wine"
    shutil.rmtree(wine_dir, ignore_errors=True)
    wine_dir.mkdir()
    slot = None
    try:
        template = winenv.Template(wine_dir / "template", arch=args.prefix_arch).create()
        slot = winenv.Slot(template, wine_dir, "slot", str(driver))
        subprocess.run([slot.wine, "reg", "add", r"HKCU\Software\Wine\Debug", "/v",
                        "RelayInclude", "/t", "REG_SZ", "/d", RELAYED, "/f"],
                       env=slot.env, check=True, capture_output=True)
        program_dir = slot.unix_path(program.PROGRAM_FOLDER)
        for folder in (program_dir, slot.unix_path(OTHER_FOLDER)):
            folder.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(exe, folder / "Kestrova.exe")
            (folder / "id.txt").write_bytes(b"")
            shutil.copyfile(database, folder / "Kestrova.MDB")
        shutil.copyfile(floor, program_dir / "NoticeFloor.exe")
        slot.unix_path(program.WORK_DIR).mkdir(parents=True, exist_ok=True)
        book = program_dir / program.BOOK_NAME
        env = dict(slot.env, WINEDEBUG="+timestamp,+process,+relay")

        commands = {
            "floor": (program.PROGRAM_FOLDER + "\\NoticeFloor.exe", [program.CLOSING], 0),
            "refused": (OTHER_FOLDER + "\\Kestrova.exe", [program.WRONG_FOLDER], 1),
            "run": (program.PROGRAM_FOLDER + "\\Kestrova.exe", [program.CLOSING], 0),
        }
        book_digests = []

        def one(case):
            book.unlink(missing_ok=True)
            program_path, notices, status = commands[case]
            started = time.perf_counter()
            done = subprocess.run([slot.wine, slot.DRIVER, "run", "--cwd", program.WORK_DIR,
                                   program_path], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=300)
            seconds = time.perf_counter() - started
            out = done.stdout.decode("utf-8", "replace")
            program.check_run(winenv.DriverRun(out.splitlines(), done.returncode),
                              notices, status)
            if case == "run":
                program.check(book.is_file(), "no address book was written")
                book_digests.append(hashlib.sha256(book.read_bytes()).hexdigest())
                program.check(book_digests[-1] == book_digests[0],
                              "the address book differs from the first run's")
            return seconds, phases_of(done.stderr.decode("utf-8", "replace"))

        walls = {case: [] for case in CASES}
        split = {case: {phase: [] for phase in PHASES} for case in CASES}
        for case in CASES:  # untimed: the files reach the page cache
            one(case)
        for round_number in range(args.repeat):
            shift = round_number % len(CASES)
            order = CASES[shift:] + CASES[:shift]
            if round_number % 2:
                order = tuple(reversed(order))
            for case in order:
                seconds, phases = one(case)
                walls[case].append(seconds)
                for phase in PHASES:
                    split[case][phase].append(phases[phase])
    finally:
        if slot is not None:
            slot.close()
        if not keep:
            shutil.rmtree(work, ignore_errors=True)

    median = {case: statistics.median(walls[case]) for case in CASES}
    print("%s (%s prefix), %d rows %s: medians of %d rounds (min-max)" % (
        exe, args.prefix_arch, args.rows, args.format, args.repeat))
    print()
    print("| program | launch to exit s | %s |" % " | ".join(
        "%s ms" % phase for phase in PHASES))
    print("|---|---:|%s" % ("---:|" * len(PHASES)))
    for case in CASES:
        print("| %s | %s | %s |" % (case, spread(walls[case], places=3), " | ".join(
            spread(split[case][phase]) for phase in PHASES)))
    print()
    print("run / floor %.2f, refused / floor %.2f (launch to exit, medians)" % (
        median["run"] / median["floor"], median["refused"] / median["floor"]))


if __name__ == "__main__":
    main()
