"""Split databases under Wine: Kestrova.MDB holds only a link named ID_TABLE
to the table of a back-end file in another folder or on another drive
letter, as an office that has split its database keeps it. The program
follows the link and writes the book of the back end's rows; a link it
cannot follow is reported with its number and the path the user must fix,
the earlier book kept.
"""

import subprocess

from scenarios import exe_in, scenario
from support import (BOOK_NAME, CLOSING, PROGRAM_FOLDER, Failure, check,
                     check_equal, check_run, check_unchanged, copy_file,
                     error_report, expected_book, snapshot)

EARLIER_BOOK = "前回のアドレス帳\r\n".encode("cp932")
JET3 = ("--jet3", "--code-page", "932", "--sort-order", "1041")
JET4 = ("--jet4", "--sort-order", "1041")


def front_end(ctx, name, format_options, link_path, connect=None, odbc=None):
    """An .mdb of `format_options` whose only table is a link ID_TABLE to
    the ID_TABLE of `link_path` (an ODBC link for `odbc`, a connect
    string)."""
    path = ctx.tools.databases.dir / ("front-%s-%s.mdb" % (ctx.slot.root.name, name))
    if odbc is not None:
        links = ["--odbc-link", "ID_TABLE", odbc, "dbo.ID_TABLE"]
    else:
        links = ["--link", "ID_TABLE", link_path, "ID_TABLE"]
        if connect is not None:
            links += ["--connect", connect]
    process = subprocess.run([ctx.tools.databases.mdbwrite, *format_options,
                              *links, str(path)], capture_output=True)
    check(process.returncode == 0, "mdbwrite failed: " +
          process.stderr.decode("utf-8", "replace"))
    return path


def put_back_end(ctx, windows_path, options, password=None):
    """Writes the sample rows as a back end at `windows_path`."""
    columns, rows = ctx.tools.sample
    if password is not None:
        options = tuple(options) + ("--password", password)
    source = ctx.tools.databases.make(columns, rows, options=options)
    target = ctx.path(windows_path)
    target.parent.mkdir(parents=True, exist_ok=True)
    copy_file(source, target)
    return target


def map_drive_d(ctx):
    (ctx.slot.prefix / "drive_d").mkdir(exist_ok=True)
    ctx.slot.map_drive("d", "../drive_d")


SUCCESS_CASES = [
    # (label, front end format, stored link path, back end's Windows path,
    # back end format)
    ("Jet4 front end, Jet3 back end on drive D:", JET4,
     r"D:\共有データ\住所録.mdb", r"D:\共有データ\住所録.mdb", JET3),
    ("Jet3 front end, Jet4 back end in another folder of C:", JET3,
     r"C:\BACKEND\back.mdb", r"C:\BACKEND\back.mdb", JET4),
    ("relative path to a folder beside the program folder", JET4,
     r"..\共有\back.mdb", r"C:\A_NEW\共有\back.mdb", JET3),
    ("relative path below the program folder, back end with a password", JET3,
     r"データ\back.mdb", r"C:\A_NEW\KESTROVA\データ\back.mdb", JET4),
]


@scenario("split database: ID_TABLE linked to a back end elsewhere")
def linked_back_end(ctx):
    _, rows = ctx.tools.sample
    for label, front_format, stored, back_path, back_format in SUCCESS_CASES:
        ctx.reset()
        map_drive_d(ctx)
        password = "秘密" if "password" in label else None
        back = put_back_end(ctx, back_path, back_format, password)
        front = front_end(ctx, "ok", front_format, stored,
                          connect=None if password is None else ";PWD=" + password)
        folder = ctx.install(database=front, book=EARLIER_BOOK)
        back_before = back.read_bytes()
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, [CLOSING], 0)
            check_equal((folder / BOOK_NAME).read_bytes(), expected_book(rows),
                        "address book bytes")
            check_equal(back.read_bytes(), back_before, "the back end after the run")
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))


FAILURE_CASES = [
    # (label, stored link path, what is written there (None, only its
    # "folder", a "text" file, a back end with a "password"), connect, ODBC
    # connect, number, the description in the report)
    ("the back end missing", r"D:\共有データ\住所録.mdb", "folder", None, None, 3024,
     "ファイル 'D:\\共有データ\\住所録.mdb' が見つかりません。リンク テーブル 'ID_TABLE' "
     "のリンク先のファイル名を確認してください。"),
    ("its folder missing", r"D:\ない\住所録.mdb", None, None, None, 3044,
     "'D:\\ない\\住所録.mdb' は正しいパスではありません。リンク テーブル 'ID_TABLE' "
     "のリンク先のパス名が正しいか、パスが示すサーバーまたはドライブに接続されているかを"
     "確認してください。"),
    ("a drive that is not there", r"Q:\data\back.mdb", None, None, None, 3044,
     "'Q:\\data\\back.mdb' は正しいパスではありません。リンク テーブル 'ID_TABLE' "
     "のリンク先のパス名が正しいか、パスが示すサーバーまたはドライブに接続されているかを"
     "確認してください。"),
    ("not a database", r"D:\共有データ\住所録.mdb", "text", None, None, 3343,
     "リンク テーブル 'ID_TABLE' のリンク先 'D:\\共有データ\\住所録.mdb' は、"
     "データベースの形式を認識できません。"),
    ("wrong password", r"D:\共有データ\住所録.mdb", "password", ";PWD=違う", None, 3031,
     "パスワードが正しくありません。リンク テーブル 'ID_TABLE' のリンク先 "
     "'D:\\共有データ\\住所録.mdb' のデータベース パスワードと、リンクの接続文字列の"
     "パスワードが一致しません。"),
    ("no password for a protected back end", r"D:\共有データ\住所録.mdb",
     "password", None, None, 3031,
     "パスワードが正しくありません。リンク テーブル 'ID_TABLE' のリンク先 "
     "'D:\\共有データ\\住所録.mdb' にはデータベース パスワードが設定されていますが、"
     "リンクの接続文字列にパスワードがありません。"),
    ("an ODBC link", None, None, None,
     "DSN=住所サーバ;UID=admin;PWD=hunter2", 3151,
     "ODBC -- データ ソース '住所サーバ' への接続に失敗しました。リンク テーブル 'ID_TABLE' "
     "は ODBC のリンクで、このプログラムは ODBC のデータ ソースを読みません。"),
]


@scenario("split database: a link that cannot be followed is reported")
def linked_back_end_failures(ctx):
    for label, stored, back, connect, odbc, number, description in FAILURE_CASES:
        ctx.reset()
        map_drive_d(ctx)
        if back == "folder":
            ctx.path(stored).parent.mkdir(parents=True)
        elif back == "text":
            target = ctx.path(stored)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(b"not a database\r\n" * 300)
        elif back == "password":
            put_back_end(ctx, stored, JET4, password="秘密")
        front = front_end(ctx, "bad", JET4, stored, connect=connect, odbc=odbc)
        folder = ctx.install(database=front, book=EARLIER_BOOK)
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, [error_report(number, description)], 2)
            box = run.boxes[0]
            for secret in ("秘密", "違う", "hunter2"):
                check(secret not in box["text"], "the report shows a password: %r"
                      % box["text"])
            check_unchanged(before, folder)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))


@scenario("split database: the back end held open by another program")
def linked_back_end_held_open(ctx):
    # The back end is opened with the main file's sharing: beside Access,
    # which holds it open for reading and writing, but not beside a program
    # that shares nothing.
    _, rows = ctx.tools.sample
    back_path = r"D:\共有データ\住所録.mdb"
    for share, number in (("rw", None), ("none", 3045)):
        ctx.reset()
        map_drive_d(ctx)
        put_back_end(ctx, back_path, JET4)
        front = front_end(ctx, "held", JET3, back_path)
        folder = ctx.install(database=front, book=EARLIER_BOOK)
        signal, unix_signal = ctx.slot.new_signal()
        holder = ctx.slot.start_driver("hold", back_path, signal, share)
        try:
            if holder.wait_for("holding") is None:
                raise Failure("could not hold the back end open:\n" +
                              holder.finish(5).describe())
            before = snapshot(folder)
            run = ctx.run(exe_in(PROGRAM_FOLDER))
            if number is None:
                check_run(run, [CLOSING], 0)
                check_equal((folder / BOOK_NAME).read_bytes(), expected_book(rows),
                            "address book bytes")
                continue
            check_equal(len(run.boxes), 1, "boxes\n" + run.describe())
            text = run.boxes[0]["text"]
            check(text.startswith("実行時エラー '%d':\r\n\r\n" % number) and
                  "'" + back_path + "'" in text, "report for %d naming %s expected,"
                  " got %r" % (number, back_path, text))
            check_unchanged(before, folder)
        except Failure as failure:
            raise Failure("back end held with sharing %s: %s" % (share, failure))
        finally:
            unix_signal.write_bytes(b"")
            holder.finish()


UNNAMED_DRIVER = ("インストール可能な ISAM が見つかりません。リンク テーブル 'ID_TABLE' の"
                  "接続文字列は、このプログラムが読むドライバ名で始まっていません。"
                  "Access のファイルへのリンクの接続文字列は ';' で始まります。")
SECRETS = ("Himitsu81", "itsu81", "違う")
CONNECT_FORMS = [
    # (Connect, the back end's password (None: no back end), the report,
    # None for the closing notice and the book)
    ("PWD=Himitsu81", None, error_report(3170, UNNAMED_DRIVER)),
    (" PWD=Himitsu81;DATABASE=D:\\共有データ\\住所録.mdb", None,
     error_report(3170, UNNAMED_DRIVER)),
    ("MS Access PWD=Himitsu81", None, error_report(3170, UNNAMED_DRIVER)),
    # ODBC's braces and quotes hold a ';' of the password.
    (";PWD={Him;itsu81}", "Him;itsu81", None),
    ("MS Access;pwd=\"Him;itsu81\"", None, error_report(
        3024, "ファイル 'D:\\共有データ\\住所録.mdb' が見つかりません。リンク テーブル "
        "'ID_TABLE' のリンク先のファイル名を確認してください。")),
    (";UID=Himitsu81;PWD={違う;pw}", "Him;itsu81", error_report(
        3031, "パスワードが正しくありません。リンク テーブル 'ID_TABLE' のリンク先 "
        "'D:\\共有データ\\住所録.mdb' のデータベース パスワードと、リンクの接続文字列の"
        "パスワードが一致しません。")),
]


@scenario("split database: a password in the link's Connect is never shown, however it is spelled")
def link_connect_password(ctx):
    _, rows = ctx.tools.sample
    stored = r"D:\共有データ\住所録.mdb"
    for connect, password, report in CONNECT_FORMS:
        ctx.reset()
        map_drive_d(ctx)
        ctx.path(stored).parent.mkdir(parents=True, exist_ok=True)
        if password is not None:
            put_back_end(ctx, stored, JET3, password)
        front = front_end(ctx, "connect", JET4, stored, connect=connect)
        folder = ctx.install(database=front, book=EARLIER_BOOK)
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            if report is None:
                check_run(run, [CLOSING], 0)
                check_equal((folder / BOOK_NAME).read_bytes(), expected_book(rows),
                            "address book bytes")
                continue
            check_run(run, [report], 2)
            for secret in SECRETS:
                check(secret not in run.boxes[0]["text"],
                      "the report shows a password: %r" % run.boxes[0]["text"])
            check_unchanged(before, folder)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%r: %s" % (connect, failure))


def device_report(name):
    return error_report(
        3044, "'%s' (%s\\%s) は正しいパスではありません。リンク テーブル 'ID_TABLE' "
        "のリンク先のパス名が正しいか、パスが示すサーバーまたはドライブに接続されているかを"
        "確認してください。'CON'、'NUL'、'COM1' などの装置の名前は、ファイル名に使えません。"
        % (name, PROGRAM_FOLDER, name))


@scenario("split database: a link to a device name is refused with 3044")
def link_to_device_name(ctx):
    for name in ("CON", "nul", "COM1.mdb", "Lpt9.MDB", "AUX .mdb"):
        ctx.reset()
        front = front_end(ctx, "device", JET4, name)
        folder = ctx.install(database=front, book=EARLIER_BOOK)
        before = snapshot(folder)
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, [device_report(name)], 2)
            check_unchanged(before, folder)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (name, failure))


SHARE = r"\\fileserver\共有"


def map_share(ctx):
    """Makes \\\\fileserver\\共有 a share, as Wine finds one: the folder
    dosdevices/unc/fileserver/共有 of the prefix (here a link to a folder
    of the prefix, which reset() removes). Returns its Unix folder."""
    (ctx.slot.prefix / "drive_unc").mkdir(exist_ok=True)
    link = ctx.slot.prefix / "dosdevices" / "unc"
    if link.is_symlink():
        link.unlink()
    link.symlink_to("../drive_unc")
    folder = ctx.slot.prefix / "drive_unc" / "fileserver" / "共有"
    folder.mkdir(parents=True)
    return folder


def write_back_end(ctx, unix_path, rows, options=JET4):
    columns, _ = ctx.tools.sample
    source = ctx.tools.databases.make(columns, rows, options=options)
    unix_path.parent.mkdir(parents=True, exist_ok=True)
    copy_file(source, unix_path)
    return unix_path


RELAYED_CASES = [
    # (label, the relay's Windows path as the front end stores it, the
    # relay's link, where the back end is: "share" or "C:" and the path
    # below, the decoy's Windows path)
    ("rooted link in a file on a share", SHARE + r"\中継.mdb",
     r"\住所録\back.mdb", ("share", r"住所録\back.mdb"), r"C:\住所録\back.mdb"),
    ("rooted link in a file on a share named \\\\?\\UNC\\",
     r"\\?\UNC\fileserver\共有\中継.mdb", r"\住所録\back.mdb",
     ("share", r"住所録\back.mdb"), r"C:\住所録\back.mdb"),
    ("..\\ link in a file named \\\\?\\C:\\", r"\\?\C:\A_NEW\中継\中継.mdb",
     r"..\住所録\back.mdb", ("C:", r"A_NEW\住所録\back.mdb"),
     r"C:\住所録\back.mdb"),
    ("..\\ link in a file on a share, above its root",
     SHARE + r"\中継\中継.mdb", r"..\..\..\住所録\back.mdb",
     ("share", r"住所録\back.mdb"), r"C:\住所録\back.mdb"),
]


@scenario("split database: a link held on a share or in a \\\\?\\ file is taken as Windows takes it")
def link_paths_as_windows_resolves_them(ctx):
    # Kestrova.MDB links ID_TABLE to a relay, which links it on with a
    # rooted or ..\ path. A decoy of the same name where a path taken on
    # the current drive, or joined without taking out "..", would lead
    # must not be read.
    _, rows = ctx.tools.sample
    decoy_rows = [[None if value is None else "偽" + value for value in row]
                  for row in rows[:2]]
    for label, relay, stored, (place, below), decoy in RELAYED_CASES:
        ctx.reset()
        share = map_share(ctx)
        base = share if place == "share" else ctx.path("C:\\")
        back = write_back_end(ctx, base.joinpath(*below.split("\\")), rows)
        decoy_file = write_back_end(ctx, ctx.path(decoy), decoy_rows, JET3)
        if relay.startswith(SHARE):
            relay_unix = share.joinpath(*relay[len(SHARE) + 1:].split("\\"))
        elif relay.startswith("\\\\?\\UNC\\"):
            relay_unix = share.joinpath(*relay.split("\\")[6:])
        else:
            relay_unix = ctx.path(relay[len("\\\\?\\"):])
        relay_unix.parent.mkdir(parents=True, exist_ok=True)
        copy_file(front_end(ctx, "relay", JET3, stored), relay_unix)
        front = front_end(ctx, "to-relay", JET4, relay)
        folder = ctx.install(database=front, book=EARLIER_BOOK)
        before = {path: path.read_bytes() for path in (back, decoy_file)}
        run = ctx.run(exe_in(PROGRAM_FOLDER))
        try:
            check_run(run, [CLOSING], 0)
            check_equal((folder / BOOK_NAME).read_bytes(), expected_book(rows),
                        "address book bytes")
            for path, data in before.items():
                check_equal(path.read_bytes(), data, "%s after the run" % path.name)
            ctx.check_cwd_empty()
        except Failure as failure:
            raise Failure("%s: %s" % (label, failure))

    # Without the share's folder the report names the stored path and the
    # share's one it led to, not the decoy.
    ctx.reset()
    share = map_share(ctx)
    write_back_end(ctx, ctx.path(r"C:\住所録\back.mdb"), decoy_rows, JET3)
    copy_file(front_end(ctx, "relay", JET3, r"\住所録\back.mdb"), share / "中継.mdb")
    front = front_end(ctx, "to-relay", JET4, SHARE + r"\中継.mdb")
    folder = ctx.install(database=front, book=EARLIER_BOOK)
    before = snapshot(folder)
    run = ctx.run(exe_in(PROGRAM_FOLDER))
    check_run(run, [error_report(
        3044, "'\\住所録\\back.mdb' (%s\\住所録\\back.mdb) は正しいパスではありません。"
        "リンク テーブル 'ID_TABLE' のリンク先のパス名が正しいか、パスが示すサーバーまたは"
        "ドライブに接続されているかを確認してください。" % SHARE)], 2)
    check_unchanged(before, folder)
    ctx.check_cwd_empty()
