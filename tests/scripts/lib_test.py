#!/usr/bin/env python3
"""The readers of scripts/lib that the scripts and tests share: the PE
header's processor, SHA256SUMS files, how a Wine run that its loader
could not start is told from a failure of the program's own, and the
progress lines that keep a long build or run from being silent.

  lib_test.py
"""

import contextlib
import hashlib
import io
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import unittest

if __name__ == "__main__" and not __package__:
    # Started as a file: started again as this module of the checkout's
    # packages (scripts, tests, bench), the checkout on the module path.
    import os
    _root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_root, os.environ.get("PYTHONPATH")]))
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.execv(sys.executable, [sys.executable, "-m", "tests.scripts.lib_test"] + sys.argv[1:])

from scripts.lib import builds, pe, progress
from scripts.lib import winenv
from scripts.lib.sha256sums import format_sums, parse_sums


def image(machine, pe_offset=0x80, signature=b"PE\0\0", mz=b"MZ"):
    """The first bytes of an executable whose file header names `machine`."""
    head = bytearray(pe_offset + 24)
    head[0:2] = mz
    head[0x3C:0x40] = pe_offset.to_bytes(4, "little")
    head[pe_offset:pe_offset + 4] = signature
    head[pe_offset + 4:pe_offset + 6] = machine.to_bytes(2, "little")
    return bytes(head)


class ProcessorTest(unittest.TestCase):
    def test_processors(self):
        cases = [
            (image(0x14C), "i686"),
            (image(0x8664), "x86_64"),
            (image(0x8664, pe_offset=0x100), "x86_64"),
            (image(0xAA64), "machine 0xaa64"),
            (image(0x14C, signature=b"NE\0\0"), "not a PE executable"),
            (image(0x14C, mz=b"ZM"), "not a PE executable"),
            (image(0x14C)[:0x84], "not a PE executable"),  # cut in the signature
            (image(0x14C)[:0x30], "not a PE executable"),  # cut before 0x3C
            (b"", "not a PE executable"),
        ]
        for data, expected in cases:
            with self.subTest(expected=expected, size=len(data)):
                self.assertEqual(pe.processor(data), expected)

    def test_offset_beyond_the_bytes(self):
        data = bytearray(image(0x14C))
        data[0x3C:0x40] = (1 << 31).to_bytes(4, "little")
        self.assertIsNone(pe.machine(bytes(data)))


DIGEST_A = "a" * 64
DIGEST_B = "0123456789abcdef" * 4


class Sha256SumsTest(unittest.TestCase):
    def test_written_sums_read_back(self):
        files = [("Kestrova.exe", b"MZ..."), ("README-ja.txt", b"\xff\xfe")]
        expected = {name: hashlib.sha256(data).hexdigest() for name, data in files}
        for end in ("\n", "\r\n"):
            with self.subTest(end=repr(end)):
                text = format_sums(files, end)
                self.assertEqual(text.count(end), 2)
                self.assertEqual(parse_sums(text), expected)

    def test_lines(self):
        cases = [
            ("%s  Kestrova.exe\n" % DIGEST_A, {"Kestrova.exe": DIGEST_A}),
            ("%s *Kestrova.exe\r\n" % DIGEST_A, {"Kestrova.exe": DIGEST_A}),
            ("%s  a b.zip\n%s  c\n" % (DIGEST_A, DIGEST_B),
             {"a b.zip": DIGEST_A, "c": DIGEST_B}),
            ("\n%s  c\n\n" % DIGEST_B, {"c": DIGEST_B}),
            ("", {}),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_sums(text), expected)

    def test_bad_lines(self):
        cases = [
            "%s Kestrova.exe\n" % DIGEST_A,            # one space
            "%s  \n" % DIGEST_A,                       # no name
            "%s  Kestrova.exe\n" % DIGEST_A[:63],      # a digit short
            "Kestrova.exe  %s\n" % DIGEST_A,           # the wrong way round
            "%s  c\n%s  c\n" % (DIGEST_A, DIGEST_B),   # a name twice
        ]
        for text in cases:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    parse_sums(text)


LOADER_LINE = ("err:virtual:virtual_alloc_first_teb wine: failed to map the shared "
               "user data: c0000018")


class LoaderFailureTest(unittest.TestCase):
    def test_driver_runs(self):
        started = '{"event":"started","pid":8}'
        box = '{"event":"box","index":1,"title":"t"}'
        cases = [
            ([LOADER_LINE], 1, True),                   # the driver never ran
            ([started, LOADER_LINE, '{"event":"exit","code":1}'], 0, True),  # its child
            ([started, '{"event":"exit","code":1}'], 0, False),  # the program's own 1
            ([LOADER_LINE], 3, False),                  # a timeout is no loader failure
            ([], 1, False),                             # silent: not retried
            ([started, box, LOADER_LINE, '{"event":"exit","code":1}'], 0, False),
            (["err:virtual:other c0000018"], 1, False),
        ]
        for lines, status, expected in cases:
            with self.subTest(lines=lines, status=status):
                self.assertEqual(winenv.DriverRun(lines, status).loader_failed(), expected)

    def test_set_up_runs(self):
        def run(script):
            winenv._set_up_run(["sh", "-c", script], dict(os.environ))
        run("exit 0")
        with self.assertRaises(winenv._LoaderFailed) as caught:
            run("echo '%s' >&2; exit 1" % LOADER_LINE)
        self.assertNotIsInstance(caught.exception, RuntimeError)
        with self.assertRaisesRegex(RuntimeError, "status 2:\nno such key"):
            run("echo 'no such key' >&2; exit 2")
        with self.assertRaisesRegex(RuntimeError, "status 1"):
            run("echo '%s' >&2; exit 1; " % LOADER_LINE.replace("map", "find"))

    def test_live_runs_started_once_more(self):
        box = '{"event":"box","index":1,"title":"t"}'
        failed = "echo '%s'; exit 1" % LOADER_LINE
        cases = [
            ([failed, "echo '%s'" % box], {"event": "box", "index": 1, "title": "t"}, 2),
            ([failed, failed, "echo '%s'" % box], None, 2),  # once only
            (["exit 1", "echo '%s'" % box], None, 1),         # the program's own
            (["echo '%s'; exit 1" % box], {"event": "box", "index": 1, "title": "t"}, 1),
        ]
        for scripts, expected, starts in cases:
            with self.subTest(scripts=scripts), tempfile.TemporaryDirectory() as work:
                queue = list(scripts)

                def spawn():
                    output = pathlib.Path(work) / ("out%d" % len(queue))
                    with open(output, "wb") as out:
                        process = subprocess.Popen(["sh", "-c", queue.pop(0)], stdout=out,
                                                   stderr=subprocess.STDOUT)
                    return process, output
                live = winenv.LiveDriver(spawn)
                with contextlib.redirect_stderr(io.StringIO()):
                    self.assertEqual(live.wait_for("box", timeout=10), expected)
                self.assertEqual(len(scripts) - len(queue), starts)
                live.finish()


class BuildProgressTest(unittest.TestCase):
    """A build says each tenth, each finished target and, after a silence,
    that it is still at work; its whole output goes to the log."""

    def run_build(self, script, silence=0.3):
        out = io.StringIO()
        saved, builds.SILENCE = builds.SILENCE, silence
        with tempfile.TemporaryDirectory() as folder:
            log = pathlib.Path(folder) / "build.log"
            try:
                builds.run(["sh", "-c", script], "probe", log=log, out=out)
            finally:
                builds.SILENCE = saved
                kept = log.read_text() if log.exists() else ""
        return out.getvalue().splitlines(), kept

    def test_progress_lines(self):
        said, kept = self.run_build(
            'echo "[  5%] Building CXX object a.o"; echo "[  8%] Building b.o";'
            ' echo "[ 12%] Built target liba"; sleep 1;'
            ' echo "[ 13%] Building c.o"; echo "[100%] Built target prog"')
        self.assertEqual(said[:2], ["   probe: 5 %", "   probe: 12 %, built liba"])
        self.assertRegex(said[2], r"^   probe: still at work \(\d+ s\)$")
        self.assertEqual(said[-1], "   probe: 100 %, built prog")
        self.assertNotIn("   probe: 13 %", said)  # the same tenth as 12 %
        self.assertIn("[  8%] Building b.o", kept)

    def test_failure_gives_the_last_lines(self):
        with self.assertRaises(builds.BuildFailure) as raised:
            self.run_build('echo "[ 50%] Building a.o"; echo "a.cc:1: error: no"; exit 3')
        self.assertIn("probe failed", str(raised.exception))
        self.assertIn("a.cc:1: error: no", str(raised.exception))


class ProgressTest(unittest.TestCase):
    def test_a_silence_is_filled_with_what_is_at_work(self):
        out = io.StringIO()
        saved, progress.SILENCE = progress.SILENCE, 0.5
        try:
            say = progress.Progress("[k] ", lambda: "running: a scenario", out=out).say
            say("prefix made")
            deadline = time.monotonic() + 10
            while "still at work" not in out.getvalue() and time.monotonic() < deadline:
                time.sleep(0.1)
        finally:
            progress.SILENCE = saved
        lines = out.getvalue().splitlines()
        self.assertEqual(lines[0], "[k] prefix made")
        self.assertRegex(lines[1], r"^\[k\] still at work \(\d+ s\), running: a scenario$")


if __name__ == "__main__":
    unittest.main()
