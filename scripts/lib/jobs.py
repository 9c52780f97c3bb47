"""KESTROVA_JOBS, the one knob for every build and parallel step (see
jobs.sh): its value, or every core this process may use."""

import os


def jobs():
    value = os.environ.get("KESTROVA_JOBS", "")
    if not value:
        return len(os.sched_getaffinity(0))
    if not value.isdigit() or int(value) < 1:
        raise SystemExit("KESTROVA_JOBS must be a number of jobs (1 or more), not %r" % value)
    return int(value)
