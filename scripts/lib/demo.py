#!/usr/bin/env python3
"""The demo's run under Wine, once scripts/demo.sh has built what it needs.

  demo.py --exe Kestrova.exe --driver kestrova_e2e_driver.exe
          --mdbwrite mdbwrite --prefix DIR

Makes the Wine prefix DIR with the suite's settings once (it is kept for
the next demo), places Kestrova.exe, id.txt and Kestrova.MDB (made from
samples/address_sample.tsv) in C:\\A_NEW\\KESTROVA, runs the program and
prints the address book it wrote, decoded to UTF-8, and a hex view of its
first records. Where a display is present ($DISPLAY set, not CI) the boxes
appear on it and the user presses OK; otherwise they appear on a virtual
screen and the message-box driver reads each and presses OK. Exits 1 when
the run does not end with the closing notice.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

if __name__ == "__main__" and not __package__:
    # Started as a file: started again as this module of the checkout's
    # packages (scripts, tests, bench), the checkout on the module path.
    import os
    _root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_root, os.environ.get("PYTHONPATH")]))
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.execv(sys.executable, [sys.executable, "-m", "scripts.lib.demo"] + sys.argv[1:])

from scripts.lib import usage
from scripts.lib import winenv

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "samples" / "address_sample.tsv"
PROGRAM = r"C:\A_NEW\KESTROVA\Kestrova.exe"
BOOK_NAME = "常用アドレス.adr"
FIRST_RECORDS = 5  # the four group records and the first member


def say(text=""):
    print(text, flush=True)  # before the output of the commands run here


def place(folder, exe, mdbwrite):
    say("== Placing Kestrova.exe, id.txt and Kestrova.MDB in C:\\A_NEW\\KESTROVA")
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy(exe, folder / "Kestrova.exe")
    (folder / "id.txt").write_bytes(b"")
    subprocess.run([mdbwrite, "--jet4", "--sort-order", "1041",
                    str(folder / "Kestrova.MDB"), "ID_TABLE=%s" % SAMPLE], check=True)
    subprocess.run(["ls", "-l", str(folder)], check=True)


def run_on_the_display(slot):
    """The program on the user's display; returns its exit status."""
    say("   (on your display %s: press OK on the box to finish)" % slot.display)
    status = subprocess.run([slot.wine, PROGRAM], env=slot.env,
                            cwd=slot.drive_c).returncode
    say("   exit status %d" % status)
    return status


def run_with_the_driver(slot):
    """The program on the slot's virtual screen, the driver pressing OK on
    each box; returns its exit status (99 when it did not end)."""
    run = slot.driver("run", "--cwd", "C:\\", PROGRAM, timeout=300)
    for event in run.events:
        if event["event"] == "box":
            say("   [%s] (%s)" % (event["title"], event["icon"]))
            for line in event["text"].split("\r\n"):
                say("     " + line)
            say("   -> OK pressed")
        elif event["event"] == "exit":
            say("   exit status %d" % event["code"])
        elif event["event"] == "timeout":
            say("   timed out waiting for the program")
    return 99 if run.exit_code is None else run.exit_code


def show_book(book):
    data = book.read_bytes()
    say("== The address book %s (%d bytes, code page 932, CR LF)" % (book, len(data)))
    say("-- decoded to UTF-8 (TAB shown as →):")
    say("   (a group: its name, a line of one TAB, an empty line; a member: "
        "name→→group, its address, an empty line.")
    say("   'Null' stands for a missing value: the row without a group, sorted "
        "first, and a missing address.)")
    lines = data.decode("cp932", "replace").replace("\r", "").split("\n")
    if lines[-1] == "":
        lines.pop()  # after the last line's end
    for line in lines:
        say("   " + line.replace("\t", "→"))
    say("-- first records in hex:")
    pieces = data.split(b"\n")
    first = b"\n".join(pieces[:3 * FIRST_RECORDS])
    if len(pieces) > 3 * FIRST_RECORDS:
        first += b"\n"
    subprocess.run(["od", "-A", "x", "-t", "x1z", "-v"], input=first, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("--exe", "--driver", "--mdbwrite", "--prefix"):
        parser.add_argument(name, required=True, type=pathlib.Path)
    args = usage.parse_arguments(parser)
    # As the program's runs have it (winenv): the listing, too, in Japanese.
    os.environ.update(LC_ALL="ja_JP.UTF-8", LANG="ja_JP.UTF-8")
    prefix = args.prefix.resolve()
    template = winenv.Template(prefix)
    if not (prefix / "system.reg").is_file():
        say("== Making the Wine prefix %s (wineboot, once)" % prefix)
        shutil.rmtree(prefix, ignore_errors=True)
        template.create()

    folder = prefix / "drive_c" / "A_NEW" / "KESTROVA"
    place(folder, args.exe, str(args.mdbwrite))
    on_display = os.environ.get("DISPLAY") and not os.environ.get("CI")
    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-demo-"))
    slot = None
    try:
        slot = winenv.Slot.in_template(template, work, args.driver,
                                       os.environ["DISPLAY"] if on_display else None)
        say("== Running %s" % PROGRAM)
        status = run_on_the_display(slot) if on_display else run_with_the_driver(slot)
    finally:
        if slot is not None:
            slot.close()
        shutil.rmtree(work, ignore_errors=True)

    book = folder / BOOK_NAME
    if status != 0 or not book.is_file():
        print("demo: the run did not complete (exit status %d)" % status, file=sys.stderr)
        return 1
    show_book(book)
    return 0


if __name__ == "__main__":
    sys.exit(main())
