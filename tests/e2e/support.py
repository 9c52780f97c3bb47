"""What the Wine scenarios share: the notices a user sees, the address book
expected from a table's rows, databases made by mdbwrite, and exact
pictures of what a folder holds."""

import hashlib
import os
import pathlib
import re
import subprocess
import threading

# The program's folder, book and notices and the check of a run are shared
# with the pictures and the benchmark (scripts/lib/program.py).
from scripts.lib.program import (  # noqa: F401
    ALREADY_RUNNING, BOOK_NAME, CLOSING, NO_MARKER, PROGRAM_FOLDER, WORK_DIR,
    WRONG_FOLDER, Failure, Notice, check, check_equal, check_run, copy_file,
    error_report, no_database)


# ---- the address book -------------------------------------------------------

_BREAKS = re.compile(r"\r\n|\r|\n|\t")


def _one_line(text):
    # A line break or TAB inside a value would break the record apart; the
    # program writes each as one space.
    return _BREAKS.sub(" ", text)


def _ibm_extension_codes():
    # Code page 932 has two codes for the 388 characters of the IBM
    # extensions: rows 89-92 (0xED40-0xEEFC, "NEC-selected") and rows
    # 115-119 (0xFA40-0xFC4B). Windows writes the latter; Python's codec
    # the former. JIS X 0208 and NEC row 13 codes, where they exist, win.
    codes = {}
    for lead in range(0xFA, 0xFD):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            raw = bytes([lead, trail])
            try:
                char = raw.decode("cp932")
            except UnicodeDecodeError:
                continue
            if 0xED <= char.encode("cp932")[0] <= 0xEE:
                codes[char] = raw
    return codes


_IBM_EXTENSION_CODES = _ibm_extension_codes()


def encode_cp932(text):
    """Encodes as Windows' WideCharToMultiByte(932) does."""
    return b"".join(_IBM_EXTENSION_CODES.get(c) or c.encode("cp932") for c in text)


def _sort_key(value):
    return (0, "") if value is None else (1, value)


def expected_book(rows):
    """The bytes of the address book for rows of (group, name, address),
    None for Null.

    The engine sorts as Jet does; the rows given here are chosen so that
    every reasonable collation agrees, which is checked: their order by
    code point must equal their order by code page 932 bytes (JIS order).
    """
    groups = sorted({g for g, _, _ in rows}, key=_sort_key)
    members = sorted(rows, key=lambda r: (_sort_key(r[0]), _sort_key(r[1])))
    by_bytes = sorted({g for g, _, _ in rows},
                      key=lambda g: (0, b"") if g is None else (1, encode_cp932(g)))
    check(groups == by_bytes, "test rows: groups sort differently by code page 932")
    lines = []
    for group in groups:
        lines += ["Null" if group is None else _one_line(group), "\t", ""]
    for group, name, address in members:
        lines.append(_one_line(name or "") + "\t\t" + _one_line(group or ""))
        lines.append("Null" if address is None else _one_line(address))
        lines.append("")
    return b"".join(encode_cp932(line) + b"\r\n" for line in lines)


# ---- databases ----------------------------------------------------------------

ADDRESS_COLUMNS = ("グループ", "氏名", "アドレス")


_ESCAPES = {"\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n"}


def _escape(value):
    return r"\N" if value is None else "".join(_ESCAPES.get(c, c) for c in value)


def _unescape(field):
    if field == r"\N":
        return None
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "r": "\r", "n": "\n"}.get(
        m.group(1), m.group(1)), field)


def read_tsv(path):
    """Rows of a table in mdbwrite's input form: the header line of
    name:type columns, then TAB-separated values, \\N for Null and
    \\t \\r \\n \\\\ for TAB, CR, LF and backslash."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
    columns = [c.split(":")[0] for c in lines[0].split("\t")]
    rows = []
    for line in lines[1:]:
        if not line:
            continue
        rows.append(tuple(_unescape(v) for v in line.split("\t")))
    return columns, rows


class Databases:
    """Makes each database once per run, with mdbwrite."""

    def __init__(self, mdbwrite, work_dir):
        self.mdbwrite = mdbwrite
        self.dir = pathlib.Path(work_dir) / "databases"
        self.dir.mkdir(parents=True, exist_ok=True)
        self.lock = threading.Lock()
        self.made = {}

    def make(self, columns, rows, table="ID_TABLE", options=()):
        """The path of an .mdb holding `rows` under `columns` (names; all
        text), made with mdbwrite `options` (e.g. --jet3)."""
        lines = ["\t".join(c + ":text" for c in columns)]
        for row in rows:
            lines.append("\t".join(_escape(v) for v in row))
        tsv = "\n".join(lines) + "\n"
        key = hashlib.sha1((table + repr(options) + tsv).encode()).hexdigest()[:16]
        with self.lock:
            if key in self.made:
                return self.made[key]
            path = self.dir / (key + ".mdb")
            process = subprocess.run([self.mdbwrite, *options, str(path), table],
                                     input=tsv.encode("utf-8"),
                                     capture_output=True)
            check(process.returncode == 0, "mdbwrite failed: " +
                  process.stderr.decode("utf-8", "replace"))
            self.made[key] = path
            return path


# ---- what a folder holds ----------------------------------------------------

def _dos_attributes(path):
    try:
        return os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False).decode()
    except OSError:
        return ""


def snapshot(folder):
    """Every entry under `folder`: relative path -> ("dir", attributes) or
    ("file", attributes, bytes)."""
    folder = pathlib.Path(folder)
    picture = {}
    for path in sorted(folder.rglob("*")):
        relative = path.relative_to(folder).as_posix()
        if path.is_dir():
            picture[relative] = ("dir", _dos_attributes(path))
        else:
            picture[relative] = ("file", _dos_attributes(path), path.read_bytes())
    return picture


def describe_difference(before, after):
    lines = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            lines.append("  removed " + name)
        elif name not in before:
            lines.append("  added   %s (%d bytes)" % (name, len(after[name][-1])
                                                     if after[name][0] == "file" else 0))
        elif before[name] != after[name]:
            lines.append("  changed " + name)
    return "\n".join(lines)


def check_unchanged(before, folder, what="folder"):
    after = snapshot(folder)
    check(before == after, "%s changed:\n%s" % (what, describe_difference(before, after)))
