"""The benchmark databases, one per shape, size and format, written by
kestrova-bench-data and checked with mdb-export as they are written."""

import os
import subprocess
import time

from .common import MIB, RunFailure, said

# mdb-export's reading of a table, in the form kestrova-bench-data --rows
# prints its rows.
MDB_EXPORT_ROWS = ["mdb-export", "-H", "-Q", "-d", "\t", "-0", "\\N"]


def database_path(work, rows, fmt, shape="bench"):
    return work / ("%s-%d-%s.mdb" % (shape, rows, fmt))


def sample_rows(rows, count=40):
    """The indexes checked in a written table: its ends and `count` more
    spread over it."""
    if rows <= 0:
        return []
    picked = {0, rows - 1, rows // 2}
    picked.update(rows * k // count for k in range(count))
    return sorted(picked)


def check_database(generator, path, rows, fmt, shape, seed=None):
    """Reads the table back with mdb-export: the row count and a sample of
    rows must be those the generator makes."""
    indexes = sample_rows(rows)
    seed_args = ["--seed", str(seed)] if seed is not None else []
    wanted = {}
    if indexes:
        printed = subprocess.run(
            [str(generator), "--shape", shape, *seed_args, "--rows",
             ",".join(map(str, indexes))], capture_output=True)
        if printed.returncode != 0:
            raise RunFailure("kestrova-bench-data --rows exited %d%s" % (
                printed.returncode, said(printed.stderr.decode("utf-8", "replace"))))
        lines = printed.stdout.decode("utf-8").split("\n")[:len(indexes)]
        # mdb-export prints an empty text as Null.
        wanted = {i: "\t".join(f or "\\N" for f in line.split("\t"))
                  for i, line in zip(indexes, lines)}
    env = dict(os.environ, MDB_JET3_CHARSET="CP932")
    reader = subprocess.Popen(MDB_EXPORT_ROWS + [str(path), "ID_TABLE"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    count = 0
    wrong = None
    for raw in reader.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        if count in wanted and line != wanted[count] and wrong is None:
            wrong = "row %d reads %r, written %r" % (count, line, wanted[count])
        count += 1
    reader.stdout.close()
    err = reader.stderr.read().decode("utf-8", "replace")
    if reader.wait() != 0:
        raise RunFailure("%s: mdb-export exited %d%s" % (path.name, reader.returncode,
                                                         said(err)))
    if count != rows:
        raise RunFailure("%s: mdb-export reads %d rows, %d were written" % (
            path.name, count, rows))
    if wrong:
        raise RunFailure("%s: %s" % (path.name, wrong))


def make_database(generator, work, rows, fmt, reuse, shape="bench", path=None,
                  check=True):
    path = path or database_path(work, rows, fmt, shape)
    if reuse and path.is_file():
        print("  reusing %s" % path.name, flush=True)
        return path
    partial = path.with_suffix(".partial")
    started = time.perf_counter()
    process = subprocess.run([str(generator), "--shape", shape, str(rows), fmt,
                              str(partial)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if process.returncode != 0:
        partial.unlink(missing_ok=True)
        raise RunFailure("kestrova-bench-data --shape %s %d %s exited %d%s" % (
            shape, rows, fmt, process.returncode,
            said(process.stderr.decode("utf-8", "replace"))))
    written = time.perf_counter() - started
    if check:
        try:
            check_database(generator, partial, rows, fmt, shape)
        except RunFailure:
            partial.unlink(missing_ok=True)
            raise
    partial.replace(path)
    print("  wrote %s (%.1f MiB) in %.1f s%s" % (
        path.name, path.stat().st_size / MIB, written,
        ", read back with mdb-export" if check else ""), flush=True)
    return path
