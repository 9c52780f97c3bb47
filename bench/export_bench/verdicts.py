"""The targets the results are judged against, each a line that says
whether it was met and by how much it was missed."""

import statistics

from .common import MIB, SMALL_ROWS, TARGET_ROWS, number, ratio


def target_line(what, value, limit, unit, detail):
    if value <= limit:
        return "- %s: **met** — %s" % (what, detail)
    over = value - limit
    return "- %s: **missed** by %s %s (%.0f %% over the limit) — %s" % (
        what, ("%.3f" if unit == "s" else "%.2f") % over, unit,
        100 * over / limit if limit > 0 else float("inf"), detail)


# Ours against mdb-export's time at a million rows, by shape: the
# benchmark's (few distinct values), a real list, all distinct.
SPEED_TARGETS = {"bench": 0.35, "real": 0.8, "distinct": 1.5}
# Peak RSS against the file's size at a million rows, every shape.
MEMORY_TARGET = 0.5


def shaped(case, what):
    return what if case.shape == "bench" else "%s, %s" % (case.shape, what)


def speed_target(case):
    ours, theirs = case.median("ours"), case.median("mdb-export")
    times = SPEED_TARGETS[case.shape]
    return target_line(
        shaped(case, "ours ≤ %g × mdb-export, %s" % (times, case.fmt)), ours,
        times * theirs, "s",
        "ours %.3f s, mdb-export %.3f s: %s × (limit %.3f s)" % (
            ours, theirs, ratio(ours, theirs), times * theirs))


def memory_target(case):
    rss, size = case.peak_rss("ours") / MIB, case.file_size / MIB
    return target_line(
        shaped(case, "peak RSS ≤ %g × file size, %s" % (MEMORY_TARGET, case.fmt)),
        rss, MEMORY_TARGET * size, "MiB",
        "%.2f MiB for a %.2f MiB file: %s × (limit %.2f MiB)" % (
            rss, size, ratio(rss, size), MEMORY_TARGET * size))


def small_native(measured):
    """The section on the small lists users really export: ours against
    mdb-export, and the same export with the book in memory."""
    small = [c for c in measured if c.rows == SMALL_ROWS]
    if not small:
        return []
    out = ["## Target at %s rows, natively" % number(SMALL_ROWS), ""]
    for case in small:
        out.append(target_line(
            "ours ≤ mdb-export, %s" % case.fmt, case.median("ours"),
            case.median("mdb-export"), "s", "ours %.4f s, mdb-export %.4f s: %s ×" % (
                case.median("ours"), case.median("mdb-export"),
                ratio(case.median("ours"), case.median("mdb-export")))))
    in_memory = [c for c in small if c.seconds["ours-memory"]]
    if in_memory:
        out.append("")
        out.append("The same export with the book written to a memory file "
                   "system (`/dev/shm`), in the same rounds: the difference "
                   "is the two `fsync` calls (the book, then its folder after "
                   "the rename), which wait for the disk.")
        out.append("")
        for case in in_memory:
            out.append("- %s: ours with the book in memory %.4f s, on disk "
                       "%.4f s, mdb-export %.4f s: %s × mdb-export" % (
                           case.fmt, case.median("ours-memory"),
                           case.median("ours"), case.median("mdb-export"),
                           ratio(case.median("ours-memory"),
                                 case.median("mdb-export"))))
    out.append("")
    return out


def at_target_size(measured, shapes=("bench",)):
    """Speed and memory at a million rows, or at the largest size run, for
    orientation only; each shape's in turn."""
    out = ["## Targets at %s rows" % number(TARGET_ROWS), ""]
    at_target = [c for c in measured if c.rows == TARGET_ROWS]
    if at_target:
        for shape in shapes:
            of_shape = [c for c in at_target if c.shape == shape]
            out += [speed_target(c) for c in of_shape]
            out += [memory_target(c) for c in of_shape]
        return out
    out.append("Not measured: %s rows were not among the sizes." % number(TARGET_ROWS))
    largest = [c for c in measured if c.rows == max(c.rows for c in measured)]
    if largest:
        out.append("")
        out.append("The same measures at %s rows, for orientation only:" %
                   number(largest[0].rows))
        out.append("")
        out += [speed_target(c) for c in largest]
        out += [memory_target(c) for c in largest]
    return out


def beside_baseline(measured):
    """Ours against the baseline at the largest size."""
    out = []
    for case in measured:
        if case.rows == max(c.rows for c in measured) and case.seconds["baseline"]:
            out.append(target_line(
                shaped(case, "ours ≤ 1.1 × baseline, %s" % case.fmt), case.median("ours"),
                1.1 * case.median("baseline"), "s",
                "ours %.3f s, baseline %.3f s: %s ×" % (
                    case.median("ours"), case.median("baseline"),
                    ratio(case.median("ours"), case.median("baseline")))))
    return out


def under_wine(wine):
    """The 100,000-row files under Wine against the native export: less the
    floor program's time where it ran, else less Wine's start alone."""
    out = []
    floored = [row for row in wine.rows if row[4]]
    if floored:
        out.append("The floor program (`kestrova_notice_floor.exe`: the same "
                   "closing notice and nothing else) ran in the same rounds. "
                   "The native command shows no notice, so the export's own "
                   "time under Wine is Kestrova.exe's time to the exit less "
                   "the floor's: that is the figure the target is judged on. "
                   "Less Wine's start alone (the driver's own run) it also "
                   "counts the notice's set-up, shown for comparison.")
        out.append("")
    for fmt, notices, exits, native, floors in wine.rows:
        if floors:
            own = statistics.median(exits) - statistics.median(floors)
            out.append(target_line(
                "under Wine ≤ 1.5 × native, %s" % fmt, own, 1.5 * native, "s",
                "%.3f s to the exit less the floor's %.3f s = %.3f s, native "
                "%.3f s: %s ×" % (statistics.median(exits),
                                  statistics.median(floors), own, native,
                                  ratio(own, native))))
        # Wine's own start (the driver alone) is not the program's.
        own = statistics.median(exits) - statistics.median(wine.startup)
        detail = ("%.3f s to the exit less Wine's start %.3f s = %.3f s, "
                  "native %.3f s: %s ×" % (
                      statistics.median(exits), statistics.median(wine.startup),
                      own, native, ratio(own, native)))
        if floors:
            out.append("- for comparison, %s less Wine's start only: %s" % (
                fmt, detail))
        else:
            out.append(target_line("under Wine ≤ 1.5 × native, %s" % fmt, own,
                                   1.5 * native, "s", detail))
    return out


def against_the_floor(wine):
    """Kestrova.exe on the small lists against the floor program."""
    out = []
    for fmt, ours, floor in wine.small:
        out.append(target_line(
            "Kestrova.exe ≤ 1.05 × the floor, %s" % fmt, statistics.median(ours),
            1.05 * statistics.median(floor), "s", "%.3f s against %.3f s: %s ×" % (
                statistics.median(ours), statistics.median(floor),
                ratio(statistics.median(ours), statistics.median(floor)))))
    return out
