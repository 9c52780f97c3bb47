#!/usr/bin/env python3
"""Times the address book export against mdbtools and a plain read.

  run_bench.py [--sizes 500,10000,100000,1000000] [--formats jet4,jet3]
               [--repeat 5] [--build-dir build/release] [--no-build]
               [--wine] [--wine-repeat 3] [--windows-build-dir DIR ...]
               [--baseline COMMIT | --baseline-build DIR]
               [--smoke] [--out FILE] [--work DIR]

Builds kestrova-export and kestrova-bench-data (optimized), writes the
benchmark database for every size and format, then for each of them runs
side by side, one untimed warm-up run each and --repeat timed rounds:

  ours        kestrova-export FILE BOOK
  mdb-export  mdb-export -H FILE ID_TABLE > /dev/null
  cat         cat FILE > /dev/null

Wall time is taken around each command; the peak resident memory is the
command's own (see Launcher). With --wine, Kestrova.exe also runs under
Wine on the 100,000-row files, driven by the Wine suite's message-box
driver: the x86_64 build (build/windows) and the i686 build
(build/windows-x86), each in a 64-bit prefix, or the builds of the
--windows-build-dir options given; for each, the peak resident size of the
Kestrova.exe process (Wine's own share included) is also read at the
closing notice on the largest Jet4 file of --sizes and on a table of one
row. The results go to standard output and, as Markdown, to --out; without
--out, a full run (the standard sizes and both formats) writes
bench/RESULTS.md, any other run BUILD-DIR/bench/RESULTS.md, and the run
says where. --baseline COMMIT builds that commit's kestrova-export (in the
work folder) and times it in the same rounds; the results name it by its
commit. --smoke checks only that everything runs and the books agree: it
judges no target and adds no profile notes (CI runs it; a verdict needs a
real run on a quiet machine).

Nothing here judges speed: the exit status is 0 whether the targets are met
or not, 1 when a command fails or gives a wrong result (a failed export, an
empty book, books that differ between the formats or between runs), 2 when
the run cannot start (bad arguments, build failure, mdb-export missing).
"""

import argparse
import ctypes
import datetime
import hashlib
import os
import pathlib
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import types

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
import pe  # noqa: E402
DEFAULT_BUILD = ROOT / "build" / "release"
DEFAULT_WINDOWS_BUILD = ROOT / "build" / "windows"
DEFAULT_WINDOWS_BUILDS = [DEFAULT_WINDOWS_BUILD, ROOT / "build" / "windows-x86"]
DEFAULT_OUT = ROOT / "bench" / "RESULTS.md"
DEFAULT_SIZES = "500,10000,100000,1000000"
# The profile notes kept by hand, added at the end of the results.
PROFILE_NOTES = ROOT / "bench" / "PROFILE.md"
WINE_ROWS = 100_000
# The size of the address lists users really export: the program's fixed
# cost, timed natively and under Wine against the floor program.
SMALL_ROWS = 500
TARGET_ROWS = 1_000_000
FORMATS = ("jet4", "jet3")
MIB = 1024 * 1024
BUILD_JOBS = str(min(6, os.cpu_count() or 1))


class RunFailure(Exception):
    """A command failed or gave a wrong result: the run exits 1."""


class SetupFailure(Exception):
    """The run cannot start: it exits 2."""


# ---- launching and measuring -------------------------------------------------

class Launcher:
    """Runs a command and returns its wall time and its own peak resident
    memory.

    A child's ru_maxrss on Linux is at least the resident size of the
    process it was forked from at its exec (the kernel carries the old
    memory's high-water mark over), so a command started straight from
    this script would be charged this script's memory. Instead /bin/sh
    starts the command in the background and exits at once; the command is
    then a child of this script, which is made a child subreaper, and its
    rusage counts only the small shell's memory and its own. The command
    waits for a line on descriptor 3 before it starts, which this script
    sends once the shell has exited: a command that ended while the shell
    still ran could be reaped by the shell, leaving nothing to read. The
    wall time includes starting the shell (see overhead())."""

    PR_SET_CHILD_SUBREAPER = 36
    SCRIPT = ('exec 3<&0; { read -r _ <&3; exec 3<&-; exec "$@" </dev/null '
              '>"$KESTROVA_BENCH_STDOUT" 2>"$KESTROVA_BENCH_STDERR"; } & echo $!')

    def __init__(self, work):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.stderr_path = pathlib.Path(work) / "stderr.txt"
        self.active = False

    def __enter__(self):
        if self.libc.prctl(self.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise SetupFailure("prctl(PR_SET_CHILD_SUBREAPER) failed: %s" %
                               os.strerror(ctypes.get_errno()))
        self.active = True
        return self

    def __exit__(self, *exc):
        # Wine's processes must not become this script's orphans.
        self.libc.prctl(self.PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
        self.active = False

    def run(self, argv, stdout=os.devnull):
        """Returns (seconds, peak RSS KiB, exit code, standard error)."""
        assert self.active
        env = dict(os.environ, KESTROVA_BENCH_STDOUT=str(stdout),
                   KESTROVA_BENCH_STDERR=str(self.stderr_path))
        start = time.perf_counter()
        shell = subprocess.Popen(["/bin/sh", "-c", self.SCRIPT, "sh",
                                  *map(str, argv)], env=env,
                                 stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE)
        line = shell.stdout.readline()
        shell.stdout.close()
        shell.wait()
        pid = int(line)
        try:
            shell.stdin.write(b"go\n")
            shell.stdin.close()
            _, status, usage = os.wait4(pid, 0)
        except ChildProcessError:
            raise SetupFailure("could not collect the rusage of " + str(argv[0]))
        except BaseException:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
            raise
        seconds = time.perf_counter() - start
        text = self.stderr_path.read_text("utf-8", "replace")
        return seconds, usage.ru_maxrss, os.waitstatus_to_exitcode(status), text

    def overhead(self):
        """The median wall time of `true` started the same way."""
        return statistics.median(self.run(["true"])[0] for _ in range(21))


def said(stderr):
    """A command's standard error, for a failure message."""
    text = " ".join(stderr.split())
    return ": " + text[:500] if text else " (nothing on standard error)"


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for chunk in iter(lambda: stream.read(MIB), b""):
            digest.update(chunk)
    return digest.hexdigest()


# ---- building and databases --------------------------------------------------

def run_quietly(argv, what, cwd=ROOT):
    """Runs a build step; its output is shown only when it fails."""
    process = subprocess.run([str(a) for a in argv], cwd=cwd,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if process.returncode != 0:
        tail = process.stdout.decode("utf-8", "replace").splitlines()[-40:]
        raise SetupFailure("%s failed (%s):\n%s" % (
            what, " ".join(map(str, argv)), "\n".join(tail)))


def cache_value(build_dir, name):
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        return None
    for line in cache.read_text("utf-8", "replace").splitlines():
        if line.startswith(name + ":"):
            return line.partition("=")[2]
    return None


def build_native(build_dir):
    if build_dir == DEFAULT_BUILD:
        run_quietly(["cmake", "--preset", "release"], "configuring")
    elif not (build_dir / "CMakeCache.txt").is_file():
        run_quietly(["cmake", "-S", ROOT, "-B", build_dir,
                     "-DCMAKE_BUILD_TYPE=Release"], "configuring")
    # A folder configured otherwise is left as it is (it may be someone's
    # sanitizer build); the results say what it was.
    targets = ["kestrova-export", "kestrova-bench-data"]
    # The engine's passes one by one, for profiling (bench/CMakeLists.txt:
    # optimized builds with Google Benchmark only): built here so that it
    # keeps building.
    if has_profiling_target(build_dir):
        targets.append("kestrova_bench")
    print("  building %s" % ", ".join(targets), flush=True)
    run_quietly(["cmake", "--build", build_dir, "-j" + BUILD_JOBS, "--target",
                 *targets], "building")


def has_profiling_target(build_dir):
    found = cache_value(build_dir, "benchmark_DIR") or ""
    optimized = (cache_value(build_dir, "CMAKE_BUILD_TYPE") or "") in (
        "Release", "RelWithDebInfo")
    sanitized = (cache_value(build_dir, "KESTROVA_SANITIZE") or "").upper() in (
        "ON", "1", "TRUE")
    return (optimized and not sanitized and bool(found) and
            not found.endswith("NOTFOUND"))


def source_commit(source_dir):
    """The commit a source folder is checked out at ("abc1234 subject",
    with "+ local changes" when it has some), or None outside git."""
    def git(*argv):
        process = subprocess.run(["git", "-C", str(source_dir), *argv],
                                 capture_output=True, text=True)
        return process.stdout.strip() if process.returncode == 0 else None
    described = git("log", "-1", "--format=%h (%s)")
    if not described:
        return None
    if git("status", "--porcelain", "--untracked-files=no"):
        described += " + local changes"
    return described


def build_baseline(commit, work):
    """Builds kestrova-export of COMMIT (optimized) from `git archive` in
    the work folder; returns (its path, "commit abc1234 subject")."""
    described = subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%h (%s)",
                                commit], capture_output=True, text=True)
    if described.returncode != 0:
        raise SetupFailure("--baseline: no commit %r here" % commit)
    source = work / "baseline-source"
    shutil.rmtree(source, ignore_errors=True)
    source.mkdir(parents=True)
    print("  building the baseline, commit %s" % described.stdout.strip(), flush=True)
    archive = subprocess.Popen(["git", "-C", str(ROOT), "archive", commit],
                               stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", str(source)], stdin=archive.stdout, check=True)
    archive.stdout.close()
    if archive.wait() != 0:
        raise SetupFailure("--baseline: git archive %s failed" % commit)
    build = source / "build" / "release"
    run_quietly(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release"],
                "configuring the baseline")
    run_quietly(["cmake", "--build", build, "-j" + BUILD_JOBS, "--target",
                 "kestrova-export"], "building the baseline")
    return export_command(build), "commit " + described.stdout.strip()


def build_commit(build_dir):
    """Names the commit a build folder was configured from."""
    source = cache_value(build_dir, "CMAKE_HOME_DIRECTORY")
    commit = source_commit(source) if source else None
    return ("commit " + commit) if commit else (
        "an unknown commit (%s is not a git checkout)" % (source or build_dir))


def describe_build(build_dir):
    kind = cache_value(build_dir, "CMAKE_BUILD_TYPE") or "unknown type"
    try:
        shown = build_dir.relative_to(ROOT)
    except ValueError:
        shown = build_dir
    text = "%s (%s" % (shown, kind)
    if (cache_value(build_dir, "KESTROVA_SANITIZE") or "").upper() in ("ON", "1", "TRUE"):
        text += ", with sanitizers"
    text += ")"
    if kind != "Release":
        text += " — not an optimized build: the times say little"
    return text


def database_path(work, rows, fmt):
    return work / ("bench-%d-%s.mdb" % (rows, fmt))


def make_database(generator, work, rows, fmt, reuse):
    path = database_path(work, rows, fmt)
    if reuse and path.is_file():
        print("  reusing %s" % path.name, flush=True)
        return path
    partial = path.with_suffix(".partial")
    started = time.perf_counter()
    process = subprocess.run([str(generator), str(rows), fmt, str(partial)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if process.returncode != 0:
        partial.unlink(missing_ok=True)
        raise RunFailure("kestrova-bench-data %d %s exited %d%s" % (
            rows, fmt, process.returncode,
            said(process.stderr.decode("utf-8", "replace"))))
    partial.replace(path)
    print("  wrote %s (%.1f MiB) in %.1f s" % (
        path.name, path.stat().st_size / MIB, time.perf_counter() - started),
        flush=True)
    return path


# ---- the native measurement --------------------------------------------------

class Case:
    """One size and format: its timings and the digest of its book."""

    def __init__(self, rows, fmt, path):
        self.rows, self.fmt, self.path = rows, fmt, path
        self.file_size = path.stat().st_size
        names = ("ours", "ours-memory", "mdb-export", "cat", "baseline")
        self.seconds = {name: [] for name in names}
        self.rss_kib = {name: [] for name in names}
        self.book_digest = None
        self.failure = None

    def median(self, name):
        return statistics.median(self.seconds[name])

    def minimum(self, name):
        return min(self.seconds[name])

    def peak_rss(self, name):
        return max(self.rss_kib[name]) * 1024


def memory_book_folder():
    """A fresh folder on /dev/shm (a memory file system), or None."""
    shm = pathlib.Path("/dev/shm")
    if not shm.is_dir() or not os.access(shm, os.W_OK):
        return None
    return pathlib.Path(tempfile.mkdtemp(prefix="kestrova-bench-", dir=shm))


def measure(launcher, export, case, repeat, work, baseline=None):
    label = "%s rows %s" % (number(case.rows), case.fmt)

    def export_with(program, book):
        book.unlink(missing_ok=True)
        seconds, rss, code, err = launcher.run([program, case.path, book])
        if code != 0:
            raise RunFailure("%s: kestrova-export exited %d%s" % (label, code, said(err)))
        if not book.is_file():
            raise RunFailure("%s: kestrova-export wrote no book" % label)
        if case.rows > 0 and book.stat().st_size == 0:
            raise RunFailure("%s: the book is empty" % label)
        digest = file_digest(book)
        if case.book_digest is None:
            case.book_digest = digest
        elif digest != case.book_digest:
            raise RunFailure("%s: the book differs from one run to the next%s" % (
                label, "" if program == export else " (or from the baseline's)"))
        return seconds, rss

    def ours():
        return export_with(export, work / ("book-%d-%s.adr" % (case.rows, case.fmt)))

    def earlier():
        return export_with(baseline, work / ("baseline-%d-%s.adr" % (case.rows, case.fmt)))

    def other(name, argv):
        def run():
            seconds, rss, code, err = launcher.run(argv)
            if code != 0:
                raise RunFailure("%s: %s exited %d%s" % (label, name, code, said(err)))
            return seconds, rss
        return run

    commands = [("ours", ours)]
    memory_folder = memory_book_folder() if case.rows == SMALL_ROWS else None
    if memory_folder is not None:
        # The same export with the book on a memory file system, where the
        # two fsync calls that keep the earlier book safe wait for no disk:
        # what is left is the program's own cost.
        def ours_in_memory():
            return export_with(export, memory_folder / ("book-%d-%s.adr" % (
                case.rows, case.fmt)))
        commands.append(("ours-memory", ours_in_memory))
    commands += [("mdb-export", other("mdb-export", ["mdb-export", "-H", case.path, "ID_TABLE"])),
                ("cat", other("cat", ["cat", case.path]))]
    if baseline is not None:
        commands.append(("baseline", earlier))
    for _, command in commands:  # warm-up: page cache, code, allocator
        command()
    for round_number in range(repeat):
        # Each round starts with another command, so that no command always
        # follows the same one.
        shift = round_number % len(commands)
        for name, command in commands[shift:] + commands[:shift]:
            seconds, rss = command()
            case.seconds[name].append(seconds)
            case.rss_kib[name].append(rss)
    if memory_folder is not None:
        shutil.rmtree(memory_folder, ignore_errors=True)
    print("  %-20s ours %.3f s, mdb-export %.3f s, cat %.3f s%s (medians)" % (
        label, case.median("ours"), case.median("mdb-export"), case.median("cat"),
        ", baseline %.3f s" % case.median("baseline") if baseline else ""),
        flush=True)


# ---- Wine ----------------------------------------------------------------------

class WineResult:
    def __init__(self, processor=""):
        self.processor = processor  # of the Kestrova.exe timed
        self.note = None          # why the part was skipped, if it was
        self.startup = []         # seconds of the driver alone
        self.rows = []            # (format, notice seconds, exit seconds, native median)
        self.memory = []          # (rows, peak RSS KiB)
        self.small = []           # (format, Kestrova.exe exits, floor exits)


def build_windows(windows_dir, no_build):
    if no_build:
        return None
    try:
        if not (windows_dir / "CMakeCache.txt").is_file():
            if windows_dir.parent == ROOT / "build" and windows_dir.name in (
                    "windows", "windows-x86"):
                run_quietly(["cmake", "--preset", windows_dir.name],
                            "configuring the Windows build")
            else:
                toolchain = "i686" if windows_dir.name.endswith("x86") else "x86_64"
                run_quietly(["cmake", "-S", ROOT, "-B", windows_dir,
                             "-DCMAKE_BUILD_TYPE=Release",
                             "-DCMAKE_TOOLCHAIN_FILE=%s" % (
                                 ROOT / "cmake" / ("mingw-w64-%s.cmake" % toolchain))],
                            "configuring the Windows build")
        run_quietly(["cmake", "--build", windows_dir, "-j" + BUILD_JOBS, "--target",
                     "Kestrova", "kestrova_e2e_driver", "kestrova_notice_floor"],
                    "the Windows build")
    except SetupFailure as problem:
        return str(problem).splitlines()[0]
    return None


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


def run_wine(args, exe, driver, work, databases, native_cases, failures,
             memory_databases=(), floor_exe=None):
    """Kestrova.exe under Wine on the 100,000-row files. Only a wrong result
    of the program is a failure; a missing or broken Wine is a note."""
    result = WineResult(pe.file_processor(exe))
    # The suite's notices and its placing of the program (the harness
    # itself, winenv, is in scripts/lib).
    sys.path.insert(0, str(ROOT / "tests" / "e2e"))
    try:
        import winenv
        import support
        import scenarios
        winenv.wine_binary()
    except (ImportError, RuntimeError) as error:
        result.note = "Wine cannot be used: %s" % error
        return result

    place = work / "wine"
    shutil.rmtree(place, ignore_errors=True)
    place.mkdir()
    slot = None
    try:
        try:
            print("  making a Wine prefix", flush=True)
            template = winenv.Template(place / "template").create()
            slot = winenv.Slot(template, place, "slot", str(driver))
        except Exception as error:  # Wine itself does not work here
            result.note = "Wine did not start: %s" % error
            return result
        try:
            for _ in range(max(3, args.wine_repeat)):
                started = time.perf_counter()
                slot.driver("module")
                result.startup.append(time.perf_counter() - started)
            context = scenarios.Context(slot, types.SimpleNamespace(exe=str(exe)))
            for fmt in args.formats:
                if (SMALL_ROWS, fmt) not in native_cases or floor_exe is None:
                    continue
                label = "Wine, %s rows %s" % (number(SMALL_ROWS), fmt)
                try:
                    ours, floor = time_small_under_wine(
                        slot, context, support, databases[(SMALL_ROWS, fmt)],
                        native_cases[(SMALL_ROWS, fmt)].book_digest, floor_exe,
                        max(args.wine_repeat, 11))
                except support.Failure as failure:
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
                        slot, context, support, databases[(WINE_ROWS, fmt)],
                        native_cases[(WINE_ROWS, fmt)].book_digest, args.wine_repeat,
                        floor_exe)
                except support.Failure as failure:  # the program's result is wrong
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
                    peak_rss = memory_under_wine(slot, context, support, database)
                except support.Failure as failure:
                    failures.append("Wine, %s rows, memory: %s" % (number(rows), failure))
                    print("  FAILED: " + failures[-1], flush=True)
                    slot.restart()
                    continue
                result.memory.append((rows, peak_rss))
                print("  Wine, %s rows: peak RSS %.1f MiB" % (number(rows), peak_rss / 1024),
                      flush=True)
        except Exception as error:  # Wine itself gave way
            result.note = "Wine stopped: %s" % error
    finally:
        if slot is not None:
            slot.close()
        shutil.rmtree(place, ignore_errors=True)
    return result


# ---- the report -----------------------------------------------------------------

def cpu_model():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.partition(":")[2].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def number(rows):
    return "{:,}".format(rows)


def ratio(a, b):
    return "%.2f" % (a / b) if b > 0 else "–"


def target_line(what, value, limit, unit, detail):
    if value <= limit:
        return "- %s: **met** — %s" % (what, detail)
    over = value - limit
    return "- %s: **missed** by %s %s (%.0f %% over the limit) — %s" % (
        what, ("%.3f" if unit == "s" else "%.2f") % over, unit,
        100 * over / limit if limit > 0 else float("inf"), detail)


def growth_base(sizes):
    """The size the growth of the cost per row is measured from: the
    smallest from 10,000 rows up, where the fixed cost is no longer most
    of the time."""
    return min([s for s in sizes if s >= 10_000] or sizes)


def speed_target(case):
    ours, theirs = case.median("ours"), case.median("mdb-export")
    return target_line(
        "ours ≤ 0.5 × mdb-export, %s" % case.fmt, ours, 0.5 * theirs, "s",
        "ours %.3f s, mdb-export %.3f s: %s × (limit %.3f s)" % (
            ours, theirs, ratio(ours, theirs), 0.5 * theirs))


def memory_target(case):
    rss, size = case.peak_rss("ours") / MIB, case.file_size / MIB
    return target_line(
        "peak RSS ≤ 0.5 × file size, %s" % case.fmt, rss, 0.5 * size, "MiB",
        "%.2f MiB for a %.2f MiB file: %s × (limit %.2f MiB)" % (
            rss, size, ratio(rss, size), 0.5 * size))


def report(args, build_text, overhead, cases, wines, failures):
    now = datetime.datetime.now().astimezone()
    out = ["# Export benchmark", ""]
    out.append("Machine: %d cores, %s; %s; %s." % (
        os.cpu_count() or 0, cpu_model(), platform.platform(terse=True),
        now.strftime("%Y-%m-%d %H:%M %Z")))
    out.append("")
    out.append("Build %s. Each command ran once untimed (warm page cache), then "
               "%d timed round(s), the commands taking turns. Times are wall "
               "seconds and include starting the command (%.1f ms for `true`). "
               "Peak RSS is the command's own (`wait4`)." % (
                   build_text, args.repeat, overhead * 1000))
    out.append("")
    out.append("ours: `kestrova-export FILE BOOK`; mdb-export: "
               "`mdb-export -H FILE ID_TABLE > /dev/null`; cat: `cat FILE > /dev/null`.")
    out.append("")
    header = ["rows", "format", "file MiB", "ours min s", "ours median s",
              "mdb-export min s", "mdb-export median s", "cat min s", "cat median s",
              "ours / mdb-export", "ours / cat", "ours peak RSS MiB", "RSS / file",
              "mdb-export peak RSS MiB", "µs per row", "per row vs %s" % number(
                  growth_base(args.sizes))]
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "|".join("---" if i < 2 else "---:" for i in range(len(header))) + "|")
    smallest = {}
    for case in cases:
        if case.failure or not case.seconds["ours"]:
            out.append("| %s | %s | %.1f | failed |%s" % (
                number(case.rows), case.fmt, case.file_size / MIB, " |" * (len(header) - 4)))
            continue
        per_row = case.median("ours") / case.rows * 1e6 if case.rows else 0.0
        if case.rows >= growth_base(args.sizes):
            smallest.setdefault(case.fmt, per_row)
        base = smallest.get(case.fmt, 0.0)
        out.append("| " + " | ".join([
            number(case.rows), case.fmt, "%.1f" % (case.file_size / MIB),
            "%.3f" % case.minimum("ours"), "%.3f" % case.median("ours"),
            "%.3f" % case.minimum("mdb-export"), "%.3f" % case.median("mdb-export"),
            "%.3f" % case.minimum("cat"), "%.3f" % case.median("cat"),
            ratio(case.median("ours"), case.median("mdb-export")),
            ratio(case.median("ours"), case.median("cat")),
            "%.1f" % (case.peak_rss("ours") / MIB),
            ratio(case.peak_rss("ours"), case.file_size),
            "%.1f" % (case.peak_rss("mdb-export") / MIB),
            "%.3f" % per_row, ratio(per_row, base)]) + " |")
    out.append("")
    measured = [c for c in cases if not c.failure and c.seconds["ours"] and c.rows]
    growth_lines = []
    for fmt in args.formats:
        series = [c for c in measured if c.fmt == fmt and
                  c.rows >= growth_base(args.sizes)]
        if len(series) >= 2:
            first, last = series[0], series[-1]
            growth = (last.median("ours") / last.rows) / (first.median("ours") / first.rows)
            growth_lines.append("Per-row time growth, %s, %s → %s rows: × %.2f." % (
                fmt, number(first.rows), number(last.rows), growth))
    if growth_lines:
        out += growth_lines + [""]
    if args.smoke:
        out.append("A smoke run: it checks that the export runs and the books "
                   "agree, and judges no target (that needs a real run on a "
                   "quiet machine).")
        if failures:
            out += ["", "## Failures", ""]
            out += ["- " + f.replace("\n", " ") for f in failures]
        return "\n".join(out) + "\n"
    small = [c for c in measured if c.rows == SMALL_ROWS]
    if small:
        out.append("## Target at %s rows, natively" % number(SMALL_ROWS))
        out.append("")
        for case in small:
            out.append(target_line(
                "ours ≤ mdb-export, %s" % case.fmt, case.median("ours"),
                case.median("mdb-export"), "s", "ours %.4f s, mdb-export %.4f s: %s ×" % (
                    case.median("ours"), case.median("mdb-export"),
                    ratio(case.median("ours"), case.median("mdb-export")))))
        in_memory = [c for c in small if c.seconds["ours-memory"]]
        if in_memory:
            out.append("")
            out.append("The same export with the book written to a memory file "
                       "system (`/dev/shm`), in the same rounds: the difference "
                       "is the two `fsync` calls (the book, then its folder after "
                       "the rename), which wait for the disk.")
            out.append("")
            for case in in_memory:
                out.append("- %s: ours with the book in memory %.4f s, on disk "
                           "%.4f s, mdb-export %.4f s: %s × mdb-export" % (
                               case.fmt, case.median("ours-memory"),
                               case.median("ours"), case.median("mdb-export"),
                               ratio(case.median("ours-memory"),
                                     case.median("mdb-export"))))
        out.append("")
    out.append("## Targets at %s rows" % number(TARGET_ROWS))
    out.append("")
    at_target = [c for c in measured if c.rows == TARGET_ROWS]
    if at_target:
        out += [speed_target(c) for c in at_target]
        out += [memory_target(c) for c in at_target]
    else:
        out.append("Not measured: %s rows were not among the sizes." % number(TARGET_ROWS))
        largest = [c for c in measured if c.rows == max(c.rows for c in measured)]
        if largest:
            out.append("")
            out.append("The same measures at %s rows, for orientation only:" %
                       number(largest[0].rows))
            out.append("")
            out += [speed_target(c) for c in largest]
            out += [memory_target(c) for c in largest]
    if args.baseline_name:
        out.append("")
        out.append("## Beside the baseline")
        out.append("")
        out.append("baseline: `kestrova-export` of %s (Release), timed in the same "
                   "rounds (its book must equal ours)." % args.baseline_name)
        out.append("")
        out.append("| rows | format | baseline median s | ours median s | ours / baseline "
                   "| baseline peak RSS MiB | ours peak RSS MiB |")
        out.append("|---|---|---:|---:|---:|---:|---:|")
        for case in measured:
            if not case.seconds["baseline"]:
                continue
            out.append("| %s | %s | %.3f | %.3f | %s | %.1f | %.1f |" % (
                number(case.rows), case.fmt, case.median("baseline"),
                case.median("ours"), ratio(case.median("ours"), case.median("baseline")),
                case.peak_rss("baseline") / MIB, case.peak_rss("ours") / MIB))
        out.append("")
        for case in measured:
            if case.rows == max(c.rows for c in measured) and case.seconds["baseline"]:
                out.append(target_line(
                    "ours ≤ 1.1 × baseline, %s" % case.fmt, case.median("ours"),
                    1.1 * case.median("baseline"), "s",
                    "ours %.3f s, baseline %.3f s: %s ×" % (
                        case.median("ours"), case.median("baseline"),
                        ratio(case.median("ours"), case.median("baseline")))))
    for wine in wines:
        out.append("")
        out.append("## Under Wine: the %s Kestrova.exe, %s rows" % (
            wine.processor or "", number(WINE_ROWS)))
        out.append("")
        if wine.note:
            out.append(("Stopped: %s." if wine.rows else "Skipped: %s.") %
                       wine.note.rstrip("."))
            out.append("")
        if wine.rows:
            out.append("Timed from starting the driver under Wine (a warm wineserver) "
                       "to the closing notice's appearance, and to the process exit "
                       "after the driver pressed OK; both polled every 20 ms. "
                       "Wine starting the driver alone: median %.2f s. "
                       "One untimed warm-up run, then %d round(s); each book checked "
                       "against the native build's." % (
                           statistics.median(wine.startup), args.wine_repeat))
            out.append("")
            out.append("| format | to closing notice min s | median s "
                       "| to exit min s | median s | floor to exit median s "
                       "| native ours median s |")
            out.append("|---|---:|---:|---:|---:|---:|---:|")
            for fmt, notices, exits, native, floors in wine.rows:
                out.append("| %s | %.2f | %.2f | %.2f | %.2f | %s | %.3f |" % (
                    fmt, min(notices), statistics.median(notices), min(exits),
                    statistics.median(exits),
                    "%.2f" % statistics.median(floors) if floors else "–", native))
            out.append("")
            floored = [row for row in wine.rows if row[4]]
            if floored:
                out.append("The floor program (`kestrova_notice_floor.exe`: the same "
                           "closing notice and nothing else) ran in the same rounds. "
                           "The native command shows no notice, so the export's own "
                           "time under Wine is Kestrova.exe's time to the exit less "
                           "the floor's: that is the figure the target is judged on. "
                           "Less Wine's start alone (the driver's own run) it also "
                           "counts the notice's set-up, shown for comparison.")
                out.append("")
            for fmt, notices, exits, native, floors in wine.rows:
                if floors:
                    own = statistics.median(exits) - statistics.median(floors)
                    out.append(target_line(
                        "under Wine ≤ 1.5 × native, %s" % fmt, own, 1.5 * native, "s",
                        "%.3f s to the exit less the floor's %.3f s = %.3f s, native "
                        "%.3f s: %s ×" % (statistics.median(exits),
                                          statistics.median(floors), own, native,
                                          ratio(own, native))))
                # Wine's own start (the driver alone) is not the program's.
                own = statistics.median(exits) - statistics.median(wine.startup)
                detail = ("%.3f s to the exit less Wine's start %.3f s = %.3f s, "
                          "native %.3f s: %s ×" % (
                              statistics.median(exits), statistics.median(wine.startup),
                              own, native, ratio(own, native)))
                if floors:
                    out.append("- for comparison, %s less Wine's start only: %s" % (
                        fmt, detail))
                else:
                    out.append(target_line("under Wine ≤ 1.5 × native, %s" % fmt, own,
                                           1.5 * native, "s", detail))
        if wine.small:
            out.append("")
            out.append("### %s rows against the floor" % number(SMALL_ROWS))
            out.append("")
            out.append("The floor is `kestrova_notice_floor.exe`, which shows the same "
                       "closing notice (title, text, icon, manifest) and exits. Each "
                       "timed from starting the driver to the exit after OK, the two "
                       "taking turns at going first; each book checked against the "
                       "native build's.")
            out.append("")
            out.append("| format | Kestrova.exe min s | median s | floor min s "
                       "| median s | Kestrova.exe / floor |")
            out.append("|---|---:|---:|---:|---:|---:|")
            for fmt, ours, floor in wine.small:
                out.append("| %s | %.3f | %.3f | %.3f | %.3f | %s |" % (
                    fmt, min(ours), statistics.median(ours), min(floor),
                    statistics.median(floor),
                    ratio(statistics.median(ours), statistics.median(floor))))
            out.append("")
            for fmt, ours, floor in wine.small:
                out.append(target_line(
                    "Kestrova.exe ≤ 1.05 × the floor, %s" % fmt, statistics.median(ours),
                    1.05 * statistics.median(floor), "s", "%.3f s against %.3f s: %s ×" % (
                        statistics.median(ours), statistics.median(floor),
                        ratio(statistics.median(ours), statistics.median(floor)))))
        if wine.memory:
            out.append("")
            out.append("Peak resident size of the Kestrova.exe process at its closing "
                       "notice (Jet4; /proc's VmHWM of the Wine process, so Wine's own "
                       "share is in it: the one-row table shows that share):")
            out.append("")
            out.append("| rows | peak RSS MiB | over the one-row table MiB |")
            out.append("|---:|---:|---:|")
            base = wine.memory[0][1]
            for rows, peak_rss in wine.memory:
                out.append("| %s | %.1f | %.1f |" % (number(rows), peak_rss / 1024,
                                                    (peak_rss - base) / 1024))
    if failures:
        out.append("")
        out.append("## Failures")
        out.append("")
        out += ["- " + f.replace("\n", " ") for f in failures]
    return "\n".join(out) + "\n"


# ---- main -----------------------------------------------------------------------

def parse_list(text, convert, what):
    try:
        items = [convert(item.strip()) for item in text.split(",") if item.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError("not a list of %s: %r" % (what, text))
    if not items:
        raise argparse.ArgumentTypeError("no %s given" % what)
    return items


def sizes_argument(text):
    sizes = parse_list(text, int, "row counts")
    if any(s < 1 for s in sizes):
        raise argparse.ArgumentTypeError("row counts must be positive")
    return sorted(set(sizes))


def formats_argument(text):
    formats = parse_list(text, str.lower, "formats")
    for fmt in formats:
        if fmt not in FORMATS:
            raise argparse.ArgumentTypeError("unknown format %r (jet4, jet3)" % fmt)
    return list(dict.fromkeys(formats))


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0].strip(),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", type=sizes_argument,
                        default=sizes_argument(DEFAULT_SIZES))
    parser.add_argument("--formats", type=formats_argument, default=list(FORMATS))
    parser.add_argument("--repeat", type=positive, default=5)
    parser.add_argument("--build-dir", type=pathlib.Path, default=DEFAULT_BUILD)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--wine", action="store_true",
                        help="also time Kestrova.exe under Wine (100,000 rows)")
    parser.add_argument("--wine-repeat", type=positive, default=3)
    parser.add_argument("--windows-build-dir", type=pathlib.Path, action="append",
                        help="a Windows build to time under Wine (repeatable; "
                        "default: build/windows and build/windows-x86)")
    parser.add_argument("--out", type=pathlib.Path,
                        help="where the Markdown results go (default: bench/RESULTS.md "
                             "for a full run, else BUILD-DIR/bench/RESULTS.md)")
    parser.add_argument("--smoke", action="store_true",
                        help="check only that it runs and the books agree: no "
                             "verdicts, no profile notes")
    baseline = parser.add_mutually_exclusive_group()
    baseline.add_argument("--baseline", metavar="COMMIT",
                          help="also time the kestrova-export of this commit, "
                               "built in the work folder, in the same rounds")
    baseline.add_argument("--baseline-build", type=pathlib.Path,
                          help="also time this build's kestrova-export (built there "
                               "already), in the same rounds")
    parser.add_argument("--work", type=pathlib.Path,
                        help="keep the databases here and reuse those already there")
    args = parser.parse_args(argv)
    if args.smoke and args.wine:
        parser.error("--smoke runs natively only (no --wine)")
    args.build_dir = args.build_dir.resolve()
    args.out_given = args.out is not None
    if args.out is None:
        full = (args.sizes == sizes_argument(DEFAULT_SIZES) and
                sorted(args.formats) == sorted(FORMATS) and not args.smoke)
        args.out = DEFAULT_OUT if full else args.build_dir / "bench" / "RESULTS.md"
    args.out = args.out.resolve()
    args.windows_build_dir = [d.resolve() for d in
                              args.windows_build_dir or DEFAULT_WINDOWS_BUILDS]
    if args.baseline_build:
        args.baseline_build = args.baseline_build.resolve()
    return args


def shown_path(path):
    try:
        return str(path.relative_to(ROOT))
    except ValueError:
        return str(path)


def export_command(build_dir):
    """kestrova-export in a build folder: tools/export/, or src/run/ in a
    build of a commit older than that folder (a baseline)."""
    for place in (("tools", "export"), ("src", "run")):
        command = build_dir.joinpath(*place, "kestrova-export")
        if command.exists():
            return command
    return build_dir / "tools" / "export" / "kestrova-export"


def main(argv):
    args = parse_arguments(argv)
    if not sys.platform.startswith("linux"):
        print("run_bench: runs on Linux only", file=sys.stderr)
        return 2
    failures = []
    if args.work:
        work = args.work.resolve()
        work.mkdir(parents=True, exist_ok=True)
    else:
        work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-bench-"))
    try:
        if shutil.which("mdb-export") is None:
            raise SetupFailure("mdb-export not found (scripts/setup.sh installs mdbtools)")
        if not args.no_build:
            print("== building in %s" % args.build_dir, flush=True)
            build_native(args.build_dir)
        export = export_command(args.build_dir)
        generator = args.build_dir / "bench" / "kestrova-bench-data"
        baseline = None
        args.baseline_name = None
        if args.baseline:
            baseline, args.baseline_name = build_baseline(args.baseline, work)
        elif args.baseline_build:
            baseline = export_command(args.baseline_build)
            args.baseline_name = build_commit(args.baseline_build)
        for tool in (export, generator) + ((baseline,) if baseline else ()):
            if not os.access(tool, os.X_OK):
                raise SetupFailure("%s is not built" % tool)

        wine = None  # a WineResult when the Wine part is skipped as a whole
        wine_builds = []  # (Kestrova.exe, driver, the floor program)
        if args.wine:
            print("== Windows builds", flush=True)
            for windows_dir in args.windows_build_dir:
                wine_exe, wine_driver, skipped = prepare_wine(windows_dir, args.no_build)
                if skipped:
                    wine = WineResult()
                    wine.note = skipped
                    print("  Wine skipped: " + skipped, flush=True)
                    break
                wine_builds.append((wine_exe, wine_driver, windows_dir / "tests" / "e2e" /
                                    "kestrova_notice_floor.exe"))

        print("== databases in %s" % work, flush=True)
        wanted = [(rows, fmt) for rows in args.sizes for fmt in args.formats]
        memory_sizes = []
        if args.wine and wine is None:
            wanted += [(rows, fmt) for rows in (SMALL_ROWS, WINE_ROWS)
                       for fmt in args.formats if (rows, fmt) not in wanted]
            memory_sizes = sorted({1, max(args.sizes)})
            wanted += [(rows, "jet4") for rows in memory_sizes
                       if (rows, "jet4") not in wanted]
        databases = {}
        for rows, fmt in wanted:
            databases[(rows, fmt)] = make_database(generator, work, rows, fmt,
                                                   reuse=args.work is not None)

        print("== timing (%d round(s))" % args.repeat, flush=True)
        cases = []
        wine_native = {}
        with Launcher(work) as launcher:
            overhead = launcher.overhead()
            for rows in args.sizes:
                for fmt in args.formats:
                    case = Case(rows, fmt, databases[(rows, fmt)])
                    cases.append(case)
                    try:
                        measure(launcher, export, case, args.repeat, work, baseline)
                    except RunFailure as failure:
                        case.failure = str(failure)
                        failures.append(case.failure)
                        print("  FAILED: " + case.failure, flush=True)
                books = [c for c in cases if c.rows == rows and not c.failure]
                if len({c.book_digest for c in books}) > 1:
                    failures.append("%s rows: the books of %s differ" % (
                        number(rows), " and ".join(c.fmt for c in books)))
                    print("  FAILED: " + failures[-1], flush=True)
            if args.wine and wine is None:
                for rows in (SMALL_ROWS, WINE_ROWS):
                    for fmt in args.formats:
                        known = [c for c in cases if c.rows == rows and c.fmt == fmt]
                        if known:
                            wine_native[(rows, fmt)] = known[0]
                        else:  # one native run for the reference book
                            case = Case(rows, fmt, databases[(rows, fmt)])
                            try:
                                measure(launcher, export, case, 1, work)
                                wine_native[(rows, fmt)] = case
                            except RunFailure as failure:
                                failures.append(str(failure))

        wines = [wine] if wine is not None else []
        if args.wine and wine is None:
            memory_databases = [(rows, databases[(rows, "jet4")]) for rows in memory_sizes]
            for wine_exe, wine_driver, floor_exe in wine_builds:
                print("== Wine: %s" % wine_exe, flush=True)
                if len(wine_native) == 2 * len(args.formats):
                    result = run_wine(args, wine_exe, wine_driver, work, databases,
                                      wine_native, failures, memory_databases,
                                      floor_exe)
                else:
                    result = WineResult(pe.file_processor(wine_exe))
                    result.note = ("the native export failed, so there is no book to "
                                   "compare with")
                if result.note:
                    print("  Wine skipped: " + result.note, flush=True)
                wines.append(result)

        text = report(args, "%s, %s" % (describe_build(args.build_dir),
                                        build_commit(args.build_dir)),
                      overhead, cases, wines,
                      failures)
        if PROFILE_NOTES.is_file() and not args.smoke:
            text += "\n" + PROFILE_NOTES.read_text(encoding="utf-8")
        print()
        print(text, end="")
        args.out.parent.mkdir(parents=True, exist_ok=True)
        args.out.write_text(text, encoding="utf-8")
        print("results written to %s" % shown_path(args.out))
        if not args.out_given and args.out != DEFAULT_OUT:
            print("(bench/RESULTS.md is left as it is: a full run of the standard "
                  "sizes writes it, or --out bench/RESULTS.md)")
        if args.smoke:
            print("smoke run: %s" % ("every command ran and the books agree" if not
                                     failures else "FAILED (see above)"))
    except SetupFailure as problem:
        print("run_bench: %s" % problem, file=sys.stderr)
        return 2
    except RunFailure as failure:
        print("run_bench: FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if args.work:
            print("work folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
