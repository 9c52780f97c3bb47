#!/usr/bin/env python3
"""Every command of the repository answers --help and -h with its usage on
standard output (exit 0, nothing else done), and an option it does not
know with a usage error (exit 2) that names the option.

  usage_test.py SOURCE_DIR MDBDUMP MDBWRITE KESTROVA_EXPORT
"""

import os
import subprocess
import sys

UNKNOWN = "--no-such-option"


def commands(source, mdbdump, mdbwrite, export):
    script = lambda path: ["bash", os.path.join(source, path)]
    return [
        ("mdbdump", [mdbdump]),
        ("mdbwrite", [mdbwrite]),
        ("kestrova-export", [export]),
        ("tests/e2e/run.sh", script("tests/e2e/run.sh")),
        ("bench/run_bench.py", [sys.executable, os.path.join(source, "bench/run_bench.py")]),
        ("bench/startup_wine.py",
         [sys.executable, os.path.join(source, "bench/startup_wine.py")]),
        ("fuzz/run.sh", ["sh", os.path.join(source, "fuzz/run.sh")]),
    ] + [("scripts/" + name, script("scripts/" + name)) for name in sorted(
        os.listdir(os.path.join(source, "scripts"))) if name.endswith(".sh")]


def run(argv):
    # A command that took --help for work would run far longer than this.
    return subprocess.run(argv, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL)


def main(argv):
    source, mdbdump, mdbwrite, export = argv[1:5]
    problems = []
    for name, command in commands(source, mdbdump, mdbwrite, export):
        helps = {}
        for option in ("--help", "-h"):
            answer = run(command + [option])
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
        answer = run(command + [UNKNOWN])
        if answer.returncode != 2:
            problems.append("%s %s: exit %d, not 2" % (name, UNKNOWN, answer.returncode))
        if UNKNOWN not in answer.stderr:
            problems.append("%s %s: the error does not name the option: %r" % (
                name, UNKNOWN, answer.stderr[:200]))
        if answer.stdout:
            problems.append("%s %s: wrote to standard output: %r" % (
                name, UNKNOWN, answer.stdout[:200]))
    for problem in problems:
        print(problem)
    print("%d command(s), %d problem(s)" % (
        len(commands(source, mdbdump, mdbwrite, export)), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
