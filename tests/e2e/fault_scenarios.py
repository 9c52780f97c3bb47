"""Faults that a real machine meets while the address book is written, and
in each of which the user loses nothing: a temporary file left by an
earlier run, a disk that is really full, the program killed while it
writes, and the earlier book taken by another program just before the
replacing move.

The book is written as 常用アドレス.adr.tmp and moved over the earlier
book once complete; these scenarios check that every fault leaves the
earlier book byte for byte as it was and, where the program survives the
fault, no temporary file.
"""

import errno
import os
import pathlib
import signal
import subprocess
import time

from tests.e2e.scenarios import EARLIER_BOOK, check_exported, exe_in, scenario
from tests.e2e.support import (BOOK_NAME, CLOSING, PROGRAM_FOLDER, WORK_DIR, Failure,
                               check, check_equal, check_run, check_unchanged,
                               describe_difference, error_report, snapshot)

TEMPORARY_NAME = BOOK_NAME + ".tmp"

# The reports a user meets here, spelled out.
def _cannot_access(name):
    return error_report(75, "ファイル '%s' にアクセスできません。パス名またはファイル名が"
                            "正しくないか、書き込みが許可されていません。" % name)


def _access_denied(name):
    return error_report(70, "ファイル '%s' に書き込みできません。アクセスが拒否されました。" % name)


DISK_FULL_REPORT = error_report(
    61, "ディスクの空き容量が不足しているため、ファイル '%s' に書き込めません。" % BOOK_NAME)
PROGRAM_FILES = ["Kestrova.exe", "id.txt", "Kestrova.MDB"]

READ_ONLY, HIDDEN, SYSTEM = 0x1, 0x2, 0x4

# A table whose book (about 13 MB) takes a noticeable time to write, so
# that a fault can be made to strike while it is being written.
BIG_TABLE_ROWS = 300000
_big_rows = []


def big_rows():
    if not _big_rows:
        _big_rows.extend(("営業%02d" % (i % 40), "山田%06d" % i,
                          "user%06d@example.jp" % i)
                         for i in range(BIG_TABLE_ROWS))
    return _big_rows


def big_database(ctx):
    return ctx.tools.databases.make(ctx.tools.sample[0], big_rows(),
                                    options=("--jet4", "--sort-order", "1041"))


def attributes(ctx, windows_path):
    """The file's attributes as Windows reports them."""
    run = ctx.slot.driver("attrib", windows_path)
    events = run.of("attrib")
    check(run.status == 0 and events, "attrib failed:\n" + run.describe())
    return events[0]["attributes"]


def in_program_folder(name):
    return PROGRAM_FOLDER + "\\" + name


def wait_until(condition, what, live, timeout=60):
    """Polls `condition` until it holds; fails when the driver `live` ends
    first or the time runs out."""
    deadline = time.monotonic() + timeout
    while not condition():
        if live.process.poll() is not None:
            raise Failure("the run ended before %s:\n%s" % (what, live.finish().describe()))
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.002)


def unix_processes_of(ctx, exe_name):
    """The Unix process ids of the Windows program `exe_name` running in
    the slot's prefix."""
    prefix = "WINEPREFIX=%s" % ctx.slot.prefix
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environment = (entry / "environ").read_bytes().split(b"\0")
            command = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if prefix.encode() not in environment:
            continue
        if any(part.decode("utf-8", "replace").lower().endswith(exe_name.lower())
               for part in command[:1]):
            found.append(int(entry.name))
    return found


# ---- a leftover temporary file --------------------------------------------------

LEFTOVER_CASES = [
    # (label, attributes set on the leftover)
    ("a half-written file", ()),
    ("read-only", ("+r",)),
    ("hidden", ("+h",)),
    ("a system file", ("+s",)),
    ("read-only, hidden and system", ("+r", "+h", "+s")),
]


@scenario("a temporary file left by an earlier run is replaced, whatever its attributes")
def leftover_temporary_file(ctx):
    folder = ctx.install(book=EARLIER_BOOK)
    check_run(ctx.run(exe_in(PROGRAM_FOLDER)), [CLOSING], 0)
    fresh = attributes(ctx, in_program_folder(BOOK_NAME))
    check_equal(fresh & (READ_ONLY | HIDDEN | SYSTEM), 0,
                "read-only, hidden and system attributes of a new book")
    for label, flags in LEFTOVER_CASES:
        ctx.reset()
        folder = ctx.install(book=EARLIER_BOOK)
        (folder / TEMPORARY_NAME).write_bytes(EARLIER_BOOK[:7])
        if flags:
            ctx.attrib(in_program_folder(TEMPORARY_NAME), *flags)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, [CLOSING], 0)
            check_exported(ctx, folder, ctx.tools.sample[1], PROGRAM_FILES)
            check_equal(attributes(ctx, in_program_folder(BOOK_NAME)), fresh,
                        "the new book's attributes")
            # A second run finds nothing in its way either.
            check_run(ctx.run(exe_in(PROGRAM_FOLDER)), [CLOSING], 0)
        except Failure as failure:
            raise Failure("leftover %s: %s" % (label, failure))


@scenario("what cannot be removed at the temporary name: the error report names it, nothing changed")
def blocked_temporary_name(ctx):
    cases = [
        # (label, folder -> holder driver or None, the report)
        ("a directory", lambda folder: _directory_there(folder),
         _cannot_access(TEMPORARY_NAME)),
        ("a leftover held open by a program that shares nothing",
         lambda folder: _held_there(ctx, folder), _access_denied(TEMPORARY_NAME)),
    ]
    for label, make, report in cases:
        ctx.reset()
        folder = ctx.install(book=EARLIER_BOOK)
        holder = make(folder)
        try:
            before = snapshot(folder)
            run = ctx.run(exe_in(PROGRAM_FOLDER))
            check_run(run, [report], 2)
            check_unchanged(before, folder)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))
        finally:
            if holder is not None:
                holder.release()
                holder.finish()


def _directory_there(folder):
    (folder / TEMPORARY_NAME).mkdir()
    (folder / TEMPORARY_NAME / "inside.txt").write_bytes(b"kept\r\n")
    return None


def _held_there(ctx, folder):
    (folder / TEMPORARY_NAME).write_bytes(EARLIER_BOOK[:7])
    signal_file, unix_signal = ctx.slot.new_signal()
    holder = ctx.slot.start_driver("hold", in_program_folder(TEMPORARY_NAME),
                                   signal_file, "none")
    holder.release = lambda: unix_signal.write_bytes(b"")
    if holder.wait_for("holding") is None:
        raise Failure("could not hold the leftover open:\n" + holder.finish(5).describe())
    return holder


# ---- a full disk ------------------------------------------------------------------

def mount_small_drive(folder, size):
    folder.mkdir(parents=True, exist_ok=True)
    process = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % size,
                              "tmpfs", str(folder)], capture_output=True, text=True)
    check(process.returncode == 0,
          "could not mount a small file system (the suite runs as root): " +
          process.stderr.strip())


def unmount(folder):
    if subprocess.run(["umount", str(folder)], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", str(folder)], capture_output=True)


def fill(path, leave):
    """Fills the file system of `path` with the file `path`, then gives
    back `leave` bytes."""
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for chunk in (1 << 20, 4096, 1):
            block = b"\0" * chunk
            try:
                while True:
                    os.write(descriptor, block)
            except OSError as error:
                check(error.errno == errno.ENOSPC, "filling: %s" % error)
    finally:
        os.close(descriptor)
    size = os.path.getsize(path)
    os.truncate(path, max(0, size - leave))


DISK_FULL_CASES = [
    # (label, rows ("sample" or "big"), bytes left free)
    ("not a byte free", "sample", 0),
    ("room for a few blocks of a large book", "big", 200 * 1024),
]


@scenario("disk full for real: the error report 61, the earlier book kept, no temporary file")
def disk_full(ctx):
    folder = ctx.path(PROGRAM_FOLDER)
    for label, rows, leave in DISK_FULL_CASES:
        ctx.reset()
        database = big_database(ctx) if rows == "big" else "sample"
        mount_small_drive(folder, 48 << 20)
        try:
            ctx.install(database=database, book=EARLIER_BOOK)
            fill(folder / "filler.bin", leave)
            before = snapshot(folder)
            run = ctx.run(exe_in(PROGRAM_FOLDER))
            check_run(run, [DISK_FULL_REPORT], 2)
            check_unchanged(before, folder)
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))
        finally:
            unmount(folder)


# ---- a drive that cannot be written ------------------------------------------------

FOLDER_NOT_WRITABLE_REPORT = error_report(
    75, "フォルダ '%s' に書き込めません。フォルダへの書き込みが許可されているか、"
        "読み取り専用のドライブでないかを確認してください。" % PROGRAM_FOLDER)


@scenario("the program folder on a drive that cannot be written: 75 naming the folder")
def read_only_drive(ctx):
    # With an earlier book, the book is what Wine refuses first: it reports
    # opening it for writing on a read-only mount as access denied (where
    # Windows says the drive is write-protected), so the report names the
    # book, a file the user knows. Never the temporary file.
    folder = ctx.path(PROGRAM_FOLDER)
    cases = [("no earlier book", None, FOLDER_NOT_WRITABLE_REPORT),
             ("an earlier book", EARLIER_BOOK, _cannot_access(BOOK_NAME))]
    for label, book, report in cases:
        ctx.reset()
        mount_small_drive(folder, 16 << 20)
        try:
            ctx.install(book=book)
            process = subprocess.run(["mount", "-o", "remount,ro", str(folder)],
                                     capture_output=True, text=True)
            check(process.returncode == 0, "could not make the drive read only: " +
                  process.stderr.strip())
            before = snapshot(folder)
            run = ctx.run(exe_in(PROGRAM_FOLDER))
            check_run(run, [report], 2)
            check(TEMPORARY_NAME not in run.boxes[0]["text"],
                  "the report names the temporary file")
            check_unchanged(before, folder)
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))
        finally:
            unmount(folder)


# ---- killed while writing -----------------------------------------------------------

@scenario("killed while it writes: the earlier book kept; the next run succeeds, no temporary file")
def killed_mid_write(ctx):
    rows = big_rows()
    folder = ctx.install(database=big_database(ctx), book=EARLIER_BOOK)
    before = snapshot(folder)
    temporary = folder / TEMPORARY_NAME
    live = ctx.slot.start_driver("run", "--cwd", WORK_DIR, exe_in(PROGRAM_FOLDER))
    try:
        # Killed once the book is being written: its first blocks are on
        # disk, its last not yet.
        wait_until(lambda: temporary.exists() and temporary.stat().st_size >= 64 * 1024,
                   "the book was being written", live)
        pids = unix_processes_of(ctx, "Kestrova.exe")
        check(len(pids) == 1, "Kestrova.exe processes found: %r" % pids)
        os.kill(pids[0], signal.SIGKILL)
        run = live.finish()
    finally:
        if live.process.poll() is None:
            live.finish(5)
    check(not run.boxes, "a box came up although the program was killed:\n" + run.describe())
    after = snapshot(folder)
    check(TEMPORARY_NAME in after and after[TEMPORARY_NAME][2] != b"",
          "the program was not killed while it wrote (no partial temporary file):\n" +
          describe_difference(before, after))
    del after[TEMPORARY_NAME]
    check(after == before, "the folder after the kill:\n" + describe_difference(before, after))

    run = ctx.run(exe_in(PROGRAM_FOLDER))
    check_run(run, [CLOSING], 0)
    check_exported(ctx, folder, rows, PROGRAM_FILES)


# ---- held at the replacing move --------------------------------------------------------

@scenario("the earlier book taken by another program just before the move: reported, nothing lost")
def held_at_the_move(ctx):
    folder = ctx.install(database=big_database(ctx), book=EARLIER_BOOK)
    before = snapshot(folder)
    signal_file, unix_signal = ctx.slot.new_signal()
    # The holder opens the earlier book, sharing nothing, as soon as the
    # temporary file appears: after Create has found the book free, long
    # before the book is complete.
    holder = ctx.slot.start_driver("hold-after", in_program_folder(TEMPORARY_NAME),
                                   in_program_folder(BOOK_NAME), signal_file)
    try:
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        check(holder.wait_for("holding", timeout=1) is not None,
              "the holder did not take the book:\n" + holder.finish(5).describe())
        # Windows refuses the move as access denied (70); Wine as a sharing
        # failure (75). Either names the book.
        denied = _access_denied(BOOK_NAME)
        report = denied if run.boxes and run.boxes[0]["text"] == denied.text else \
            _cannot_access(BOOK_NAME)
        check_run(run, [report], 2)
        check_unchanged(before, folder)
    finally:
        unix_signal.write_bytes(b"")
        holder.finish()
