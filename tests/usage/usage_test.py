#!/usr/bin/env python3
"""Every command of the repository answers --help and -h with its usage on
standard output (exit 0, nothing else done: no file made, in the folder it
runs in or in the checkout), and an option it does not know with a usage
error (exit 2) that names the option.

The commands are found, not listed: every executable file under scripts/,
tests/, tools/, bench/ and fuzz/, every Python file there with a main and
every shell file there with a #! line; and the native tools given.

  usage_test.py SOURCE_DIR [NATIVE_TOOL...]
"""

import os
import pathlib
import subprocess
import sys
import tempfile

UNKNOWN = "--no-such-option"
FOLDERS = ("scripts", "tests", "tools", "bench", "fuzz")
# Not commands of ours: what npm installs, the test data.
SKIPPED_FOLDERS = {"node_modules", "__pycache__", "fixtures", "corpus"}


def found_commands(source):
    """(name, argv) for every command under FOLDERS, sorted."""
    found = []
    for folder in FOLDERS:
        for parent, folders, files in os.walk(source / folder):
            folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS)
            for name in sorted(files):
                path = pathlib.Path(parent) / name
                text = path.read_bytes()[:200_000]
                if os.access(path, os.X_OK):
                    argv = [str(path)]
                elif name.endswith(".py") and b'if __name__ == "__main__":' in text:
                    argv = [sys.executable, str(path)]
                elif name.endswith(".sh") and text.startswith(b"#!"):
                    argv = ["bash", str(path)]
                else:
                    continue
                found.append((str(path.relative_to(source)), argv))
    return found


def run(argv, cwd):
    # A command that took --help for work would run far longer than this.
    return subprocess.run(argv, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL, cwd=cwd)


def tree_state(source):
    """What git sees changed or added in the checkout (None outside git)."""
    answer = subprocess.run(["git", "-C", str(source), "status", "--porcelain",
                             "--untracked-files=all"], capture_output=True, text=True)
    return answer.stdout if answer.returncode == 0 else None


def check(name, command, cwd):
    problems = []
    helps = {}
    for option in ("--help", "-h"):
        answer = run(command + [option], cwd)
        helps[option] = answer.stdout
        if answer.returncode != 0:
            problems.append("%s %s: exit %d, not 0 (%s)" % (
                name, option, answer.returncode, answer.stderr.strip()[:200]))
        if not answer.stdout.startswith("usage:"):
            problems.append("%s %s: standard output does not start with "
                            "'usage:': %r" % (name, option, answer.stdout[:80]))
        if answer.stderr:
            problems.append("%s %s: wrote to standard error: %r" % (
                name, option, answer.stderr[:200]))
    if helps["--help"] != helps["-h"]:
        problems.append("%s: -h and --help answer differently" % name)
    answer = run(command + [UNKNOWN], cwd)
    if answer.returncode != 2:
        problems.append("%s %s: exit %d, not 2" % (name, UNKNOWN, answer.returncode))
    if UNKNOWN not in answer.stderr:
        problems.append("%s %s: the error does not name the option: %r" % (
            name, UNKNOWN, answer.stderr[:200]))
    if answer.stdout:
        problems.append("%s %s: wrote to standard output: %r" % (
            name, UNKNOWN, answer.stdout[:200]))
    left = sorted(os.listdir(cwd))
    if left:
        problems.append("%s: left %s in the folder it ran in" % (name, left))
    return problems


USAGE = """usage: tests/usage/usage_test.py SOURCE_DIR [NATIVE_TOOL...]
Checks that every command under scripts/, tests/, tools/, bench/ and
fuzz/ of SOURCE_DIR (and each NATIVE_TOOL given) answers --help and -h
with its usage and nothing else, and an unknown option with exit 2."""


def main(argv):
    if argv[1:2] in (["-h"], ["--help"]):
        print(USAGE)
        return 0
    if len(argv) < 2 or argv[1].startswith("-"):
        if len(argv) >= 2:
            print("usage_test.py: unknown option %s" % argv[1], file=sys.stderr)
        print(USAGE, file=sys.stderr)
        return 2
    source = pathlib.Path(argv[1]).resolve()
    commands = found_commands(source) + [(os.path.basename(t), [os.path.abspath(t)])
                                         for t in argv[2:]]
    # Where the old list had them: a walk that finds none of these has gone wrong.
    names = {name for name, _ in commands}
    problems = ["%s: not found by the walk" % expected for expected in (
        "scripts/test_all.sh", "tests/e2e/run.sh", "bench/run_bench.py", "fuzz/run.sh",
        "tools/icon/make_icon.py", "tests/package/check_package.py") if expected not in names]
    before = tree_state(source)
    for name, command in commands:
        with tempfile.TemporaryDirectory(prefix="kestrova-usage-") as cwd:
            problems += check(name, command, cwd)
        print("checked %s" % name, flush=True)
    after = tree_state(source)
    if before != after:
        problems.append("the checkout changed while the commands answered: %r" % after)
    for problem in problems:
        print(problem)
    print("%d command(s), %d problem(s)" % (len(commands), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
