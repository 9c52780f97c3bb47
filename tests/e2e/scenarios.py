"""The Wine scenarios: Kestrova.exe run as a user runs it, in a prefix of its
own, with every notice, the exit status and the folder's contents checked.

Each scenario gets a Context on a slot that no other scenario uses while it
runs; the context wipes what the previous scenario left.
"""

from scripts.lib.program import ProgramContext
from tests.e2e.support import (ALREADY_RUNNING, BOOK_NAME, CLOSING, NO_MARKER,
                               PROGRAM_FOLDER, WORK_DIR, WRONG_FOLDER, Failure, check,
                               check_equal, check_run, check_unchanged, copy_file,
                               error_report, expected_book, no_database, snapshot)

SCENARIOS = []


def scenario(name):
    def register(function):
        SCENARIOS.append((name, function))
        return function
    return register


class Context(ProgramContext):
    """The program's context with what the scenarios add to it."""

    def attrib(self, windows_path, *flags):
        run = self.slot.driver("attrib", *flags, windows_path)
        check(run.status == 0 and run.of("attrib"),
              "attrib failed:\n" + run.describe())

    def held(self, live, index=1):
        event = live.wait_for("held")
        if event is None or event["index"] != index:
            raise Failure("the box to hold did not appear:\n" +
                          live.finish(5).describe())

    def check_cwd_empty(self):
        check_equal(sorted(p.name for p in self.cwd().iterdir()), [],
                    "files in the directory the program was started in")


def exe_in(folder, name="Kestrova.exe"):
    return folder + "\\" + name


def check_exported(ctx, folder, rows, listing):
    """The folder holds exactly the files of `listing` and the book, whose
    bytes are those for `rows`; the starting directory is still empty."""
    picture = snapshot(folder)
    check_equal(sorted(picture), sorted(set(listing) | {BOOK_NAME}),
                "files in the program folder")
    check_equal(picture[BOOK_NAME][2], expected_book(rows), "address book bytes")
    ctx.check_cwd_empty()


# ---- the instrument itself ----------------------------------------------------

@scenario("driver reads titles, texts, icons and the exit status")
def driver_reads_probe_boxes(ctx):
    ctx.path(r"C:\probe").mkdir()
    copy_file(ctx.tools.probe, ctx.path(r"C:\probe\probe.exe"))
    cases = [("i", "情報", r"一行目\n二行目", "information"),
             ("e", "エラー", "エラーです。", "error"),
             ("w", "警告", "w", "warning"),
             ("q", "質問", "q", "question"),
             ("n", "なし", "アイコンなし", "none")]
    args = ["%s:%s:%s" % (kind, title, text) for kind, title, text, _ in cases]
    run = ctx.slot.driver("run", "--cwd", WORK_DIR, r"C:\probe\probe.exe",
                          *args, "exit:7")
    check_equal(run.status, 0, "driver status\n" + run.describe())
    check_equal([(b["title"], b["text"], b["icon"]) for b in run.boxes],
                [(title, text.replace(r"\n", "\r\n"), icon)
                 for _, title, text, icon in cases], "boxes")
    check_equal(run.exit_code, 7, "exit status")


# ---- a run that succeeds -------------------------------------------------------

BREAK_ROWS = [
    ("営業部", "田中\t一郎", "tanaka@example.jp\r\n(携帯)"),
    ("総務\n部", "佐藤\r花子", "sato@example.jp\t"),
]

SUCCESS_CASES = [
    # (label, mdbwrite options, earlier book, rows: "sample", "extra column"
    # or a list of rows)
    ("Jet4, Japanese sort order", ("--jet4", "--sort-order", "1041"), None, "sample"),
    ("Jet4, General sort order, earlier book replaced", ("--jet4",),
     "古いアドレス帳\r\n".encode("cp932"), "sample"),
    ("Jet3, code page 932", ("--jet3", "--code-page", "932", "--sort-order", "1041"),
     None, "sample"),
    ("Jet4, a column beyond the three", ("--jet4", "--sort-order", "1041"), None,
     "extra column"),
    ("TAB, CR and LF inside values", ("--jet4", "--sort-order", "1041"), None,
     BREAK_ROWS),
]


@scenario("success: closing notice, exact address book, nothing else written")
def success(ctx):
    for label, options, earlier, kind in SUCCESS_CASES:
        ctx.reset()
        columns, rows = ctx.tools.sample
        db_rows = rows
        if kind == "extra column":
            columns = list(columns) + ["備考"]
            db_rows = [row + ("備考%d" % i,) for i, row in enumerate(rows)]
        elif kind != "sample":
            rows = db_rows = kind
        database = ctx.tools.databases.make(columns, db_rows, options=options)
        folder = ctx.install(database=database, book=earlier)
        files = ["Kestrova.exe", "id.txt", "Kestrova.MDB"]
        mdb_before = (folder / "Kestrova.MDB").read_bytes()
        live = ctx.start(exe_in(PROGRAM_FOLDER))
        try:
            ctx.held(live)
            # The closing notice comes only once the book is complete.
            try:
                check_exported(ctx, folder, rows, files)
            except Failure as failure:
                raise Failure("%s, while the closing notice shows: %s" % (label, failure))
        finally:
            live.release()
        run = live.finish()
        try:
            check_run(run, [CLOSING], 0)
            check_exported(ctx, folder, rows, files)
            check_equal((folder / "Kestrova.MDB").read_bytes(), mdb_before,
                        "the database after the run")
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))


@scenario("success: an empty table gives an empty address book")
def empty_table(ctx):
    database = ctx.tools.databases.make(ctx.tools.sample[0], [])
    folder = ctx.install(database=database, book=b"old\r\n")
    run = ctx.run(exe_in(PROGRAM_FOLDER))
    check_run(run, [CLOSING], 0)
    check_equal((folder / BOOK_NAME).read_bytes(), b"", "address book")


@scenario("success: started as c:\\a_new\\kestrova in lower case")
def lower_case_folder(ctx):
    # Wine reports the folder's names as they are on disk (the drive letter
    # as typed), where Windows keeps the case that was typed: the folder is
    # made in lower case on disk too, so that the program sees lower case.
    cases = [(r"c:\a_new\kestrova", r"c:\a_new\kestrova\Kestrova.exe"),
             (PROGRAM_FOLDER, r"c:\a_new\kestrova\kestrova.exe")]
    for on_disk, typed in cases:
        ctx.reset()
        folder = ctx.install(on_disk)
        run = ctx.run(typed)
        try:
            check_run(run, [CLOSING], 0)
            check_exported(ctx, folder, ctx.tools.sample[1],
                           ["Kestrova.exe", "id.txt", "Kestrova.MDB"])
        except Failure as failure:
            raise Failure("%s (on disk %s): %s" % (typed, on_disk, failure))


# ---- a second copy -------------------------------------------------------------

@scenario("second copy while the first shows its closing notice")
def second_copy_during_closing_notice(ctx):
    _second_copies(ctx, first_marker=True)


@scenario("second copy while the first shows a start-up notice")
def second_copy_during_startup_notice(ctx):
    _second_copies(ctx, first_marker=False)


def _second_copies(ctx, first_marker):
    folder = ctx.install(marker="id.txt" if first_marker else None)
    ctx.install(r"C:\WRONG")
    ctx.install(r"C:\RENAMED", exe="Other.exe", database_name="Other.MDB")
    seconds = [(PROGRAM_FOLDER, "Kestrova.exe"), (r"C:\WRONG", "Kestrova.exe"),
               (r"C:\RENAMED", "Other.exe")]
    before = {f: snapshot(ctx.path(f)) for f, _ in seconds}
    live = ctx.start(exe_in(PROGRAM_FOLDER))
    try:
        ctx.held(live)
        for second_folder, exe in seconds:
            run = ctx.run(exe_in(second_folder, exe))
            try:
                check_run(run, [ALREADY_RUNNING], 1)
            except Failure as failure:
                raise Failure("second copy %s: %s" % (exe_in(second_folder, exe), failure))
        if first_marker:
            before[PROGRAM_FOLDER] = snapshot(folder)
        for f, _ in seconds:
            check_unchanged(before[f], ctx.path(f), f + " after the second copy")
    finally:
        live.release()
    run = live.finish()
    if first_marker:
        check_run(run, [CLOSING], 0)
        check_exported(ctx, folder, ctx.tools.sample[1],
                       ["Kestrova.exe", "id.txt", "Kestrova.MDB"])
    else:
        check_run(run, [NO_MARKER], 1)
    # Once the first has ended, a new copy runs normally.
    check_run(ctx.run(exe_in(r"C:\WRONG")), [WRONG_FOLDER], 1)


# ---- the program folder --------------------------------------------------------

WRONG_FOLDER_CASES = [
    # (label, folder to install in, drive to map (letter, drive folder), exe)
    ("another folder", r"C:\A_NEW\OTHER", None, r"C:\A_NEW\OTHER\Kestrova.exe"),
    ("a sub-folder", PROGRAM_FOLDER + r"\SUB", None, PROGRAM_FOLDER + r"\SUB\Kestrova.exe"),
    ("a folder whose name begins the same", PROGRAM_FOLDER + "2", None,
     PROGRAM_FOLDER + r"2\Kestrova.exe"),
    ("the same path on drive D:", r"D:\A_NEW\KESTROVA", ("d", "drive_d"),
     r"D:\A_NEW\KESTROVA\Kestrova.exe"),
    ("the right folder through a substituted drive S:", PROGRAM_FOLDER,
     ("s", "drive_c"), r"S:\A_NEW\KESTROVA\Kestrova.exe"),
]


@scenario("wrong program folders are refused, before anything is touched")
def wrong_folders(ctx):
    for label, folder, drive, exe in WRONG_FOLDER_CASES:
        ctx.reset()
        if drive:
            letter, drive_folder = drive
            (ctx.slot.prefix / drive_folder).mkdir(exist_ok=True)
            ctx.slot.map_drive(letter, "../" + drive_folder)
        unix_folder = ctx.install(folder, book=b"earlier\r\n")
        before = snapshot(unix_folder)
        run = ctx.run(exe)
        try:
            check_run(run, [WRONG_FOLDER], 1)
            check_unchanged(before, unix_folder)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))


# ---- the marker ------------------------------------------------------------------

MARKER_CASES = [
    # (label, how the marker is made, accepted)
    ("missing", None, False),
    ("hidden", ("file", "+h"), False),
    ("a system file", ("file", "+s"), False),
    ("a directory", ("dir",), False),
    ("named ID.TXT", ("ID.TXT",), True),
    ("empty", ("file",), True),
    ("read-only, with contents", ("file", "+r"), True),
]


@scenario("the marker id.txt: only an ordinary file of that name counts")
def marker(ctx):
    for label, how, accepted in MARKER_CASES:
        ctx.reset()
        folder = ctx.install(marker=None, book=b"earlier\r\n")
        if how is not None:
            if how[0] == "dir":
                (folder / "id.txt").mkdir()
            elif how[0] == "ID.TXT":
                (folder / "ID.TXT").write_bytes(b"")
            else:
                (folder / "id.txt").write_bytes(b"1234\r\n" if "+r" in how else b"")
                if len(how) > 1:
                    ctx.attrib(PROGRAM_FOLDER + r"\id.txt", how[1])
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            if accepted:
                check_run(run, [CLOSING], 0)
                check_exported(ctx, folder, ctx.tools.sample[1], list(before))
            else:
                check_run(run, [NO_MARKER], 1)
                check_unchanged(before, folder)
        except Failure as failure:
            raise Failure("marker %s: %s" % (label, failure))


@scenario("marker and database both missing: only the marker notice")
def marker_and_database_missing(ctx):
    folder = ctx.install(marker=None, database=None)
    before = snapshot(folder)
    check_run(ctx.run(exe_in(PROGRAM_FOLDER)), [NO_MARKER], 1)
    check_unchanged(before, folder)


# ---- the database file -------------------------------------------------------------

@scenario("the database file: missing, hidden, a directory, another case")
def database_file(ctx):
    cases = [
        # (label, database name on disk, how, notices, exit)
        ("missing", None, None, [no_database("Kestrova.MDB")], 1),
        ("hidden", "Kestrova.MDB", "+h", [no_database("Kestrova.MDB")], 1),
        ("a directory", "Kestrova.MDB", "dir", [no_database("Kestrova.MDB")], 1),
        ("named kestrova.mdb", "kestrova.mdb", None, [CLOSING], 0),
    ]
    for label, name, how, notices, exit_code in cases:
        ctx.reset()
        folder = ctx.install(database=None if name is None or how == "dir" else "sample",
                             database_name=name or "Kestrova.MDB")
        if how == "dir":
            (folder / name).mkdir()
        elif how:
            ctx.attrib(PROGRAM_FOLDER + "\\" + name, how)
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, notices, exit_code)
            if exit_code == 0:
                check_exported(ctx, folder, ctx.tools.sample[1], list(before))
            else:
                check_unchanged(before, folder)
        except Failure as failure:
            raise Failure("database %s: %s" % (label, failure))


@scenario("a renamed executable reads the database of its own name")
def renamed_executable(ctx):
    other_rows = [("総務部", "佐藤 花子", "sato@example.jp")]
    other = ctx.tools.databases.make(ctx.tools.sample[0], other_rows)
    folder = ctx.install(exe="Other.exe")
    before = snapshot(folder)
    run = ctx.run(exe_in(PROGRAM_FOLDER, "Other.exe"))
    check_run(run, [no_database("Other.MDB")], 1)
    check_unchanged(before, folder)

    copy_file(other, folder / "Other.MDB")
    run = ctx.run(exe_in(PROGRAM_FOLDER, "Other.exe"))
    check_run(run, [CLOSING], 0)
    check_exported(ctx, folder, other_rows, ["Other.exe", "id.txt", "Kestrova.MDB",
                                             "Other.MDB"])


# ---- failures past the start-up checks ---------------------------------------------

EARLIER_BOOK = "前回のアドレス帳\t\r\n\r\n".encode("cp932")
DATABASE_PATH = PROGRAM_FOLDER + "\\Kestrova.MDB"
NOT_A_DATABASE = ("データベースの形式 '%s' を認識できません。"
                  "Access のデータベースではありません。" % DATABASE_PATH)


@scenario("database failures: the error report, exit 2, the earlier book kept")
def database_failures(ctx):
    columns = ctx.tools.sample[0]
    rows = ctx.tools.sample[1]

    def without(column):
        keep = [i for i, c in enumerate(columns) if c != column]
        return ctx.tools.databases.make([columns[i] for i in keep],
                                        [tuple(r[i] for i in keep) for r in rows])

    cases = [
        ("not a database", b"This is not an Access database.\r\n" * 200, 3343,
         NOT_A_DATABASE),
        ("an empty file", b"", 3343, NOT_A_DATABASE),
        ("a database cut short after its first page",
         ctx.tools.sample_db.read_bytes()[:4096], 3049,
         "データベース '%s' を開けません。ファイルが壊れている可能性があります。"
         "ページ 2 はファイルの終わり (1 ページ) を越えています。" % DATABASE_PATH),
        ("no ID_TABLE", ctx.tools.databases.make(columns, rows, table="OTHER_TABLE"), 3078,
         "入力テーブルまたはクエリ 'ID_TABLE' が見つかりません。"),
        ("no アドレス column", without("アドレス"), 3265,
         "アイテム 'アドレス' はこのコレクションにありません。"),
        ("no 氏名 column", without("氏名"), 3061,
         "パラメータが少なすぎます。列 '氏名' が見つかりません。"),
        ("no グループ column", without("グループ"), 3061,
         "パラメータが少なすぎます。列 'グループ' が見つかりません。"),
    ]
    for label, database, number, description in cases:
        ctx.reset()
        folder = ctx.install(database=database, book=EARLIER_BOOK)
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, [error_report(number, description)], 2)
            check_unchanged(before, folder)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))


@scenario("an earlier book that is read-only: the error report, nothing changed")
def read_only_book(ctx):
    folder = ctx.install(book=EARLIER_BOOK)
    ctx.attrib(PROGRAM_FOLDER + "\\" + BOOK_NAME, "+r")
    before = snapshot(folder)
    run = ctx.run(exe_in(PROGRAM_FOLDER))
    check_run(run, [error_report(
        75, "ファイル '%s' にアクセスできません。パス名またはファイル名が正しくないか、"
        "書き込みが許可されていません。" % BOOK_NAME)], 2)
    check_unchanged(before, folder)


HELD_OPEN_CASES = [
    # (label, file held, sharing, notices, exit status)
    ("the earlier book, by a program that shares nothing", BOOK_NAME, "none",
     [error_report(70, "ファイル '%s' に書き込みできません。アクセスが拒否されました。"
                   % BOOK_NAME)], 2),
    ("the database, by a program that shares nothing", "Kestrova.MDB", "none",
     [error_report(3045, "'%s' を使用できません。ファイルは既に使用されています。"
                   % DATABASE_PATH)], 2),
    ("the database, shared for reading and writing as Access holds it",
     "Kestrova.MDB", "rw", [CLOSING], 0),
]


@scenario("files held open by another program")
def held_open_files(ctx):
    for label, name, share, notices, exit_code in HELD_OPEN_CASES:
        ctx.reset()
        folder = ctx.install(book=EARLIER_BOOK)
        signal, unix_signal = ctx.slot.new_signal()
        holder = ctx.slot.start_driver("hold", PROGRAM_FOLDER + "\\" + name, signal,
                                       share)
        try:
            if holder.wait_for("holding") is None:
                raise Failure("could not hold %s open:\n%s" % (
                    name, holder.finish(5).describe()))
            before = snapshot(folder)
            run = ctx.run(exe_in(PROGRAM_FOLDER))
            check_run(run, notices, exit_code)
            if exit_code == 0:
                check_exported(ctx, folder, ctx.tools.sample[1], list(before))
            else:
                check_unchanged(before, folder)
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))
        finally:
            unix_signal.write_bytes(b"")
            holder.finish()


@scenario("the instance name taken by an object of another kind: the error report")
def instance_name_taken(ctx):
    # Windows cannot make the instance mutex when an event holds its name;
    # the run cannot tell whether another copy runs, so it must neither go
    # on as if alone nor claim that a copy runs.
    folder = ctx.install(book=EARLIER_BOOK)
    signal, unix_signal = ctx.slot.new_signal()
    taker = ctx.slot.start_driver("take-name", "Local\\Kestrova", signal)
    try:
        if taker.wait_for("holding") is None:
            raise Failure("could not take the name:\n%s" % taker.finish(5).describe())
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        check_run(run, [error_report(
            3000, "内部エラーです。二重起動を確認できません (Windows のエラー 6)。")], 2)
        check_unchanged(before, folder)
    finally:
        unix_signal.write_bytes(b"")
        taker.finish()
