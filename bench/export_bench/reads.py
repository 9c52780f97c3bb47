"""The reads of the export, counted where they meet the system: the
FileSource's ReadAt calls and the bytes they asked for, through
kestrova-read-count (bench/read_count_main.cc), run once per table,
untimed, after the timed rounds."""

import subprocess

from .common import MIB, RunFailure, number, said

# One sequential read of the file in calls of this size is the yardstick.
SEQUENTIAL_CALL = 256 * 1024
# The targets: bytes read at most this many times the file, calls at most
# this many times those of one sequential read.
BYTES_LIMIT = 2.0
CALLS_LIMIT = 3.0


def counter_command(build_dir):
    return build_dir / "bench" / "kestrova-read-count"


def count(build_dir, case, work):
    """Sets case.reads to {"calls", "bytes", "opens", "runs"}."""
    book = work / ("reads-%s-%d-%s.adr" % (case.shape, case.rows, case.fmt))
    process = subprocess.run([str(counter_command(build_dir)), str(case.path),
                              str(book)], capture_output=True, text=True)
    book.unlink(missing_ok=True)
    if process.returncode != 0:
        raise RunFailure("%s rows %s: kestrova-read-count exited %d%s" % (
            number(case.rows), case.fmt, process.returncode, said(process.stderr)))
    words = process.stdout.split()
    case.reads = {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def sequential_calls(file_size):
    return max(1, -(-file_size // SEQUENTIAL_CALL))


def table(cases, judge=True):
    """The Markdown table of the reads of every counted case, and (when
    `judge`) the verdicts on the two targets."""
    counted = [c for c in cases if getattr(c, "reads", None) and not c.failure]
    if not counted:
        return []
    out = ["## Reads", "",
           "Counted through the FileSource (every `ReadAt` call of the run, "
           "retries included), once per table. One sequential read: the file "
           "read once in %d KiB calls." % (SEQUENTIAL_CALL // 1024), "",
           "| shape | rows | format | file MiB | read calls | one sequential read, calls "
           "| calls / sequential | MiB read | bytes / file | runs |",
           "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
    misses = []
    for c in counted:
        calls, read = c.reads["calls"], c.reads["bytes"]
        floor = sequential_calls(c.file_size)
        out.append("| %s | %s | %s | %.1f | %d | %d | %.2f | %.1f | %.2f | %d |" % (
            c.shape, number(c.rows), c.fmt, c.file_size / MIB, calls, floor,
            calls / floor, read / MIB, read / c.file_size, c.reads.get("runs", 0)))
        if read > BYTES_LIMIT * c.file_size:
            misses.append("%s, %s rows, %s: %.2f × the file's bytes" % (
                c.shape, number(c.rows), c.fmt, read / c.file_size))
        if calls > CALLS_LIMIT * floor:
            misses.append("%s, %s rows, %s: %d calls, %.2f × one sequential read" % (
                c.shape, number(c.rows), c.fmt, calls, calls / floor))
    out.append("")
    if not judge:
        return out
    out.append("- bytes read ≤ %.1f × the file and calls ≤ %.0f × one sequential "
               "read, on every table counted: %s" % (
                   BYTES_LIMIT, CALLS_LIMIT,
                   "**met**" if not misses else "**missed**"))
    out += ["  - " + miss for miss in misses]
    out.append("")
    return out
