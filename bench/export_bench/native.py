"""The native timing: each command run side by side in rounds, its wall
time and its own peak resident memory."""

import ctypes
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from .common import SMALL_ROWS, RunFailure, SetupFailure, file_digest, number, said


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


class Case:
    """One size and format: its timings and the digest of its book."""

    def __init__(self, rows, fmt, path, shape="bench"):
        self.rows, self.fmt, self.path, self.shape = rows, fmt, path, shape
        self.file_size = path.stat().st_size
        names = ("ours", "ours-memory", "mdb-export", "cat", "baseline", "floor")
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


def measure(launcher, export, case, repeat, work, baseline=None, floor=None):
    label = "%s rows %s" % (number(case.rows), case.fmt)
    if case.shape != "bench":
        label = "%s, %s" % (case.shape, label)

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
        return export_with(export, work / ("book-%s-%d-%s.adr" % (
            case.shape, case.rows, case.fmt)))

    def earlier():
        return export_with(baseline, work / ("baseline-%s-%d-%s.adr" % (
            case.shape, case.rows, case.fmt)))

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
    if floor is not None:  # the sorting floor (floor.py)
        commands.append(("floor", floor))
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
    print("  %-30s ours %.3f s, mdb-export %.3f s, cat %.3f s%s (medians)" % (
        label, case.median("ours"), case.median("mdb-export"), case.median("cat"),
        (", baseline %.3f s" % case.median("baseline") if baseline else "") +
        (", floor %.3f s" % case.median("floor") if floor else "")),
        flush=True)
