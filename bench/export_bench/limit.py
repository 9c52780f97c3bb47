"""The tables at the format's limit: a Jet4 ID_TABLE close to 2 GiB and a
Jet3 one close to 1 GiB, in the real-list shape and the benchmark's,
written once into a cache folder and kept there. kestrova-export runs on
each natively, beside a million-row table of the same shape and format
(the cost per row must not grow); with --wine the i686 Kestrova.exe runs
on each under Wine in a 32-bit prefix, and its book must be the native
one's."""

import os
import shutil
import subprocess
import time
import types

from .common import MIB, RunFailure, SetupFailure, file_digest, number, ratio
from .data import database_path, make_database
from .native import Launcher
from .verdicts import target_line
from scripts.lib import pe, program

# The format's size limit (src/fixture/format.h) and how close to it
# the table's file is made.
LIMIT_BYTES = {"jet4": 1 << 31, "jet3": 1 << 30}
FILL = 0.97
LIMIT_SHAPES = ("real", "bench")
REFERENCE_ROWS = 1_000_000
SAMPLE_ROWS = 200_000
# Peak RSS at the limit against the file's size.
MEMORY_TARGET = 0.25


def limit_path(cache, shape, fmt):
    return cache / ("limit-%s-%s.mdb" % (shape, fmt))


def rows_file(path):
    return path.with_suffix(".rows")


def sample_size(generator, cache, rows, fmt, shape, first):
    """The file size of `rows` rows of a shape from row `first` on."""
    path = cache / ("sample-%s-%s-%d-%d.mdb" % (shape, fmt, first, rows))
    process = subprocess.run([str(generator), "--shape", shape, "--first", str(first),
                              str(rows), fmt, str(path)], capture_output=True)
    if process.returncode != 0:
        raise RunFailure("kestrova-bench-data --first %d %d %s exited %d: %s" % (
            first, rows, fmt, process.returncode,
            process.stderr.decode("utf-8", "replace").strip()))
    size = path.stat().st_size
    path.unlink()
    return size


def rows_for_limit(generator, cache, shape, fmt):
    """The row count whose file is about FILL of the format's limit, from
    the size of sample tables of the same shape: the first rows, then the
    last ones of that count (rows far on can be longer: a name past every
    combination carries a number), the larger cost per row counted for
    every row."""
    def per_row(first):
        small = sample_size(generator, cache, 1000, fmt, shape, first)
        large = sample_size(generator, cache, SAMPLE_ROWS, fmt, shape, first)
        return (large - small) / (SAMPLE_ROWS - 1000), small
    head, small = per_row(0)
    fixed = small - 1000 * head
    rows = int((FILL * LIMIT_BYTES[fmt] - fixed) / head)
    tail, _ = per_row(max(0, rows - SAMPLE_ROWS))
    return int((FILL * LIMIT_BYTES[fmt] - fixed) / max(head, tail))


def check_disk(cache, missing, books, with_wine):
    """Fails clearly when the cache's disk cannot hold what is still to be
    written: the missing tables, two books and (under Wine) a copy of the
    largest table in the prefix."""
    need = sum(int(FILL * LIMIT_BYTES[fmt]) for _, fmt in missing)
    largest = max([LIMIT_BYTES[fmt] for fmt in books] or [0])
    # The writer's refusal past the limit writes up to the limit first.
    need += 3 * largest + (largest if with_wine else 0) + 512 * MIB
    free = shutil.disk_usage(cache).free
    if free < need:
        raise SetupFailure(
            "not enough free disk for the limit tables in %s: %.1f GiB free, "
            "%.1f GiB needed (%d table(s) to write, the books%s); free some or "
            "give another --limit-cache" % (
                cache, free / (1 << 30), need / (1 << 30), len(missing),
                " and the copy under Wine" if with_wine else ""))
    print("  disk: %.1f GiB free, %.1f GiB needed" % (free / (1 << 30),
                                                      need / (1 << 30)), flush=True)


def limit_tables(args, generator, cache):
    """{(shape, format): (path, rows)} of the tables at the limit, written
    (and read back with mdb-export) where missing, and the million-row
    tables beside them: {(shape, format): path}."""
    cache.mkdir(parents=True, exist_ok=True)
    wanted = [(shape, fmt) for shape in LIMIT_SHAPES for fmt in args.formats]
    missing = [(s, f) for s, f in wanted if not limit_path(cache, s, f).is_file()
               or not rows_file(limit_path(cache, s, f)).is_file()]
    check_disk(cache, missing, args.formats, args.wine)
    tables, references = {}, {}
    for shape, fmt in wanted:
        path = limit_path(cache, shape, fmt)
        if (shape, fmt) in missing:
            rows = rows_for_limit(generator, cache, shape, fmt)
            print("  writing %s: %s rows (about %.0f %% of the %d MiB limit)" % (
                path.name, number(rows), FILL * 100, LIMIT_BYTES[fmt] // MIB),
                flush=True)
            path.unlink(missing_ok=True)
            make_database(generator, cache, rows, fmt, reuse=False, shape=shape,
                          path=path)
            rows_file(path).write_text("%d\n" % rows)
        else:
            print("  reusing %s" % path.name, flush=True)
        tables[(shape, fmt)] = (path, int(rows_file(path).read_text()))
        references[(shape, fmt)] = make_database(
            generator, cache, REFERENCE_ROWS, fmt, reuse=True, shape=shape)
    return tables, references


def past_the_limit(generator, cache, fmt):
    """The writer asked for a table past the limit: it must refuse with its
    message and leave no file. Returns the message."""
    rows = int(rows_for_limit(generator, cache, "bench", fmt) / FILL * 1.05)
    path = cache / ("past-limit-%s.mdb" % fmt)
    started = time.perf_counter()
    process = subprocess.run([str(generator), str(rows), fmt, str(path)],
                             capture_output=True)
    said_text = process.stderr.decode("utf-8", "replace").strip()
    if process.returncode == 0 or path.exists():
        path.unlink(missing_ok=True)
        raise RunFailure("kestrova-bench-data wrote %s rows of %s past the format's "
                         "limit" % (number(rows), fmt))
    if "outgrows its limit" not in said_text:
        raise RunFailure("kestrova-bench-data past the %s limit: %s" % (fmt, said_text))
    print("  past the %s limit (%s rows): refused in %.0f s: %s" % (
        fmt, number(rows), time.perf_counter() - started, said_text), flush=True)
    return rows, said_text


class LimitCase:
    def __init__(self, shape, fmt, path, rows, reference):
        self.shape, self.fmt, self.path, self.rows = shape, fmt, path, rows
        self.reference = reference
        self.file_size = path.stat().st_size
        self.reference_size = reference.stat().st_size
        self.seconds = []
        self.rss_kib = []
        self.reference_seconds = []
        self.reference_rss_kib = []
        self.digest = None
        self.wine = []  # (build, seconds to the notice, peak KiB, one-row KiB)
        self.failure = None


def export_once(launcher, export, database, book, label):
    book.unlink(missing_ok=True)
    seconds, rss, code, err = launcher.run([export, database, book])
    if code != 0:
        raise RunFailure("%s: kestrova-export exited %d: %s" % (label, code, err[:500]))
    if not book.is_file() or book.stat().st_size == 0:
        raise RunFailure("%s: no book, or an empty one" % label)
    return seconds, rss


def run_natively(args, export, work, tables, references):
    cases = []
    with Launcher(work) as launcher:
        for (shape, fmt), (path, rows) in tables.items():
            case = LimitCase(shape, fmt, path, rows, references[(shape, fmt)])
            cases.append(case)
            label = "%s, %s rows %s" % (shape, number(rows), fmt)
            book = work / ("limit-%s-%s.adr" % (shape, fmt))
            reference_book = work / ("reference-%s-%s.adr" % (shape, fmt))
            try:
                subprocess.run(["cat", str(path)], stdout=subprocess.DEVNULL, check=True)
                export_once(launcher, export, case.reference, reference_book, label)
                for _ in range(args.limit_repeat):
                    seconds, rss = export_once(launcher, export, case.reference,
                                               reference_book, label)
                    case.reference_seconds.append(seconds)
                    case.reference_rss_kib.append(rss)
                    seconds, rss = export_once(launcher, export, path, book, label)
                    case.seconds.append(seconds)
                    case.rss_kib.append(rss)
                    digest = file_digest(book)
                    if case.digest not in (None, digest):
                        raise RunFailure("%s: the book differs from one run to the "
                                         "next" % label)
                    case.digest = digest
                print("  %-32s %.1f s, %.3f µs per row (at %s rows %.3f), peak RSS "
                      "%.0f MiB" % (label, min(case.seconds),
                                    min(case.seconds) / rows * 1e6,
                                    number(REFERENCE_ROWS),
                                    min(case.reference_seconds) / REFERENCE_ROWS * 1e6,
                                    max(case.rss_kib) / 1024), flush=True)
            except RunFailure as failure:
                case.failure = str(failure)
                print("  FAILED: " + case.failure, flush=True)
            finally:
                book.unlink(missing_ok=True)
    return cases


def run_under_wine(args, work, cases, windows_dir):
    """The i686 Kestrova.exe of `windows_dir` in a 32-bit prefix on each
    table at the limit: the time to its closing notice, its peak resident
    size there (and on a one-row table's), its book against the native
    one's. Returns a note when Wine cannot run it."""
    from .wine import prepare_wine, process_memory, wine_slot
    exe, driver, skipped = prepare_wine(windows_dir, args.no_build)
    if skipped:
        return skipped
    if pe.file_processor(exe) != "i686":
        return "%s is not the i686 build" % exe
    with wine_slot(work / "wine-limit", driver, arch="win32") as (slot, note):
        if note:
            return note
        context = program.ProgramContext(slot, types.SimpleNamespace(exe=str(exe)))

        def held_run(database):
            context.reset()
            folder = context.install(database=database)
            signal, signal_path = slot.new_signal()
            started = time.perf_counter()
            live = slot.start_driver("run", "--cwd", program.WORK_DIR, "--hold",
                                     "1=" + signal, "--timeout", "3600",
                                     program.PROGRAM_FOLDER + "\\Kestrova.exe")
            held = live.wait_for("held", timeout=3600)
            seconds = time.perf_counter() - started
            peak = process_memory(slot.prefix, "Kestrova.exe") if held else None
            signal_path.write_bytes(b"")
            run = live.finish(600)
            program.check_run(run, [program.CLOSING], 0)
            if peak is None:
                raise program.Failure("the Kestrova.exe process was not found")
            return seconds, peak, folder / program.BOOK_NAME

        one_row = make_database(args.generator, work, 1, "jet4", reuse=True)
        _, base_peak, _ = held_run(one_row)
        for case in cases:
            if case.failure:
                continue
            label = "Wine i686, %s, %s rows %s" % (case.shape, number(case.rows),
                                                   case.fmt)
            try:
                seconds, peak, book = held_run(case.path)
                same = book.is_file() and file_digest(book) == case.digest
                case.wine.append((str(windows_dir), seconds, peak, base_peak, same))
                print("  %-40s notice after %.1f s, peak RSS %.0f MiB (one row: "
                      "%.0f MiB), book %s" % (label, seconds, peak / 1024,
                                              base_peak / 1024,
                                              "the same" if same else "DIFFERENT"),
                      flush=True)
                if not same:
                    case.failure = "%s: the book differs from the native one" % label
            except program.Failure as failure:
                case.failure = "%s: %s" % (label, failure)
                print("  FAILED: " + case.failure, flush=True)
                slot.restart()
            context.reset()
    return None


def report(args, build_text, cases, refusals, wine_note):
    out = ["# Export benchmark at the format's limit", ""]
    out.append("Build %s. Each table ran %d time(s) after its file was read once "
               "(page cache), beside the %s-row table of the same shape and "
               "format (one untimed run, then as many). Times are wall seconds "
               "(min); peak RSS is the command's own (`wait4`)." % (
                   build_text, args.limit_repeat, number(REFERENCE_ROWS)))
    out.append("")
    out.append("| shape | format | rows | file MiB | ours s | µs per row "
               "| µs per row at %s | growth | peak RSS MiB | RSS / file |" %
               number(REFERENCE_ROWS))
    out.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    verdicts = []
    for case in cases:
        if case.failure and not case.seconds:
            out.append("| %s | %s | %s | %.1f | failed | | | | | |" % (
                case.shape, case.fmt, number(case.rows), case.file_size / MIB))
            continue
        per_row = min(case.seconds) / case.rows * 1e6
        reference = min(case.reference_seconds) / REFERENCE_ROWS * 1e6
        rss = max(case.rss_kib) * 1024
        out.append("| %s | %s | %s | %.1f | %.1f | %.3f | %.3f | %s | %.1f | %s |" % (
            case.shape, case.fmt, number(case.rows), case.file_size / MIB,
            min(case.seconds), per_row, reference, ratio(per_row, reference),
            rss / MIB, ratio(rss, case.file_size)))
        verdicts.append(target_line(
            "%s, %s: cost per row ≤ at %s rows" % (case.shape, case.fmt,
                                                   number(REFERENCE_ROWS)),
            per_row, reference, "µs", "%.3f µs against %.3f µs: × %s" % (
                per_row, reference, ratio(per_row, reference))))
        verdicts.append(target_line(
            "%s, %s: peak RSS ≤ %.2f × file size" % (case.shape, case.fmt,
                                                     MEMORY_TARGET),
            rss / MIB, MEMORY_TARGET * case.file_size / MIB, "MiB",
            "%.1f MiB for a %.1f MiB file: %s ×" % (
                rss / MIB, case.file_size / MIB, ratio(rss, case.file_size))))
    out.append("")
    out += verdicts
    out.append("")
    for fmt, (rows, message) in refusals.items():
        out.append("Past the %s limit (%s rows of the benchmark's shape) the "
                   "writer refuses: `%s`" % (fmt, number(rows), message))
    out.append("")
    if args.wine:
        out += ["## The i686 Kestrova.exe under Wine (32-bit prefix)", ""]
        if wine_note:
            out += ["Skipped: %s." % wine_note.rstrip("."), ""]
        else:
            out.append("Timed from starting the driver to the closing notice "
                       "(both passes done); the peak resident size (VmHWM) read "
                       "there, Wine's own share in it, so the one-row table's "
                       "is taken off.")
            out.append("")
            out.append("| shape | format | rows | to the notice s | µs per row "
                       "| peak RSS MiB | over the one-row table MiB "
                       "| that / file | book |")
            out.append("|---|---|---:|---:|---:|---:|---:|---:|---|")
            wine_verdicts = []
            for case in cases:
                for _, seconds, peak, base, same in case.wine:
                    over = (peak - base) * 1024
                    out.append("| %s | %s | %s | %.1f | %.3f | %.1f | %.1f | %s | %s |" % (
                        case.shape, case.fmt, number(case.rows), seconds,
                        seconds / case.rows * 1e6, peak / 1024, over / MIB,
                        ratio(over, case.file_size),
                        "the native one's" if same else "DIFFERENT"))
                    wine_verdicts.append(target_line(
                        "Wine i686, %s, %s: peak RSS over the one-row table's ≤ "
                        "%.2f × file size" % (case.shape, case.fmt, MEMORY_TARGET),
                        over / MIB, MEMORY_TARGET * case.file_size / MIB, "MiB",
                        "%.1f MiB for a %.1f MiB file" % (over / MIB,
                                                          case.file_size / MIB)))
            out += [""] + wine_verdicts + [""]
    failures = [c.failure for c in cases if c.failure]
    if failures:
        out += ["## Failures", ""] + ["- " + " ".join(f.split()) for f in failures] + [""]
    return "\n".join(out) + "\n", failures


def main(args, export, generator, work, build_text):
    cache = args.limit_cache
    print("== tables at the limit in %s" % cache, flush=True)
    args.generator = generator
    tables, references = limit_tables(args, generator, cache)
    refusals = {}
    for fmt in args.formats:
        refusals[fmt] = past_the_limit(generator, cache, fmt)
    print("== timing at the limit", flush=True)
    cases = run_natively(args, export, work, tables, references)
    wine_note = None
    if args.wine:
        print("== Wine, 32-bit prefix", flush=True)
        x86 = [d for d in args.windows_build_dir if d.name.endswith("x86")]
        wine_note = (run_under_wine(args, work, cases, x86[0]) if x86 else
                     "no i686 build among --windows-build-dir")
        if wine_note:
            print("  Wine skipped: " + wine_note, flush=True)
    return report(args, build_text, cases, refusals, wine_note)
