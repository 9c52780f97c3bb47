#!/usr/bin/env python3
"""Takes one PNG of each distinct message box of Kestrova.exe as it renders
under Wine with Japanese fonts, cropped to the box.

  screenshots.py --exe Kestrova.exe --driver kestrova_e2e_driver.exe
                 --mdbwrite mdbwrite --out docs/
"""

import argparse
import pathlib
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import winenv  # noqa: E402
from scenarios import Context, exe_in  # noqa: E402
from support import (ALREADY_RUNNING, CLOSING, NO_MARKER, PROGRAM_FOLDER,  # noqa: E402
                     WRONG_FOLDER, Databases, Failure, no_database, read_tsv)

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


class Tools:
    pass


def shoot(ctx, exe, png, expected_title):
    """Runs exe, holds its first box, saves it as png and lets it go."""
    live = ctx.start(exe)
    try:
        box = live.wait_for("box")
        if box is None or live.wait_for("held") is None:
            raise Failure("no box for %s:\n%s" % (png.name, live.finish(5).describe()))
        if box["title"] != expected_title:
            raise Failure("%s: expected the box %r, got %r" % (png.name, expected_title,
                                                             box["title"]))
        ctx.slot.screenshot(box["rect"], png)
        print("%s: %s" % (png, box["title"]))
    finally:
        live.release()
        live.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--mdbwrite", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-shots-"))
    slot = None
    try:
        tools = Tools()
        tools.exe = args.exe
        tools.databases = Databases(args.mdbwrite, work)
        tools.sample = read_tsv(SOURCE_DIR / "samples" / "address_sample.tsv")
        tools.sample_db = tools.databases.make(*tools.sample)
        template = winenv.Template(work / "template").create()
        slot = winenv.Slot(template, work, "shots", args.driver)
        ctx = Context(slot, tools)
        exe = exe_in(PROGRAM_FOLDER)

        ctx.reset()
        ctx.install()
        shoot(ctx, exe, out / "notice_closing.png", CLOSING.title)

        # A second copy while the first shows its closing notice.
        ctx.reset()
        ctx.install()
        first = ctx.start(exe)
        try:
            if first.wait_for("held") is None:
                raise Failure("the first copy showed no box")
            ctx.install(r"C:\SECOND")
            shoot(ctx, exe_in(r"C:\SECOND"), out / "notice_already_running.png",
                  ALREADY_RUNNING.title)
        finally:
            first.release()
            first.finish()

        ctx.reset()
        ctx.install(r"C:\A_NEW\OTHER")
        shoot(ctx, exe_in(r"C:\A_NEW\OTHER"), out / "notice_wrong_folder.png",
              WRONG_FOLDER.title)

        ctx.reset()
        ctx.install(marker=None)
        shoot(ctx, exe, out / "notice_no_marker.png", NO_MARKER.title)

        ctx.reset()
        ctx.install(database=None)
        shoot(ctx, exe, out / "notice_no_database.png", no_database("Kestrova.MDB").title)

        ctx.reset()
        no_table = tools.databases.make(tools.sample[0], tools.sample[1],
                                        table="OTHER_TABLE")
        ctx.install(database=no_table)
        shoot(ctx, exe, out / "error_report.png", "Kestrova")
    except Failure as failure:
        print("screenshots: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if slot:
            slot.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
