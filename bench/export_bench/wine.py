"""Kestrova.exe timed under Wine with the message-box driver, on the
harness of scripts/lib (winenv), its book checked against the native
export's."""

import contextlib
import pathlib
import shutil
import statistics
import subprocess
import time
import types

from .builds import build_windows
from .common import SMALL_ROWS, WINE_ROWS, file_digest, number

from scripts.lib import pe, program, winenv


class WineResult:
    def __init__(self, processor=""):
        self.processor = processor  # of the Kestrova.exe timed
        self.note = None          # why the part was skipped, if it was
        self.startup = []         # seconds of the driver alone
        self.rows = []            # (format, notice seconds, exit seconds, native median)
        self.memory = []          # (rows, peak RSS KiB)
        self.small = []           # (format, Kestrova.exe exits, floor exits)


def wine_missing(exe, driver):
    for path in (exe, driver):
        if not path.is_file():
            return "%s is not built" % path
    for tool in ("Xvfb",):
        if shutil.which(tool) is None:
            return "%s is not installed (tests/e2e/setup_env.sh installs it)" % tool
    try:
        locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
    except OSError:
        locales = ""
    if "ja_jp.utf8" not in locales.lower().replace("-", ""):
        return "the ja_JP.UTF-8 locale is missing (tests/e2e/setup_env.sh makes it)"
    return None


def prepare_wine(windows_dir, no_build):
    """Brings a Windows build up to date (unless --no-build); returns
    (Kestrova.exe, the driver, None) or (None, None, why Wine is skipped)."""
    problem = build_windows(windows_dir, no_build)
    exe = windows_dir / "src" / "app" / "Kestrova.exe"
    driver = windows_dir / "tests" / "e2e" / "kestrova_e2e_driver.exe"
    problem = problem or wine_missing(exe, driver)
    floor = windows_dir / "tests" / "e2e" / "kestrova_notice_floor.exe"
    if not problem and not floor.is_file():
        problem = "%s is not built" % floor
    return (None, None, problem) if problem else (exe, driver, None)


def time_under_wine(slot, context, support, database, native_digest, repeat,
                    floor_exe=None):
    """Runs Kestrova.exe on `database` once untimed and `repeat` times
    timed; returns the seconds to the closing notice and to the exit, and
    the seconds to the exit of the floor program run in the same rounds
    (empty without one)."""
    context.reset()
    folder = context.install(database=database)
    if floor_exe is not None:
        shutil.copyfile(floor_exe, folder / "NoticeFloor.exe")
    book = folder / support.BOOK_NAME
    program = support.PROGRAM_FOLDER + "\\Kestrova.exe"
    notices, exits, floors = [], [], []

    def run_floor():
        started = time.perf_counter()
        live = slot.start_driver("run", "--cwd", support.WORK_DIR, "--timeout", "120",
                                 support.PROGRAM_FOLDER + "\\NoticeFloor.exe")
        box = live.wait_for("box", timeout=120)
        run = live.finish(120)
        ended = time.perf_counter() - started
        if box is None:
            raise support.Failure("the floor program showed no notice:\n" +
                                  run.describe())
        support.check_run(run, [support.CLOSING], 0)
        return ended

    for round_number in range(repeat + 1):
        # The floor goes first in every other round.
        if floor_exe is not None and round_number % 2 == 1:
            floors.append(run_floor())
        book.unlink(missing_ok=True)
        started = time.perf_counter()
        live = slot.start_driver("run", "--cwd", support.WORK_DIR,
                                 "--timeout", "300", program)
        box = live.wait_for("box", timeout=300)
        shown = time.perf_counter() - started
        run = live.finish(300)
        ended = time.perf_counter() - started
        if box is None:
            raise support.Failure("no notice appeared:\n" + run.describe())
        support.check_run(run, [support.CLOSING], 0)
        support.check(book.is_file(), "no address book was written")
        support.check(file_digest(book) == native_digest,
                      "the address book differs from the native build's")
        if round_number > 0:
            notices.append(shown)
            exits.append(ended)
        if floor_exe is not None and round_number % 2 == 0:
            floor = run_floor()
            if round_number > 0:
                floors.append(floor)
    return notices, exits, floors


def time_small_under_wine(slot, context, support, database, native_digest,
                          floor_exe, repeat):
    """Kestrova.exe on a small list against the floor program, which shows
    the same closing notice and does nothing else: one untimed run of each,
    then `repeat` rounds, the two taking turns at going first. Returns the
    seconds to the exit after OK of each."""
    context.reset()
    folder = context.install(database=database)
    shutil.copyfile(floor_exe, folder / "NoticeFloor.exe")
    book = folder / support.BOOK_NAME

    def run(name):
        book.unlink(missing_ok=True)
        started = time.perf_counter()
        live = slot.start_driver("run", "--cwd", support.WORK_DIR, "--timeout", "120",
                                 support.PROGRAM_FOLDER + "\\" + name)
        box = live.wait_for("box", timeout=120)
        result = live.finish(120)
        ended = time.perf_counter() - started
        if box is None:
            raise support.Failure("%s showed no notice:\n%s" % (name, result.describe()))
        support.check_run(result, [support.CLOSING], 0)
        if name == "Kestrova.exe":
            support.check(book.is_file(), "no address book was written")
            support.check(file_digest(book) == native_digest,
                          "the address book differs from the native build's")
        return ended

    ours, floor = [], []
    run("Kestrova.exe")
    run("NoticeFloor.exe")
    for round_number in range(repeat):
        order = [("Kestrova.exe", ours), ("NoticeFloor.exe", floor)]
        if round_number % 2:
            order.reverse()
        for name, times in order:
            times.append(run(name))
    return ours, floor


def process_memory(prefix, program_name):
    """The peak resident size (KiB) of the running process whose program is
    `program_name` in the Wine prefix `prefix`, from /proc/PID/status; None
    when there is none. (Its peak virtual size says nothing of the program:
    Wine reserves most of a process's address space up front.)"""
    wanted = ("WINEPREFIX=%s" % prefix).encode()
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            first = (entry / "cmdline").read_bytes().split(b"\0")[0]
            name = first.replace(b"\\", b"/").rsplit(b"/", 1)[-1]
            if name.lower() != program_name.lower().encode():
                continue
            if wanted not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            fields = dict(line.split(":", 1) for line in
                          (entry / "status").read_text().splitlines() if ":" in line)
        except OSError:  # ended meanwhile, or not ours to read
            continue
        if "VmHWM" in fields:
            return int(fields["VmHWM"].split()[0])
    return None


def memory_under_wine(slot, context, support, database):
    """Runs Kestrova.exe on `database` once, holds its closing notice (both
    passes are done by then) and reads the process's peak resident size."""
    context.reset()
    context.install(database=database)
    program = support.PROGRAM_FOLDER + "\\Kestrova.exe"
    signal, signal_path = slot.new_signal()
    live = slot.start_driver("run", "--cwd", support.WORK_DIR, "--hold", "1=" + signal,
                             "--timeout", "300", program)
    held = live.wait_for("held", timeout=300)
    peak = process_memory(slot.prefix, "Kestrova.exe") if held else None
    signal_path.write_bytes(b"")
    run = live.finish(300)
    support.check_run(run, [support.CLOSING], 0)
    if peak is None:
        raise support.Failure("the Kestrova.exe process was not found under /proc")
    return peak


@contextlib.contextmanager
def wine_slot(place, driver, arch="win64"):
    """A slot in a prefix of its own made in `place` (emptied first), for
    the benchmark's runs under Wine: yields (slot, None), or (None, why)
    when Wine cannot be used here or does not start. The slot is closed
    and `place` removed afterwards."""
    try:
        winenv.wine_binary(arch)
    except RuntimeError as error:
        yield None, "Wine cannot be used: %s" % error
        return
    shutil.rmtree(place, ignore_errors=True)
    place.mkdir()
    slot = None
    try:
        try:
            print("  making a Wine prefix (%s)" % arch, flush=True)
            template = winenv.Template(place / "template", arch=arch).create()
            slot = winenv.Slot(template, place, "slot", str(driver))
        except Exception as error:  # Wine itself does not work here
            yield None, "Wine did not start: %s" % error
            return
        yield slot, None
    finally:
        if slot is not None:
            slot.close()
        shutil.rmtree(place, ignore_errors=True)


def run_wine(args, exe, driver, work, databases, native_cases, failures,
             memory_databases=(), floor_exe=None):
    """Kestrova.exe under Wine on the 100,000-row files. Only a wrong result
    of the program is a failure; a missing or broken Wine is a note."""
    result = WineResult(pe.file_processor(exe))
    with wine_slot(work / "wine", driver) as (slot, note):
        if note:
            result.note = note
            return result
        try:
            for _ in range(max(3, args.wine_repeat)):
                started = time.perf_counter()
                slot.driver("module")
                result.startup.append(time.perf_counter() - started)
            context = program.ProgramContext(slot, types.SimpleNamespace(exe=str(exe)))
            for fmt in args.formats:
                if (SMALL_ROWS, fmt) not in native_cases or floor_exe is None:
                    continue
                label = "Wine, %s rows %s" % (number(SMALL_ROWS), fmt)
                try:
                    ours, floor = time_small_under_wine(
                        slot, context, program, databases[(SMALL_ROWS, fmt)],
                        native_cases[(SMALL_ROWS, fmt)].book_digest, floor_exe,
                        max(args.wine_repeat, 11))
                except program.Failure as failure:
                    failures.append("%s: %s" % (label, failure))
                    print("  FAILED: " + failures[-1], flush=True)
                    slot.restart()
                    continue
                result.small.append((fmt, ours, floor))
                print("  %-20s Kestrova.exe %.3f s, the floor %.3f s (medians)" % (
                    label, statistics.median(ours), statistics.median(floor)), flush=True)
            for fmt in args.formats:
                label = "Wine, %s rows %s" % (number(WINE_ROWS), fmt)
                try:
                    notices, exits, floors = time_under_wine(
                        slot, context, program, databases[(WINE_ROWS, fmt)],
                        native_cases[(WINE_ROWS, fmt)].book_digest, args.wine_repeat,
                        floor_exe)
                except program.Failure as failure:  # the program's result is wrong
                    failures.append("%s: %s" % (label, failure))
                    print("  FAILED: " + failures[-1], flush=True)
                    slot.restart()  # ends a program left running
                    continue
                result.rows.append((fmt, notices, exits,
                                    native_cases[(WINE_ROWS, fmt)].median("ours"),
                                    floors))
                print("  %-20s closing notice %.2f s, exit %.2f s (medians)" % (
                    label, statistics.median(notices), statistics.median(exits)),
                    flush=True)
            for rows, database in memory_databases:
                try:
                    peak_rss = memory_under_wine(slot, context, program, database)
                except program.Failure as failure:
                    failures.append("Wine, %s rows, memory: %s" % (number(rows), failure))
                    print("  FAILED: " + failures[-1], flush=True)
                    slot.restart()
                    continue
                result.memory.append((rows, peak_rss))
                print("  Wine, %s rows: peak RSS %.1f MiB" % (number(rows), peak_rss / 1024),
                      flush=True)
        except Exception as error:  # Wine itself gave way
            result.note = "Wine stopped: %s" % error
    return result
