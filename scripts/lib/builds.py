"""Configuring and building a build folder, for the scripts, the Wine
suite and the benchmark alike, with a build's progress said as it goes
(the build's own output kept in a log, shown when it fails).

  builds.py configure DIR PRESET
  builds.py build WHAT LOG COMMAND...

`configure`: a preset's own folder (build/PRESET) is configured by the
preset; any other folder with the preset's build type and toolchain. A
folder already configured is left as it is. `build`: runs COMMAND (a
build or a configure step), printing "WHAT: N %" as it passes each tenth
of its work, a line per finished target, and a line when it has said
nothing for SILENCE seconds; exits with COMMAND's status.
"""

import pathlib
import queue
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
# A build that has said nothing for this long says it is still at work.
SILENCE = 20
# Each preset's build type and toolchain, for a folder of another name.
PRESETS = {
    "linux": ("Debug", None),
    "release": ("Release", None),
    "windows": ("Release", "mingw-w64-x86_64.cmake"),
    "windows-x86": ("Release", "mingw-w64-i686.cmake"),
}


class BuildFailure(Exception):
    """A configure or build step failed; the text holds its last lines."""


def configure(build_dir, preset, what=None):
    build_dir = pathlib.Path(build_dir)
    if (build_dir / "CMakeCache.txt").is_file():
        return
    if build_dir.resolve() == (ROOT / "build" / preset).resolve():
        argv = ["cmake", "--preset", preset]
    else:
        build_type, toolchain = PRESETS[preset]
        argv = ["cmake", "-S", str(ROOT), "-B", str(build_dir),
                "-DCMAKE_BUILD_TYPE=" + build_type]
        if toolchain:
            argv.append("-DCMAKE_TOOLCHAIN_FILE=" + str(ROOT / "cmake" / toolchain))
    run(argv, what or "configuring " + shown(build_dir))


def build(build_dir, targets, what, jobs):
    argv = ["cmake", "--build", str(build_dir), "-j" + str(jobs)]
    if targets:
        argv += ["--target", *targets]
    run(argv, what)


def shown(path):
    try:
        return str(pathlib.Path(path).resolve().relative_to(ROOT))
    except ValueError:
        return str(path)


def run(argv, what, log=None, cwd=ROOT, out=sys.stdout):
    """Runs argv with its progress said on `out`; raises BuildFailure with
    its last lines when it fails. Its output goes to `log` (a path) too,
    when given."""
    lines = []
    process = subprocess.Popen([str(a) for a in argv], cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace")
    said = queue.Queue()

    def read():
        with process.stdout:
            for line in process.stdout:
                said.put(line)
        said.put(None)

    threading.Thread(target=read, daemon=True).start()
    started = last_said = time.monotonic()
    tenth = -1
    keep = open(log, "a", encoding="utf-8") if log else None
    try:
        while True:
            try:
                line = said.get(timeout=max(0.1, SILENCE - (time.monotonic() - last_said)))
            except queue.Empty:
                line = ""
            now = time.monotonic()
            if line is None:
                break
            if keep and line:
                keep.write(line)
            lines.append(line)
            del lines[:-40]
            text = None
            if line.startswith("["):
                percent = line[1:line.find("%")].strip()
                if percent.isdigit() and int(percent) // 10 > tenth:
                    tenth = int(percent) // 10
                    text = "%s: %s %%" % (what, percent)
                if "Built target " in line:
                    text = "%s: %s %%, built %s" % (
                        what, percent, line.split("Built target ", 1)[1].strip())
            if text is None and now - last_said >= SILENCE:
                text = "%s: still at work (%.0f s)" % (what, now - started)
            if text is not None:
                print("   " + text, file=out, flush=True)
                last_said = now
    finally:
        if keep:
            keep.close()
    if process.wait() != 0:
        raise BuildFailure("%s failed (%s):\n%s" % (
            what, " ".join(map(str, argv)), "".join(lines).rstrip()))


def main(argv):
    if len(argv) < 1 or argv[0] in ("-h", "--help"):
        print("usage: " + __doc__.split("\n\n")[1].strip().replace("\n  ", "\n       "))
        print(__doc__.split("\n\n", 2)[2].rstrip())
        return 0 if argv and argv[0] in ("-h", "--help") else 2
    try:
        if argv[0] == "configure" and len(argv) == 3:
            configure(argv[1], argv[2])
        elif argv[0] == "build" and len(argv) >= 4:
            run(argv[3:], argv[1], log=argv[2])
        else:
            print("builds.py: unexpected arguments: %s" % " ".join(argv), file=sys.stderr)
            return 2
    except BuildFailure as failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
