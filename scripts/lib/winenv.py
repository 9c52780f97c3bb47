"""Wine prefixes and virtual X screens for running Windows programs: the
harness of the Wine suite, the Windows unit tests, the demo and the
benchmark.

A Template is one Wine prefix made from nothing (wineboot -i) with the
settings every run needs: Japanese font replacements so that Japanese
renders, and unmanaged X windows so that closing a box does not stall.
A Slot is a copy of the template with its own X screen (Xvfb) and its own
wineserver, kept warm (wineserver -p) so that each program run takes a
fraction of a second. Slots share nothing, so they can run in parallel:
a named mutex is seen by every process of one wineserver, so two slots
never disturb each other's single-instance check.

Every process is started with LC_ALL=ja_JP.UTF-8, which gives Wine the ANSI
code page 932 of a Japanese Windows.

A prefix is 64-bit ("win64", as 64-bit Windows: 64-bit programs, and 32-bit
ones through WoW64) or 32-bit ("win32", as 32-bit Windows: 32-bit programs
only, run by Wine's 32-bit loader).
"""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

FONT = "Noto Sans CJK JP"
# Face names that Japanese Windows dialogs ask for.
FONT_FACES = ["MS UI Gothic", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma",
              "MS Gothic", "MS PGothic", "Meiryo UI", "Yu Gothic UI",
              "Segoe UI"]

SCREEN = "1024x768x24"
WINE_FONT_FOLDERS = ["/usr/share/wine/fonts", "/usr/lib/wine/fonts",
                     "/usr/share/wine/wine/fonts"]


def marlett_font():
    """Wine's Marlett (the caption buttons' glyphs), or None."""
    for folder in WINE_FONT_FOLDERS:
        marlett = pathlib.Path(folder) / "marlett.ttf"
        if marlett.is_file():
            return marlett
    return None


def _find(names, fallbacks):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    for path in fallbacks:
        if os.access(path, os.X_OK):
            return path
    raise RuntimeError("not found: " + " or ".join(names + fallbacks))


ARCHES = ("win64", "win32")


def wine_binary(arch="win64"):
    """The loader for a prefix of `arch`. In a 64-bit prefix wine64 starts
    32-bit programs too, through the 32-bit loader beside it."""
    if arch == "win32":
        return _find([], ["/usr/lib/wine/wine", "/usr/lib/i386-linux-gnu/wine/wine"])
    return _find(["wine64"], ["/usr/lib/wine/wine64", "/usr/bin/wine"])


def wineserver_binary():
    return _find(["wineserver"], ["/usr/lib/wine/wineserver"])


# Now and then (about once in 4,000 starts under load, in a 64-bit prefix
# only, for 64-bit and 32-bit programs alike) Wine 8's loader cannot map
# the shared user data at its fixed address (c0000018, conflicting
# addresses) and ends with status 1 before the program has run. Wine says
# so on its error channel "virtual", which every run keeps on so that this
# failure is told from one of the program's own.
LOADER_FAILURE = "failed to map the shared user data"


def loader_failed(status, stderr_text):
    """Whether a run ended as Wine's loader ends when it could not start the
    program (LOADER_FAILURE): a run worth making once more."""
    return status == 1 and LOADER_FAILURE in stderr_text


def base_environment(prefix, display=None, arch="win64"):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("WINE") and k not in ("DISPLAY", "LANGUAGE")}
    env.update({
        "WINEPREFIX": str(prefix),
        "WINEARCH": arch,  # read when the prefix is made
        "WINEDEBUG": "-all,err+virtual",  # see LOADER_FAILURE
        # No Mono or Gecko: nothing here needs them, and without this
        # wineboot offers to download them.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "LC_ALL": "ja_JP.UTF-8",
        "LANG": "ja_JP.UTF-8",
        "TZ": "Asia/Tokyo",
    })
    if display:
        env["DISPLAY"] = display
    return env


def _registry_file():
    lines = ["REGEDIT4", "",
             r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]",
             '"Managed"="N"', "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    lines += ['"%s"="%s"' % (face, FONT) for face in FONT_FACES]
    return "\r\n".join(lines) + "\r\n"


class _LoaderFailed(Exception):
    pass


def _set_up_run(args, env):
    """Runs one program of a prefix's set-up to its end. A failure raises
    with what the program said on its error output; _LoaderFailed when
    Wine's loader could not start it."""
    # A file, not a pipe: the services a set-up starts keep it open.
    with tempfile.TemporaryFile() as errors:
        done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=errors)
        if done.returncode == 0:
            return
        errors.seek(0)
        said = errors.read().decode("utf-8", "replace")
    if loader_failed(done.returncode, said):
        raise _LoaderFailed("Wine's loader did not start %s" % " ".join(args[1:]))
    raise RuntimeError("%s ended with status %d:\n%s" % (" ".join(args[1:]), done.returncode,
                                                          said[-2000:]))


class Template:
    """A Wine prefix made once per test run; slots are copies of it."""

    def __init__(self, prefix, arch="win64", marlett=True):
        if arch not in ARCHES:
            raise ValueError("unknown prefix kind: " + arch)
        self.prefix = pathlib.Path(prefix)
        self.arch = arch
        self.marlett = marlett  # False: a prefix without it, to compare

    def create(self):
        """Makes the prefix. When Wine's loader could not start one of the
        set-up's programs (LOADER_FAILURE), the prefix is made anew, once,
        and that is said."""
        try:
            return self._create()
        except _LoaderFailed as failed:
            print("winenv: %s; the prefix %s is made once more" % (failed, self.prefix),
                  file=sys.stderr)
        subprocess.run([wineserver_binary(), "-k"],
                       env=base_environment(self.prefix, arch=self.arch),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.prefix, ignore_errors=True)
        return self._create()

    def _create(self):
        env = base_environment(self.prefix, arch=self.arch)
        wine = wine_binary(self.arch)
        _set_up_run([wine, "wineboot", "-i"], env)
        # Wine draws the caption buttons with Marlett; Debian's Wine does not
        # find its own copy (package fonts-wine) unless it is in the
        # prefix's font folder.
        marlett = marlett_font()
        if self.marlett and marlett:
            shutil.copy(marlett, self.prefix / "drive_c" / "windows" / "Fonts")
        reg = self.prefix / "drive_c" / "settings.reg"
        reg.write_text(_registry_file(), encoding="ascii")
        _set_up_run([wine, "regedit", "/S", r"C:\settings.reg"], env)
        reg.unlink()
        self._check_arch()
        # The registry reaches the disk when the server ends: wait for it,
        # so that the copies are whole.
        subprocess.run([wineserver_binary(), "-w"], env=env, check=True)
        user_reg = (self.prefix / "user.reg").read_text(errors="replace")
        if '"Managed"="N"' not in user_reg or FONT not in user_reg:
            raise RuntimeError("the prefix settings did not reach user.reg")
        return self

    def _check_arch(self):
        """A 64-bit prefix has both system folders; a 32-bit one has no
        SysWOW64. Wine falls back to a 64-bit prefix when it cannot make a
        32-bit one, which would make the 32-bit runs a copy of the others."""
        windows = self.prefix / "drive_c" / "windows"
        wow64 = (windows / "syswow64").is_dir()
        if wow64 != (self.arch == "win64"):
            raise RuntimeError("wineboot made the wrong kind of prefix: %s %s "
                               "SysWOW64" % (self.arch, "with" if wow64 else "without"))

    def copy_to(self, target):
        """Copies the prefix (its server stopped). The Windows folder is
        shared by hard links: Wine never writes to its own binaries."""
        target = pathlib.Path(target)
        target.mkdir(parents=True)
        for entry in self.prefix.iterdir():
            if entry.name == "drive_c":
                continue
            if entry.is_dir() and not entry.is_symlink():
                shutil.copytree(entry, target / entry.name, symlinks=True)
            else:
                shutil.copy2(entry, target / entry.name, follow_symlinks=False)
        (target / "drive_c").mkdir()
        for entry in (self.prefix / "drive_c").iterdir():
            destination = target / "drive_c" / entry.name
            if entry.name == "windows":
                subprocess.run(["cp", "-al", str(entry), str(destination)],
                               check=True)
            elif entry.is_dir() and not entry.is_symlink():
                shutil.copytree(entry, destination, symlinks=True)
            else:
                shutil.copy2(entry, destination, follow_symlinks=False)


class Xvfb:
    """A virtual X screen on a free display number."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class DriverRun:
    """The events printed by one run of the driver, and its exit status."""

    def __init__(self, lines, status):
        self.events = []
        self.noise = []
        for line in lines:
            line = line.strip()
            if not line:
                continue
            try:
                self.events.append(json.loads(line))
            except ValueError:
                self.noise.append(line)
        self.status = status

    def of(self, kind):
        return [e for e in self.events if e.get("event") == kind]

    @property
    def boxes(self):
        return self.of("box")

    @property
    def exit_code(self):
        exits = self.of("exit")
        return exits[-1]["code"] if exits else None

    def loader_failed(self):
        """Whether Wine's loader could not start the driver, or the program
        it started (LOADER_FAILURE), before either showed anything."""
        said = "\n".join(self.noise)
        return not self.boxes and (loader_failed(self.status, said)
                                   or loader_failed(self.exit_code, said))

    def describe(self):
        text = "\n".join(json.dumps(e, ensure_ascii=False) for e in self.events)
        if self.noise:
            text += "\n(other output) " + " | ".join(self.noise)
        return text + "\n(driver status %s)" % self.status


class Slot:
    """A prefix of its own (a copy of the template, or with in_template the
    template's prefix itself), an X screen of its own (or a given display)
    and a warm wineserver."""

    DRIVER = r"C:\e2e\kestrova_e2e_driver.exe"

    def __init__(self, template, root, name, driver_exe, extra_files=()):
        root = pathlib.Path(root) / name
        template.copy_to(root / "prefix")
        self._open(root, root / "prefix", template.arch, driver_exe, extra_files)

    @classmethod
    def in_template(cls, template, root, driver_exe, display=None):
        """A slot in the template's own prefix, not a copy (a prefix kept
        from one run to the next, as the demo's); the driver's output goes
        to `root`. With `display`, programs show on that X display instead
        of a virtual screen of the slot's own."""
        slot = cls.__new__(cls)
        slot._open(pathlib.Path(root), template.prefix, template.arch,
                   driver_exe, (), display)
        return slot

    def _open(self, root, prefix, arch, driver_exe, extra_files, display=None):
        self.root = root
        self.prefix = prefix
        self.xvfb = None if display else Xvfb()
        self.display = display or self.xvfb.display
        self.arch = arch
        self.env = base_environment(self.prefix, self.display, self.arch)
        self.wine = wine_binary(self.arch)
        tools = self.drive_c / "e2e"
        tools.mkdir(exist_ok=True)
        shutil.copy(driver_exe, tools / "kestrova_e2e_driver.exe")
        for extra in extra_files:
            shutil.copy(extra, tools / pathlib.Path(extra).name)
        self._signal_count = 0
        self._output_count = 0
        self._lock = threading.Lock()
        self._start_server()

    def _start_server(self):
        subprocess.run([wineserver_binary(), "-p"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # The first process of a prefix starts its services; do that here,
        # outside any timed run.
        warm = self.driver("module")
        if warm.status != 0 or not warm.of("module"):
            raise RuntimeError("Wine does not run in %s:\n%s" % (self.prefix,
                                                                  warm.describe()))

    def restart(self):
        """Ends every process of the prefix (a program left running by a
        failed scenario would answer the next one's single-instance check)
        and starts a fresh server."""
        subprocess.run([wineserver_binary(), "-k"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wineserver_binary(), "-w"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._start_server()

    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    def map_drive(self, letter, unix_target):
        """Makes a drive letter point to a Unix folder (replacing any)."""
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        os.symlink(str(unix_target), link)

    def unix_path(self, windows_path):
        """The Unix path of a Windows path on a mapped drive letter."""
        drive, _, rest = windows_path.partition(":")
        base = (self.prefix / "dosdevices" / (drive.lower() + ":")).resolve()
        parts = [p for p in rest.replace("\\", "/").split("/") if p]
        return base.joinpath(*parts)

    def new_signal(self):
        """A fresh Windows path for a signal file, and its Unix path."""
        with self._lock:
            self._signal_count += 1
            name = "signal%d" % self._signal_count
        path = self.drive_c / "e2e" / name
        if path.exists():
            path.unlink()
        return "C:\\e2e\\" + name, path

    def _output_file(self):
        with self._lock:
            self._output_count += 1
            return self.root / ("driver%d.out" % self._output_count)

    def _spawn(self, args, output):
        # The driver's output goes to a file, never a pipe: Wine's own
        # processes that a run starts (services, the desktop) inherit the
        # descriptors and outlive the run, so a pipe would never see its end.
        with open(output, "wb") as out:
            return subprocess.Popen([self.wine, self.DRIVER, *args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT)

    def driver(self, *args, timeout=60):
        """Runs the driver to its end and returns its events. A run that
        Wine's loader could not start (LOADER_FAILURE) is made once more."""
        for attempt in (1, 2):
            output = self._output_file()
            process = self._spawn(args, output)
            try:
                status = process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                status = "killed after %d s" % timeout
            run = DriverRun(output.read_text("utf-8", "replace").splitlines(), status)
            if attempt == 2 or not run.loader_failed():
                return run

    def start_driver(self, *args):
        """Starts the driver and returns a LiveDriver to follow its events."""
        def spawn():
            output = self._output_file()
            return self._spawn(args, output), output
        return LiveDriver(spawn)

    def window_rect(self, title):
        """[left, top, right, bottom] of the top-level window titled `title`
        on this slot's screen (windows are unmanaged, so each is an X window
        of its own), or None."""
        tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display],
                              capture_output=True, text=True, check=True).stdout
        quoted = '"%s":' % title
        for line in tree.splitlines():
            if quoted in line:
                found = re.search(r"\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", line)
                if found:
                    width, height, left, top = map(int, found.groups())
                    return [left, top, left + width, top + height]
        return None

    def screenshot(self, rect, png_path):
        """Saves the screen area rect = [left, top, right, bottom] as PNG."""
        left, top, right, bottom = rect
        geometry = "%dx%d+%d+%d" % (right - left, bottom - top, left, top)
        subprocess.run(["import", "-display", self.display, "-window", "root",
                        "-crop", geometry, "+repage", str(png_path)],
                       check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run([wineserver_binary(), "-k"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.close()


class LiveDriver:
    """A driver still running: its events are read as they come."""

    def __init__(self, spawn):
        self._spawn = spawn  # () -> (process, output file)
        self._spawned = 0
        self._start()

    def _start(self):
        self.process, self.output = self._spawn()
        self._spawned += 1
        self.seen = 0  # lines of the output already looked at

    def _started_again(self):
        """Starts the same run once more if Wine's loader could not start
        the driver or its program (LOADER_FAILURE), which then did nothing;
        says so. Whether it did."""
        if self._spawned > 1:
            return False
        run = DriverRun(self.output.read_text("utf-8", "replace").splitlines(),
                        self.process.returncode)
        if not run.loader_failed():
            return False
        print("winenv: %s: Wine's loader did not start it; started once more"
              % self.process.args[2:], file=sys.stderr, flush=True)
        self._start()
        return True

    def wait_for(self, kind, timeout=30):
        """Waits for the next event of `kind`; returns it, or None when the
        driver ends or the time runs out first. A run that Wine's loader
        could not start is started once more (a new run's events come
        again from its first)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ended = self.process.poll() is not None
            lines = self.output.read_text("utf-8", "replace").split("\n")
            complete = lines[:-1]  # the last piece may be a partial line
            for line in complete[self.seen:]:
                self.seen += 1
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                if event.get("event") == kind:
                    return event
            if ended:
                if self._started_again():
                    continue
                return None
            time.sleep(0.02)
        return None

    def finish(self, timeout=60):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = "killed after %d s" % timeout
        return DriverRun(self.output.read_text("utf-8", "replace").splitlines(),
                         status)

