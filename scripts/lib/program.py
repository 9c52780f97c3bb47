"""Kestrova.exe as a run under Wine meets it, for the Wine suite, the
pictures and the benchmark alike: its folder and its book, the notices it
shows, the check of a driver run against them, and a context that places
the program, its marker and its database in a slot (winenv.Slot)."""

import pathlib
import shutil

PROGRAM_FOLDER = r"C:\A_NEW\KESTROVA"
BOOK_NAME = "常用アドレス.adr"
WORK_DIR = r"C:\e2e\cwd"  # the current directory a run is started in


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure("%s:\n  expected %r\n  actual   %r" % (what, expected, actual))


# ---- notices ----------------------------------------------------------------

class Notice:
    def __init__(self, text, title, icon):
        self.text, self.title, self.icon = text, title, icon

    def as_tuple(self):
        return (self.title, self.text, self.icon)


CLOSING = Notice("EdMax用のアドレス帳(常用アドレス.adr)を作成しました。\r\n"
                 "C:\\Program Files\\EdMax\\Address フォルダにコピーしてください。",
                 "処理完了", "information")
ALREADY_RUNNING = Notice("すでに起動されています。", "二重起動", "information")
WRONG_FOLDER = Notice("このプログラムのフォルダは C:\\A_NEW\\KESTROVA でなければなりません。",
                      "プログラムフォルダエラー", "error")
NO_MARKER = Notice("id.txt ファイルが見つかりません。", "id.txt ファイルエラー", "error")


def no_database(file_name):
    return Notice(file_name + " ファイルが見つかりません。", "ファイルエラー", "error")


def error_report(number, description):
    """The error report for `number`: its description spelled out in full,
    never read from the program's own table, so that a wrong or English
    text is caught."""
    return Notice("実行時エラー '%d':\r\n\r\n%s" % (number, description),
                  "Kestrova", "error")


def check_run(run, notices, exit_code):
    """Checks each box of a driver run in order (a Notice each), then the
    exit status."""
    check(run.status == 0, "the driver failed:\n" + run.describe())
    check(not run.of("window"), "the program opened a window:\n" + run.describe())
    boxes = run.boxes
    check(len(boxes) == len(notices), "expected %d box(es), saw %d:\n%s" %
          (len(notices), len(boxes), run.describe()))
    for box, notice in zip(boxes, notices):
        check(box["buttons"] == [1], "a box must have one OK button:\n" + run.describe())
        check_equal((box["title"], box["text"], box["icon"]),
                    notice.as_tuple(), "box %d" % box["index"])
    check_equal(run.exit_code, exit_code, "exit status\n" + run.describe())


def copy_file(source, target):
    target = pathlib.Path(target)
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)


class ProgramContext:
    """A slot (winenv.Slot) with Kestrova.exe placed in it as a user places
    it; `reset` takes away all that a run or a placing added."""

    def __init__(self, slot, tools):
        self.slot = slot
        self.tools = tools
        self.template_entries = {p.name for p in slot.drive_c.iterdir()}
        self.template_drives = {p.name for p in (slot.prefix / "dosdevices").iterdir()}

    def reset(self):
        for entry in self.slot.drive_c.iterdir():
            if entry.name not in self.template_entries:
                shutil.rmtree(entry) if entry.is_dir() else entry.unlink()
        for entry in (self.slot.prefix / "dosdevices").iterdir():
            if entry.name not in self.template_drives:
                entry.unlink()
        for extra in self.slot.prefix.glob("drive_*"):
            if extra.name != "drive_c":
                shutil.rmtree(extra)
        for signal in (self.slot.drive_c / "e2e").glob("signal*"):
            signal.unlink()
        if self.cwd().exists():
            shutil.rmtree(self.cwd())
        self.cwd().mkdir(parents=True)

    def path(self, windows_path):
        return self.slot.unix_path(windows_path)

    def cwd(self):
        return self.path(WORK_DIR)

    def install(self, folder=PROGRAM_FOLDER, exe="Kestrova.exe", marker="id.txt",
                database="sample", database_name="Kestrova.MDB", book=None):
        """Puts the program, its marker, its database and optionally an
        earlier address book into `folder`; returns the Unix folder."""
        target = self.path(folder)
        target.mkdir(parents=True, exist_ok=True)
        copy_file(self.tools.exe, target / exe)
        if marker:
            (target / marker).write_bytes(b"")
        if database is not None:
            if isinstance(database, bytes):
                (target / database_name).write_bytes(database)
            else:
                source = self.tools.sample_db if database == "sample" else database
                copy_file(source, target / database_name)
        if book is not None:
            (target / BOOK_NAME).write_bytes(book)
        return target

    def run(self, exe, cwd=WORK_DIR):
        """Runs `exe` (a Windows path) to its end, pressing OK on each box."""
        return self.slot.driver("run", "--cwd", cwd, exe)

    def start(self, exe, hold=1, cwd=WORK_DIR):
        """Starts `exe`; its box number `hold` stays open until release()."""
        signal, unix_signal = self.slot.new_signal()
        live = self.slot.start_driver("run", "--cwd", cwd, "--hold",
                                      "%d=%s" % (hold, signal), exe)
        live.release = lambda: unix_signal.write_bytes(b"")
        return live
