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
"""

from tests.e2e.fault_scenarios import TEMPORARY_NAME, wait_until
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
