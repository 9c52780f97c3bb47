"""The results as Markdown: the machine and the build, the native table,
the growth of the cost per row, the baseline and the Wine runs, with the
verdicts (verdicts.py) where a real run judges them."""

import datetime
import os
import pathlib
import platform
import statistics

from . import floor, reads, verdicts
from .common import MIB, SMALL_ROWS, WINE_ROWS, number, ratio


def cpu_model():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.partition(":")[2].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def growth_base(sizes):
    """The size the growth of the cost per row is measured from: the
    smallest from 10,000 rows up, where the fixed cost is no longer most
    of the time."""
    return min([s for s in sizes if s >= 10_000] or sizes)


SHAPE_TITLES = {
    "bench": "the benchmark's shape (names repeat)",
    "real": "a real list (about 30 groups, a different name on every row)",
    "distinct": "groups and names all distinct",
}


def report(args, build_text, overhead, cases, wines, failures):
    out = heading(args, build_text, overhead)
    measured = [c for c in cases if not c.failure and c.seconds["ours"] and c.rows]
    several = len(args.shapes) > 1 or args.shapes != ["bench"]
    for shape in args.shapes:
        if several:
            out += ["## Shape: %s" % SHAPE_TITLES[shape], ""]
        out += native_table(args, [c for c in cases if c.shape == shape])
        out += growth(args, [c for c in measured if c.shape == shape])
    if several:
        out += shapes_side_by_side(args, measured)
    out += reads.table(cases, judge=not args.smoke)
    out += floor.table(cases, judge=not args.smoke)
    if args.smoke:
        out.append("A smoke run: it checks that the export runs and the books "
                   "agree, and judges no target (that needs a real run on a "
                   "quiet machine).")
        if failures:
            out.append("")
        return finish(out, failures)
    out += verdicts.small_native([c for c in measured if c.shape == "bench"])
    out += verdicts.at_target_size(measured, args.shapes)
    if args.baseline_name:
        out += baseline_table(args, measured)
        out += verdicts.beside_baseline(measured)
    for wine in wines:
        out += wine_section(args, wine)
    if failures:
        out.append("")
    return finish(out, failures)


def finish(out, failures):
    if failures:
        out += ["## Failures", ""]
        out += ["- " + f.replace("\n", " ") for f in failures]
    return "\n".join(out) + "\n"


def heading(args, build_text, overhead):
    now = datetime.datetime.now().astimezone()
    out = ["# Export benchmark", ""]
    out.append("Machine: %d cores, %s; %s; %s." % (
        os.cpu_count() or 0, cpu_model(), platform.platform(terse=True),
        now.strftime("%Y-%m-%d %H:%M %Z")))
    out.append("")
    out.append("Build %s. Each command ran once untimed (warm page cache), then "
               "%d timed round(s), the commands taking turns. Times are wall "
               "seconds and include starting the command (%.1f ms for `true`). "
               "Peak RSS is the command's own (`wait4`)." % (
                   build_text, args.repeat, overhead * 1000))
    out.append("")
    out.append("ours: `kestrova-export FILE BOOK`; mdb-export: "
               "`mdb-export -H FILE ID_TABLE > /dev/null`; cat: `cat FILE > /dev/null`.")
    out.append("")
    return out


def native_table(args, cases):
    header = ["rows", "format", "file MiB", "ours min s", "ours median s",
              "mdb-export min s", "mdb-export median s", "cat min s", "cat median s",
              "ours / mdb-export", "ours / cat", "ours peak RSS MiB", "RSS / file",
              "mdb-export peak RSS MiB", "µs per row", "per row vs %s" % number(
                  growth_base(args.sizes))]
    out = ["| " + " | ".join(header) + " |"]
    out.append("|" + "|".join("---" if i < 2 else "---:" for i in range(len(header))) + "|")
    smallest = {}
    for case in cases:
        if case.failure or not case.seconds["ours"]:
            out.append("| %s | %s | %.1f | failed |%s" % (
                number(case.rows), case.fmt, case.file_size / MIB, " |" * (len(header) - 4)))
            continue
        per_row = case.median("ours") / case.rows * 1e6 if case.rows else 0.0
        if case.rows >= growth_base(args.sizes):
            smallest.setdefault(case.fmt, per_row)
        base = smallest.get(case.fmt, 0.0)
        out.append("| " + " | ".join([
            number(case.rows), case.fmt, "%.1f" % (case.file_size / MIB),
            "%.3f" % case.minimum("ours"), "%.3f" % case.median("ours"),
            "%.3f" % case.minimum("mdb-export"), "%.3f" % case.median("mdb-export"),
            "%.3f" % case.minimum("cat"), "%.3f" % case.median("cat"),
            ratio(case.median("ours"), case.median("mdb-export")),
            ratio(case.median("ours"), case.median("cat")),
            "%.1f" % (case.peak_rss("ours") / MIB),
            ratio(case.peak_rss("ours"), case.file_size),
            "%.1f" % (case.peak_rss("mdb-export") / MIB),
            "%.3f" % per_row, ratio(per_row, base)]) + " |")
    out.append("")
    return out


def shapes_side_by_side(args, measured):
    """Every shape at the largest size, ours beside mdb-export."""
    largest = max([c.rows for c in measured] or [0])
    rows = [c for c in measured if c.rows == largest]
    if not rows:
        return []
    out = ["## The shapes side by side, %s rows" % number(largest), ""]
    out.append("| shape | format | file MiB | ours median s | mdb-export median s "
               "| ours / mdb-export | ours peak RSS MiB | RSS / file "
               "| mdb-export peak RSS MiB | µs per row |")
    out.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for case in rows:
        out.append("| %s | %s | %.1f | %.3f | %.3f | %s | %.1f | %s | %.1f | %.3f |" % (
            case.shape, case.fmt, case.file_size / MIB, case.median("ours"),
            case.median("mdb-export"),
            ratio(case.median("ours"), case.median("mdb-export")),
            case.peak_rss("ours") / MIB, ratio(case.peak_rss("ours"), case.file_size),
            case.peak_rss("mdb-export") / MIB, case.median("ours") / case.rows * 1e6))
    out.append("")
    return out


def growth(args, measured):
    """The cost per row at the largest size over that at the growth base."""
    out = []
    for fmt in args.formats:
        series = [c for c in measured if c.fmt == fmt and
                  c.rows >= growth_base(args.sizes)]
        if len(series) >= 2:
            first, last = series[0], series[-1]
            ratio_per_row = (last.median("ours") / last.rows) / (
                first.median("ours") / first.rows)
            out.append("Per-row time growth, %s, %s → %s rows: × %.2f." % (
                fmt, number(first.rows), number(last.rows), ratio_per_row))
    return out + [""] if out else out


def baseline_table(args, measured):
    out = ["", "## Beside the baseline", ""]
    out.append("baseline: `kestrova-export` of %s (Release), timed in the same "
               "rounds (its book must equal ours)." % args.baseline_name)
    out.append("")
    out.append("| shape | rows | format | baseline median s | ours median s "
               "| ours / baseline | baseline peak RSS MiB | ours peak RSS MiB |")
    out.append("|---|---|---|---:|---:|---:|---:|---:|")
    for case in measured:
        if not case.seconds["baseline"]:
            continue
        out.append("| %s | %s | %s | %.3f | %.3f | %s | %.1f | %.1f |" % (
            case.shape, number(case.rows), case.fmt, case.median("baseline"),
            case.median("ours"), ratio(case.median("ours"), case.median("baseline")),
            case.peak_rss("baseline") / MIB, case.peak_rss("ours") / MIB))
    out.append("")
    return out


def wine_section(args, wine):
    out = ["", "## Under Wine: the %s Kestrova.exe, %s rows" % (
        wine.processor or "", number(WINE_ROWS)), ""]
    if wine.note:
        out.append(("Stopped: %s." if wine.rows else "Skipped: %s.") %
                   wine.note.rstrip("."))
        out.append("")
    if wine.rows:
        out.append("Timed from starting the driver under Wine (a warm wineserver) "
                   "to the closing notice's appearance, and to the process exit "
                   "after the driver pressed OK; both polled every 20 ms. "
                   "Wine starting the driver alone: median %.2f s. "
                   "One untimed warm-up run, then %d round(s); each book checked "
                   "against the native build's." % (
                       statistics.median(wine.startup), args.wine_repeat))
        out.append("")
        out.append("| format | to closing notice min s | median s "
                   "| to exit min s | median s | floor to exit median s "
                   "| native ours median s |")
        out.append("|---|---:|---:|---:|---:|---:|---:|")
        for fmt, notices, exits, native, floors in wine.rows:
            out.append("| %s | %.2f | %.2f | %.2f | %.2f | %s | %.3f |" % (
                fmt, min(notices), statistics.median(notices), min(exits),
                statistics.median(exits),
                "%.2f" % statistics.median(floors) if floors else "–", native))
        out.append("")
        out += verdicts.under_wine(wine)
    if wine.small:
        out.append("")
        out.append("### %s rows against the floor" % number(SMALL_ROWS))
        out.append("")
        out.append("The floor is `kestrova_notice_floor.exe`, which shows the same "
                   "closing notice (title, text, icon, manifest) and exits. Each "
                   "timed from starting the driver to the exit after OK, the two "
                   "taking turns at going first; each book checked against the "
                   "native build's.")
        out.append("")
        out.append("| format | Kestrova.exe min s | median s | floor min s "
                   "| median s | Kestrova.exe / floor |")
        out.append("|---|---:|---:|---:|---:|---:|")
        for fmt, ours, floor in wine.small:
            out.append("| %s | %.3f | %.3f | %.3f | %.3f | %s |" % (
                fmt, min(ours), statistics.median(ours), min(floor),
                statistics.median(floor),
                ratio(statistics.median(ours), statistics.median(floor))))
        out.append("")
        out += verdicts.against_the_floor(wine)
    if wine.memory:
        out.append("")
        out.append("Peak resident size of the Kestrova.exe process at its closing "
                   "notice (Jet4; /proc's VmHWM of the Wine process, so Wine's own "
                   "share is in it: the one-row table shows that share):")
        out.append("")
        out.append("| rows | peak RSS MiB | over the one-row table MiB |")
        out.append("|---:|---:|---:|")
        base = wine.memory[0][1]
        for rows, peak_rss in wine.memory:
            out.append("| %s | %.1f | %.1f |" % (number(rows), peak_rss / 1024,
                                                (peak_rss - base) / 1024))
    return out
