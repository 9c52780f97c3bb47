"""Lines of progress that never leave a long silence: `say` prints a line
(flushed, after a label), and a thread prints the caller's account of
what is under way whenever nothing was said for SILENCE seconds."""

import sys
import threading
import time

SILENCE = 20


class Progress:
    def __init__(self, lead="", under_way=None, out=None):
        """`lead` goes before every line; `under_way()` says what is at
        work when the run has been silent (default: the last line said)."""
        self.lead = lead
        self.started = time.monotonic()
        self._last = self.started
        self._step = "starting"
        self._under_way = under_way or (lambda: "after: " + self._step)
        self._out = out or sys.stdout
        self._lock = threading.Lock()
        threading.Thread(target=self._keep_saying, daemon=True).start()

    def say(self, text, step=True):
        with self._lock:
            self._last = time.monotonic()
            if step:
                self._step = text.splitlines()[0] if text else text
            print(self.lead + text, file=self._out, flush=True)

    def _keep_saying(self):
        while True:
            time.sleep(1)
            if time.monotonic() - self._last >= SILENCE:
                self.say("still at work (%.0f s), %s" % (
                    time.monotonic() - self.started, self._under_way()), step=False)
