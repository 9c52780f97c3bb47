#!/usr/bin/env python3
"""Writes the package for the Windows user.

  package.py EXE OUT_DIR

OUT_DIR/Kestrova-<version>.zip holds, under ASCII names (Windows 7's own
zip folder reads names in the local code page):

  Kestrova.exe    EXE (the i686 build)
  README-ja.txt   the Japanese section of docs/windows-user.md, as text for
                  Notepad: UTF-16LE with a byte order mark and CR LF lines
  SHA256SUMS      the SHA-256 of both, as sha256sum writes them (CR LF)

and OUT_DIR/SHA256SUMS gives the digests of the zip and of Kestrova.exe.
The version comes from the version record (src/app/kestrova.rc). Every
entry carries the time of the last commit and the same attributes, so the
same sources and executable make the same zip.

Why UTF-16LE: Notepad on Windows 7 opens a file with that byte order mark
as Unicode whatever the system's code page, so the read-me shows right on
an English Windows too (code page 932 would show only on a Japanese one),
and it has every character the text needs.
"""

import pathlib
import re
import subprocess
import sys
import time
import zipfile

from sha256sums import digest, format_sums

ROOT = pathlib.Path(__file__).resolve().parents[2]
USER_DOC = ROOT / "docs" / "windows-user.md"
RESOURCE_SCRIPT = ROOT / "src" / "app" / "kestrova.rc"


def version():
    text = RESOURCE_SCRIPT.read_text(encoding="utf-8")
    found = re.search(r'VALUE "FileVersion", "([0-9.]+)"', text)
    if not found:
        raise SystemExit("package: no FileVersion in %s" % RESOURCE_SCRIPT)
    return found.group(1)


def japanese_section(markdown):
    """The lines from '## 日本語' up to the next '## ' heading."""
    lines = markdown.splitlines()
    try:
        start = lines.index("## 日本語")
    except ValueError:
        raise SystemExit("package: no '## 日本語' section in %s" % USER_DOC)
    end = next((i for i in range(start + 1, len(lines))
                if lines[i].startswith("## ")), len(lines))
    return lines[start + 1:end]


def readme_text(markdown):
    """The Japanese section as plain text: headings marked with ■, no
    pictures (nor the caption in *...* on the line after one), no Markdown
    marks; at most one empty line in a row."""
    out = ["Kestrova " + version(), ""]
    after_picture = False
    for line in japanese_section(markdown):
        if re.fullmatch(r"\s*!\[[^\]]*\]\([^)]*\)\s*", line):
            after_picture = True
            continue  # a picture
        if after_picture and re.fullmatch(r"\*[^*].*\*", line):
            continue  # its caption
        after_picture = False
        if line.startswith("### "):
            line = "■ " + line[4:]
        line = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", line)  # links
        line = line.replace("**", "").replace("`", "")
        if not line.strip() and out and not out[-1].strip():
            continue
        out.append(line.rstrip())
    while out and not out[-1].strip():
        out.pop()
    return "\r\n".join(out) + "\r\n"


def commit_time():
    try:
        seconds = int(subprocess.run(
            ["git", "-C", str(ROOT), "log", "-1", "--format=%ct"],
            capture_output=True, text=True, check=True).stdout.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        raise SystemExit("package: the time of the last commit is needed "
                         "(run from a git checkout)")
    return time.gmtime(seconds)[:6]


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    exe = pathlib.Path(argv[1]).read_bytes()
    out_dir = pathlib.Path(argv[2])
    if exe[:2] != b"MZ":
        raise SystemExit("package: %s is not a Windows executable" % argv[1])
    readme = b"\xff\xfe" + readme_text(USER_DOC.read_text(encoding="utf-8")).encode("utf-16-le")
    files = [("Kestrova.exe", exe), ("README-ja.txt", readme)]
    # CR LF inside the package, for Notepad.
    files.append(("SHA256SUMS", format_sums(files, "\r\n").encode("ascii")))

    out_dir.mkdir(parents=True, exist_ok=True)
    zip_path = out_dir / ("Kestrova-%s.zip" % version())
    stamp = commit_time()
    with zipfile.ZipFile(zip_path, "w") as package:
        for name, data in files:
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0       # MS-DOS attributes,
            entry.external_attr = 0x20    # as Windows writes them: archive
            package.writestr(entry, data, compresslevel=9)
    beside = [(zip_path.name, zip_path.read_bytes()), ("Kestrova.exe", exe)]
    (out_dir / "SHA256SUMS").write_text(format_sums(beside), encoding="ascii")
    print("package: %s (%d bytes)" % (zip_path, zip_path.stat().st_size))
    for name, data in files:
        print("  %-14s %8d bytes  sha256 %s" % (name, len(data), digest(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
