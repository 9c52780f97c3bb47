"""The sorting floor: kestrova-sort-floor (bench/sort_floor_main.cc) makes
ICU's Japanese keys of the same groups and names the export sorts and
sorts the rows by them, reading the rows from a file of lines that
kestrova-bench-data --lines writes beside the databases. It reads no
database and writes no book, so its time is what the order alone costs.
It runs in the export's rounds, on the real and all-distinct lists (the
benchmark's own shape has width variants and hyphens, which the floor
does not weigh as the export does)."""

import subprocess

from .common import MIB, TARGET_ROWS, RunFailure, number, ratio, said
from .verdicts import target_line

SHAPES = ("real", "distinct")
# The real list's export at most this many times the floor.
TARGET = 1.5


def command(build_dir):
    return build_dir / "bench" / "kestrova-sort-floor"


def lines_path(work, shape, rows):
    return work / ("%s-%d.lines" % (shape, rows))


def write_lines(generator, work, shape, rows, reuse):
    """The floor's input for a shape and size (the same for both formats)."""
    path = lines_path(work, shape, rows)
    if shape not in SHAPES or (reuse and path.is_file()):
        return
    partial = path.with_suffix(".partial")
    with open(partial, "wb") as out:
        process = subprocess.run([str(generator), "--shape", shape, "--lines",
                                  str(rows)], stdout=out, stderr=subprocess.PIPE)
    if process.returncode != 0:
        partial.unlink(missing_ok=True)
        raise RunFailure("kestrova-bench-data --shape %s --lines %d exited %d%s" % (
            shape, rows, process.returncode,
            said(process.stderr.decode("utf-8", "replace"))))
    partial.replace(path)


def runner(launcher, build_dir, work, case):
    """The floor's timed command for `case` (seconds, peak RSS KiB), or
    None where it does not run. It must say it sorted every row."""
    path = lines_path(work, case.shape, case.rows)
    if case.shape not in SHAPES or not path.is_file():
        return None
    printed = work / "floor-stdout.txt"

    def run():
        seconds, rss, code, err = launcher.run([command(build_dir), path], printed)
        words = printed.read_text("utf-8", "replace").split()
        if code != 0 or words[:2] != ["rows", str(case.rows)]:
            raise RunFailure("%s, %s rows: kestrova-sort-floor exited %d, printed %r%s" % (
                case.shape, number(case.rows), code, " ".join(words), said(err)))
        return seconds, rss
    return run


def table(cases, judge=True):
    """The export beside the floor, every case timed with it, and (when
    `judge`) the verdict on the real list at the target size."""
    timed = [c for c in cases if c.seconds.get("floor") and not c.failure]
    if not timed:
        return []
    out = ["## The sorting floor", "",
           "kestrova-sort-floor: ICU's Japanese keys of the same groups and "
           "names, sorted by (group, name); no database read, no book written. "
           "Timed in the export's rounds (medians).", "",
           "| shape | rows | format | ours s | floor s | ours / floor "
           "| floor peak RSS MiB |",
           "|---|---:|---|---:|---:|---:|---:|"]
    for c in timed:
        out.append("| %s | %s | %s | %.3f | %.3f | %s | %.1f |" % (
            c.shape, number(c.rows), c.fmt, c.median("ours"), c.median("floor"),
            ratio(c.median("ours"), c.median("floor")), c.peak_rss("floor") / MIB))
    out.append("")
    if judge:
        for c in timed:
            if c.shape == "real" and c.rows == TARGET_ROWS:
                ours, floor = c.median("ours"), c.median("floor")
                out.append(target_line(
                    "real, ours ≤ %.1f × the sorting floor, %s" % (TARGET, c.fmt),
                    ours, TARGET * floor, "s",
                    "ours %.3f s, floor %.3f s: %s × (limit %.3f s)" % (
                        ours, floor, ratio(ours, floor), TARGET * floor)))
        out.append("")
    return out
