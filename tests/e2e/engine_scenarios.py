"""The engine on each Windows build against the native one: every user table
of the real Access files in the fixtures, read by the native mdbdump
and by the cross-built mdbdump.exe under Wine, must give the same bytes,
both as the table dump and as the rows of SELECT * through the DAO surface
(which gives each column type's text: numbers, currency, decimals, dates,
GUIDs, binary). On the i686 build this is the check that nothing in the
engine leans on 64-bit integers or pointers.

The fixtures are in the checkout (tests/fixtures/real, or
$KESTROVA_FIXTURES_DIR/real); a missing folder fails the scenarios.
"""

import os
import pathlib
import subprocess
import sys

from scripts.lib import winenv
from tests.e2e.scenarios import scenario
from tests.e2e.support import Failure, check, copy_file

FOLDER = r"C:\engine"
SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
FIXTURES_DIR = pathlib.Path(os.environ.get("KESTROVA_FIXTURES_DIR",
                                           SOURCE_DIR / "tests" / "fixtures"))
FIXTURES = FIXTURES_DIR / "real"
# One scenario per file, so that the slots share the work.
FILES = [
    "jackcess__V1997__test2V1997.mdb",
    "jackcess__V1997__testIndexCodesV1997.mdb",
    "jackcess__V1997__testV1997.mdb",
    "jackcess__V2000__fixedTextTestV2000.mdb",
    "jackcess__V2000__overflowTestV2000.mdb",
    "jackcess__V2000__test2V2000.mdb",
    "jackcess__V2000__testIndexPropertiesV2000.mdb",
    "jackcess__V2003__testUnicodeCompV2003.mdb",
]


def run_native(ctx, *args):
    process = subprocess.run([ctx.tools.mdbdump, *args], capture_output=True,
                             timeout=120)
    check(process.returncode == 0, "native mdbdump %s failed (%d): %s" % (
        " ".join(args[1:]), process.returncode,
        process.stderr.decode("utf-8", "replace")))
    return process.stdout


def run_windows(ctx, name, *args):
    slot = ctx.slot
    out_path = slot.root / (name + ".out")
    err_path = slot.root / (name + ".err")
    for attempt in (1, 2):
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            process = subprocess.Popen([slot.wine, FOLDER + r"\mdbdump.exe", *args],
                                       env=slot.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err)
            try:
                status = process.wait(120)
            except subprocess.TimeoutExpired:
                process.kill()
                raise Failure("mdbdump.exe %s did not end within 120 s" % " ".join(args[1:]))
        # mdbdump says why on stderr whenever it fails; Wine's loader fails
        # now and then before it has started (winenv.LOADER_FAILURE), and
        # that run is made once more, and said.
        said = err_path.read_bytes().decode("utf-8", "replace")
        if (attempt == 2 or out_path.stat().st_size != 0
                or not winenv.loader_failed(status, said)):
            break
        print("note: Wine could not start mdbdump.exe %s (%s); running it once "
              "more" % (" ".join(args[1:]), said.strip()),
              file=sys.stderr, flush=True)
    check(status == 0, "mdbdump.exe %s under Wine failed (%s): %s" % (
        " ".join(args[1:]), status, err_path.read_bytes().decode("utf-8", "replace")))
    return out_path.read_bytes()


def first_difference(native, windows):
    a, b = native.split(b"\n"), windows.split(b"\n")
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else b"(none)"
        y = b[i] if i < len(b) else b"(none)"
        if x != y:
            return "line %d:\n  native  %s\n  windows %s" % (
                i + 1, x.decode("utf-8", "replace")[:300],
                y.decode("utf-8", "replace")[:300])
    return "no line differs"


def compare_file(ctx, file_name):
    source = FIXTURES / file_name
    check(source.is_file(), "the fixture %s is missing" % source)
    unix_folder = ctx.path(FOLDER)
    unix_folder.mkdir(parents=True, exist_ok=True)
    copy_file(ctx.tools.mdbdump_exe, unix_folder / "mdbdump.exe")
    copy_file(source, unix_folder / "db.mdb")
    windows_db = FOLDER + r"\db.mdb"
    problems = []
    native_tables = run_native(ctx, str(source))
    windows_tables = run_windows(ctx, "tables", windows_db)
    if native_tables != windows_tables:
        raise Failure("the table lists differ: " +
                      first_difference(native_tables, windows_tables))
    tables = native_tables.decode("utf-8").split()
    check(tables, "%s lists no table" % file_name)
    for index, table in enumerate(tables):
        sql = "SELECT * FROM [%s]" % table
        for label, args in (("dump", (table,)), ("SELECT *", ("--sql", sql))):
            native = run_native(ctx, str(source), *args)
            windows = run_windows(ctx, "t%d-%s" % (index, label[0]), windows_db, *args)
            if native != windows:
                problems.append("%s, %s %s: %s" % (file_name, table, label,
                                                   first_difference(native, windows)))
    if problems:
        raise Failure("\n".join(problems))


for _file_name in FILES:
    scenario("engine: mdbdump.exe under Wine reads %s as the native build"
             % _file_name)(lambda ctx, f=_file_name: compare_file(ctx, f))


@scenario("engine: code page 932 one character at a time as Windows converts whole texts")
def codepage_tables(ctx):
    # The check program is built beside the probe (tests/e2e/CMakeLists.txt).
    check_exe = pathlib.Path(ctx.tools.probe).with_name("kestrova_codepage_check.exe")
    check(check_exe.is_file(), "%s is not built" % check_exe)
    unix_folder = ctx.path(FOLDER)
    unix_folder.mkdir(parents=True, exist_ok=True)
    copy_file(check_exe, unix_folder / "codepage_check.exe")
    slot = ctx.slot
    process = subprocess.run([slot.wine, FOLDER + r"\codepage_check.exe", "20000"],
                             env=slot.env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=300)
    said = process.stdout.decode("utf-8", "replace")
    check(process.returncode == 0 and "checked 20000 texts, 0 differences" in said,
          "the conversions differ from Windows' (%s):\n%s%s" % (
              process.returncode, said,
              process.stderr.decode("utf-8", "replace")[-2000:]))
