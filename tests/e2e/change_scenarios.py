"""ID_TABLE saved by another program while Kestrova.exe reads it.

Offices keep the list open in Access while someone runs the export. Here
another process rewrites Kestrova.MDB in place, with the bytes of another
version of the table, as soon as the run has created its temporary book:
the group pass is then reading, and the member pass reads after it. The
book must be the book of one version (the program reads the table again
from a fresh open when it sees a change, so nearly always the saved one),
or the run ends with 3197 and the earlier book stays as it was; never a
book that mixes the two. One scenario for each kind of change: a row moved
to a new group (the file keeps its size), rows appended (the file grows),
every group renamed; and the last once more with ID_TABLE a link to a
Jet3 back end, which is the file rewritten.

Then the file saved in place as Access saves a file it has not compacted:
the new rows go into free pages, so the file keeps its size while its
definitions, maps and data pages change. A Windows process that holds the
file open with sharing, as Access does, writes the pages that differ one
at a time, 100 ms apart, first to last, from the moment the program
starts. Reads in
between see pages of two states, which look damaged; the program must
look again and find them changed: the book of one version, or 3197, never
3049 (a file called damaged that is not). Local and as a Jet3 back end.
"""

import struct

from tests.e2e.fault_scenarios import TEMPORARY_NAME, in_program_folder, wait_until
from tests.e2e.link_scenarios import JET3, front_end
from tests.e2e.scenarios import EARLIER_BOOK, exe_in, scenario
from tests.e2e.support import (BOOK_NAME, CLOSING, PROGRAM_FOLDER, WORK_DIR, check,
                               check_run, copy_file, expected_book, snapshot)

ROWS = 200000
OPTIONS = ("--jet4", "--sort-order", "1041")
BACK_END = r"C:\BACKEND\back.mdb"


def _rows(count=ROWS, group=lambda i: "営業%02d" % (i % 40)):
    return [(group(i), "山田%06d" % i, "user%06d@example.jp" % i) for i in range(count)]


def _moved():
    rows = _rows()
    group, name, address = rows[ROWS // 2]
    rows[ROWS // 2] = ("営業99", name, address)
    return rows


CHANGES = {
    "a row moved to a new group": _moved,
    "rows appended": lambda: _rows(ROWS + 20000),
    "every group renamed": lambda: _rows(group=lambda i: "総務%02d" % (i % 40)),
}


def _saved_while_read(ctx, what, linked=False):
    before_rows = _rows()
    after_rows = CHANGES[what]()
    sample_columns = ctx.tools.sample[0]
    options = JET3 if linked else OPTIONS
    before_db = ctx.tools.databases.make(sample_columns, before_rows, options=options)
    after_db = ctx.tools.databases.make(sample_columns, after_rows, options=options)
    after_bytes = after_db.read_bytes()
    if linked:
        database = ctx.path(BACK_END)
        database.parent.mkdir(parents=True, exist_ok=True)
        copy_file(before_db, database)
        folder = ctx.install(database=front_end(ctx, "change", OPTIONS, BACK_END),
                             book=EARLIER_BOOK)
    else:
        folder = ctx.install(database=before_db, book=EARLIER_BOOK)
        database = folder / "Kestrova.MDB"
    temporary = folder / TEMPORARY_NAME
    live = ctx.slot.start_driver("run", "--cwd", WORK_DIR, exe_in(PROGRAM_FOLDER))
    try:
        wait_until(temporary.exists, "the book was created", live)
        # Rewritten in place, as Access writes a file it holds open: pages
        # added at the end first, then the pages that lead to them.
        with open(database, "r+b") as file:
            old_size = file.seek(0, 2)
            if len(after_bytes) > old_size:
                file.write(after_bytes[old_size:])
                file.flush()
            file.seek(0)
            file.write(after_bytes[:old_size])
            file.truncate(len(after_bytes))
        run = live.finish()
    finally:
        if live.process.poll() is None:
            live.finish(5)
    picture = snapshot(folder)
    check(TEMPORARY_NAME not in picture, "a temporary book was left behind")
    if run.exit_code == 0:
        check_run(run, [CLOSING], 0)
        book = picture[BOOK_NAME][2]
        if book == expected_book(after_rows):
            _tell(what, "the book of the saved version")
            return
        check(book == expected_book(before_rows),
              "the book is of neither version of the table (%d bytes)" % len(book))
        _tell(what, "the book of the earlier version")
        return
    # Every run saw a change: the earlier book stays.
    check(run.exit_code == 2 and run.boxes and
          run.boxes[0]["text"].startswith("実行時エラー '3197':"),
          "expected a book or 3197:\n" + run.describe())
    check(picture[BOOK_NAME][2] == EARLIER_BOOK, "the earlier book was not kept")
    _tell(what, "3197, the earlier book kept")


def _tell(what, outcome):
    print("      saved while read (%s): %s" % (what, outcome), flush=True)


for _what in CHANGES:
    def _scenario(ctx, what=_what):
        _saved_while_read(ctx, what)
    scenario("ID_TABLE saved while it is read (%s): the book of one version, or 3197"
             % _what)(_scenario)


@scenario("a linked ID_TABLE's back end saved while it is read: the book of one "
          "version, or 3197")
def back_end_saved_while_read(ctx):
    _saved_while_read(ctx, "every group renamed", linked=True)


SAVE_ROWS = 30000
SAVED_ROWS = 1000  # added by the save: 20 to 40 pages, 2 to 4 s
PAGES_FILE = r"C:\pages.bin"


def _saved_in_place(ctx, linked):
    before_rows = _rows(SAVE_ROWS)
    after_rows = _rows(SAVE_ROWS + SAVED_ROWS)
    sample_columns = ctx.tools.sample[0]
    options = JET3 if linked else OPTIONS
    page = 2048 if linked else 4096
    after = ctx.tools.databases.make(sample_columns, after_rows, options=options).read_bytes()
    before = ctx.tools.databases.make(sample_columns, before_rows, options=options).read_bytes()
    # The free pages of a file not compacted: the earlier version, as long
    # as the later one, its pages beyond its own end empty.
    check(len(after) > len(before), "the later version is not longer")
    before += bytes(len(after) - len(before))
    changed = [p for p in range(len(after) // page)
               if before[p * page:(p + 1) * page] != after[p * page:(p + 1) * page]]
    check(len(changed) >= 4, "too few pages differ: %d" % len(changed))
    ctx.path(PAGES_FILE).write_bytes(b"".join(
        struct.pack("<QI", p * page, page) + after[p * page:(p + 1) * page]
        for p in changed))
    staged = ctx.tools.databases.dir / ("in-place-%s-%d.mdb" % (ctx.slot.root.name, linked))
    staged.write_bytes(before)
    if linked:
        database = BACK_END
        ctx.path(database).parent.mkdir(parents=True, exist_ok=True)
        copy_file(staged, ctx.path(database))
        folder = ctx.install(database=front_end(ctx, "in-place", OPTIONS, BACK_END),
                             book=EARLIER_BOOK)
    else:
        folder = ctx.install(database=staged, book=EARLIER_BOOK)
        database = in_program_folder("Kestrova.MDB")
    # The save starts with the run: the program starts, opens the file and
    # reads it while the pages go in.
    live = ctx.slot.start_driver("run", "--cwd", WORK_DIR, exe_in(PROGRAM_FOLDER))
    saver = ctx.slot.start_driver("save-pages", database, database, PAGES_FILE, "100")
    try:
        run = live.finish()
    finally:
        if live.process.poll() is None:
            live.finish(5)
        saved = saver.finish(30)
    check(saved.status == 0 and saved.of("saved"),
          "the save did not go through:\n" + saved.describe())
    picture = snapshot(folder)
    check(TEMPORARY_NAME not in picture, "a temporary book was left behind")
    what = "%d pages saved in place%s" % (len(changed), ", a back end" if linked else "")
    if run.exit_code == 0:
        check_run(run, [CLOSING], 0)
        book = picture[BOOK_NAME][2]
        if book == expected_book(after_rows):
            _tell(what, "the book of the saved version")
            return
        check(book == expected_book(before_rows),
              "the book is of neither version of the table (%d bytes)" % len(book))
        _tell(what, "the book of the earlier version")
        return
    check(run.exit_code == 2 and run.boxes and
          run.boxes[0]["text"].startswith("実行時エラー '3197':"),
          "expected a book or 3197:\n" + run.describe())
    check(picture[BOOK_NAME][2] == EARLIER_BOOK, "the earlier book was not kept")
    _tell(what, "3197, the earlier book kept")


@scenario("ID_TABLE saved in place while it is read, a page every 100 ms: the "
          "book of one version or 3197, never 3049")
def saved_in_place_while_read(ctx):
    _saved_in_place(ctx, linked=False)


@scenario("a linked ID_TABLE's back end saved in place while it is read: the "
          "book of one version or 3197, never 3049")
def back_end_saved_in_place_while_read(ctx):
    _saved_in_place(ctx, linked=True)
