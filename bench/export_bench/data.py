"""The benchmark databases, one per size and format, written by
kestrova-bench-data."""

import subprocess
import time

from .common import MIB, RunFailure, said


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
