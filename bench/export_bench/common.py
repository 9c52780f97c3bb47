"""What every part of the benchmark shares: the folders, the sizes, the
two failures and how numbers are written."""

import hashlib
import pathlib

from scripts.lib.jobs import jobs

ROOT = pathlib.Path(__file__).resolve().parents[2]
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
# The table's shapes (bench/address_rows.h): the benchmark's own, a real
# list (about 30 groups, a different name on every row), all distinct.
SHAPES = ("bench", "real", "distinct")
DEFAULT_SHAPES = "bench"
MIB = 1024 * 1024
# The builds' parallel jobs: KESTROVA_JOBS, as the other scripts read it,
# or every core this process may use.
BUILD_JOBS = str(jobs())


class RunFailure(Exception):
    """A command failed or gave a wrong result: the run exits 1."""


class SetupFailure(Exception):
    """The run cannot start: it exits 2."""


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


def number(rows):
    return "{:,}".format(rows)


def ratio(a, b):
    return "%.2f" % (a / b) if b > 0 else "–"
