#!/usr/bin/env python3
"""Takes one PNG of each distinct message box of Kestrova.exe as it renders
under Wine with Japanese fonts, cropped to the box, in a prefix made to look
as near Windows 10 as Wine 8 allows (windows10_look).

  screenshots.py --exe Kestrova.exe --driver kestrova_e2e_driver.exe
                 --mdbwrite mdbwrite --out docs/

Last comes README-ja.txt of the package as Notepad shows it under the
Japanese locale (Wine's own Notepad, its menus in Japanese, writing in a
fixed-width Japanese font as Notepad on a Japanese Windows does); the text
in Notepad's window must be the read-me's, character for character.

Wine draws the caption buttons with its Marlett font; a prefix without it
shows letters instead. So the closing notice is also taken in a prefix
without Marlett, and the close button of the picture kept must differ
from that one.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts" / "lib"))

import package  # noqa: E402
import winenv  # noqa: E402
from scenarios import Context, exe_in  # noqa: E402
from support import (ALREADY_RUNNING, CLOSING, NO_MARKER, PROGRAM_FOLDER,  # noqa: E402
                     WRONG_FOLDER, Databases, Failure, no_database, read_tsv)

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


# The close button: the top right corner of a box, inside its frame.
CLOSE_BUTTON = (28, 26)  # width, height in pixels


class Tools:
    pass


NOTEPAD = r"C:\windows\system32\notepad.exe"
README = r"C:\A_NEW\KESTROVA\README-ja.txt"
NOTEPAD_TITLE = "README-ja.txt - メモ帳"
STARTED = time.monotonic()


def said(text):
    """Prints a line of progress with the seconds since the start."""
    print("%5.1f s  %s" % (time.monotonic() - STARTED, text), flush=True)


def shoot_readme(ctx, png):
    """Opens the package's read-me in Notepad and saves its window as png.
    Notepad keeps running: the slot's end ends it."""
    folder = ctx.install()
    readme = package.readme_text(package.USER_DOC.read_text(encoding="utf-8"))
    (folder / "README-ja.txt").write_bytes(b"\xff\xfe" + readme.encode("utf-16-le"))
    live = ctx.slot.start_driver("run", "--timeout", "60", NOTEPAD, README)
    window = live.wait_for("window")
    if window is None:
        raise Failure("Notepad showed no window:\n%s" % live.finish(5).describe())
    if window["title"] != NOTEPAD_TITLE:
        raise Failure("Notepad did not show %r:\n%s" % (NOTEPAD_TITLE, window))
    rect = None
    deadline = time.monotonic() + 10
    while rect is None and time.monotonic() < deadline:
        time.sleep(0.5)  # and Notepad has painted its text
        rect = ctx.slot.window_rect(NOTEPAD_TITLE)
    if rect is None:
        raise Failure("no X window titled %r" % NOTEPAD_TITLE)
    # Notepad took the file as Unicode, lines and all (once it has read it:
    # its window may come first).
    deadline = time.monotonic() + 10
    tries = 0
    while True:
        tries += 1
        shown = ctx.slot.driver("edit-text", NOTEPAD_TITLE).of("edit-text")
        if (shown and shown[0]["text"] == readme) or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    if tries > 1:
        said("Notepad's text was read %d times before it was the read-me's" % tries)
    if not shown or shown[0]["text"] != readme:
        first = next((i for i, (a, b) in enumerate(zip(shown[0]["text"], readme)) if a != b),
                     None) if shown else None
        raise Failure("Notepad does not show README-ja.txt as written (first "
                      "difference at character %s): %r" % (first, shown[0]["text"][:200]
                                                            if shown else shown))
    ctx.slot.screenshot(rect, png)
    said("%s: %s" % (png, window["title"]))


def close_button(png, into):
    """The close button's corner of a box picture, cut out as PNG."""
    width = int(subprocess.run(["identify", "-format", "%w", str(png)], check=True,
                               capture_output=True, text=True).stdout)
    subprocess.run(["convert", str(png), "-crop", "%dx%d+%d+0" % (CLOSE_BUTTON[0],
                    CLOSE_BUTTON[1], width - CLOSE_BUTTON[0]), "+repage", str(into)],
                   check=True)
    return into


def pixels_apart(a, b):
    """How many pixels of two pictures of one size differ."""
    done = subprocess.run(["compare", "-metric", "AE", str(a), str(b), "null:"],
                          capture_output=True, text=True)
    if done.returncode not in (0, 1):
        raise Failure("compare failed: " + done.stderr)
    return int(float(done.stderr.split()[0]))


def check_caption_font(ctx_for, exe, kept, work):
    """The close button of `kept` is not the one a prefix without Marlett
    draws."""
    without = work / "without_marlett.png"
    ctx = ctx_for(winenv.Template(work / "template-plain", marlett=False).create(),
                  "plain")
    try:
        ctx.reset()
        ctx.install()
        shoot(ctx, exe, without, CLOSING.title)
    finally:
        ctx.slot.close()
    apart = pixels_apart(close_button(kept, work / "kept_button.png"),
                         close_button(without, work / "plain_button.png"))
    said("%s: the close button differs from one without Marlett in %d pixels"
         % (kept.name, apart))
    if apart < 20:
        raise Failure("%s: the close button is drawn as without Marlett (%d pixels "
                      "apart): is Wine's Marlett font (package fonts-wine) there?"
                      % (kept.name, apart))


def start_held(ctx, exe, what):
    """Starts exe and waits until its first box is held; returns the live
    run and the box."""
    live = ctx.start(exe)
    box = live.wait_for("box")
    if box is None or live.wait_for("held") is None:
        live.release()
        raise Failure("no box for %s:\n%s" % (what, live.finish(5).describe()))
    return live, box


def shoot(ctx, exe, png, expected_title):
    """Runs exe, holds its first box, saves it as png and lets it go."""
    live, box = start_held(ctx, exe, png.name)
    try:
        if box["title"] != expected_title:
            raise Failure("%s: expected the box %r, got %r" % (png.name, expected_title,
                                                             box["title"]))
        ctx.slot.screenshot(box["rect"], png)
        said("%s: %s" % (png, box["title"]))
    finally:
        live.release()
        live.finish()


# Wine's built-in Light theme. Wine 8 draws push buttons with it flat, with
# the accent border of Windows 10 and 11; the title bar and its buttons
# stay classic whatever the theme, and a box keeps its fixed text width,
# so its lines may break elsewhere than on Windows (the pages say so).
LIGHT_THEME = r"C:\windows\resources\themes\light\light.msstyles"
LIGHT_THEME_COLOR = "Blue"  # the theme's only colour and size
LIGHT_THEME_SIZE = "NormalSize"
# The system colours of Windows 10 (Control Panel\Colors): a light face
# for dialogs and buttons, white windows, a white title bar with black
# text. The boxes here are unmanaged X windows, never drawn as active, so
# the inactive title takes the colours Windows gives the active box.
WINDOWS10_COLORS = {
    "ButtonFace": "240 240 240", "Window": "255 255 255", "Menu": "255 255 255",
    "ActiveTitle": "255 255 255", "GradientActiveTitle": "255 255 255",
    "TitleText": "0 0 0", "InactiveTitle": "255 255 255",
    "GradientInactiveTitle": "255 255 255", "InactiveTitleText": "0 0 0",
    "ActiveBorder": "180 180 180", "InactiveBorder": "180 180 180",
    "ButtonShadow": "160 160 160", "ButtonHilight": "255 255 255",
    "ButtonLight": "227 227 227", "ButtonDkShadow": "105 105 105",
}
# Notepad on a Japanese Windows 10 writes in MS Gothic, 12 points, whose
# letters all take one column and kana and kanji two: the read-me's boxes
# and indents line up as in the picture only in such a font.
NOTEPAD_FONT = "MS Gothic"
MONOSPACED_FONT = "Noto Sans Mono CJK JP"


def windows10_look(template):
    """Makes the template's prefix draw with the Light theme and the
    colours of Windows 10, and Notepad write in a fixed-width Japanese
    font."""
    msstyles = template.prefix / "drive_c" / LIGHT_THEME[3:].replace("\\", "/")
    if not msstyles.is_file():
        raise Failure("Wine has no Light theme (%s)" % msstyles)
    lines = ["REGEDIT4", "",
             r"[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\ThemeManager]",
             '"ThemeActive"="1"',
             '"DllName"="%s"' % LIGHT_THEME.replace("\\", "\\\\"),
             '"ColorName"="%s"' % LIGHT_THEME_COLOR, '"SizeName"="%s"' % LIGHT_THEME_SIZE,
             "", r"[HKEY_CURRENT_USER\Control Panel\Colors]"]
    lines += ['"%s"="%s"' % item for item in WINDOWS10_COLORS.items()]
    lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]",
              '"%s"="%s"' % (NOTEPAD_FONT, MONOSPACED_FONT),
              "", r"[HKEY_CURRENT_USER\Software\Microsoft\Notepad]",
              '"lfFaceName"="%s"' % NOTEPAD_FONT,
              '"iPointSize"=dword:%08x' % 120,  # tenths of a point
              '"lfCharSet"=dword:%08x' % 128]  # SHIFTJIS_CHARSET
    reg = template.prefix / "drive_c" / "look.reg"
    reg.write_text("\r\n".join(lines) + "\r\n", encoding="ascii")
    env = winenv.base_environment(template.prefix, arch=template.arch)
    subprocess.run([winenv.wine_binary(template.arch), "regedit", "/S", r"C:\look.reg"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    reg.unlink()
    subprocess.run([winenv.wineserver_binary(), "-w"], env=env, check=True)
    user_reg = (template.prefix / "user.reg").read_text(errors="replace")
    if "light.msstyles" not in user_reg or MONOSPACED_FONT not in user_reg:
        raise Failure("the theme and fonts did not reach the prefix's user.reg")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--mdbwrite", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    if winenv.marlett_font() is None:
        print("screenshots: Wine's Marlett font is missing (Debian package "
              "fonts-wine; tests/e2e/setup_env.sh installs it)", file=sys.stderr)
        return 1
    work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-shots-"))
    slot = None
    try:
        tools = Tools()
        tools.exe = args.exe
        tools.databases = Databases(args.mdbwrite, work)
        tools.sample = read_tsv(SOURCE_DIR / "samples" / "address_sample.tsv")
        tools.sample_db = tools.databases.make(*tools.sample)
        template = winenv.Template(work / "template").create()
        windows10_look(template)
        said("prefix made")
        slot = winenv.Slot(template, work, "shots", args.driver)
        ctx = Context(slot, tools)
        exe = exe_in(PROGRAM_FOLDER)

        ctx.reset()
        ctx.install()
        shoot(ctx, exe, out / "notice_closing.png", CLOSING.title)

        # A second copy while the first shows its closing notice.
        ctx.reset()
        ctx.install()
        first, _ = start_held(ctx, exe, "the first copy")
        try:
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

        ctx.reset()
        shoot_readme(ctx, out / "readme_notepad.png")

        def context(template, name):
            return Context(winenv.Slot(template, work, name, args.driver), tools)
        check_caption_font(context, exe, out / "notice_closing.png", work)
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
