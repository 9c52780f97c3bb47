"""The command line and the run in order: builds, databases, native
timing, Wine, results."""

import argparse
import os
import pathlib
import shutil
import sys
import tempfile

from .builds import (build_baseline, build_commit, build_native, describe_build,
                     export_command)
from .common import (DEFAULT_BUILD, DEFAULT_OUT, DEFAULT_SHAPES, DEFAULT_SIZES,
                     DEFAULT_WINDOWS_BUILDS, FORMATS, PROFILE_NOTES, ROOT, SHAPES,
                     SMALL_ROWS, WINE_ROWS, RunFailure, SetupFailure, number)
from . import floor, limit
from .data import make_database
from .native import Case, Launcher, measure
from . import reads
from .results import report
from .wine import WineResult, prepare_wine, run_wine
from scripts.lib import pe


def parse_list(text, convert, what):
    try:
        items = [convert(item.strip()) for item in text.split(",") if item.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError("not a list of %s: %r" % (what, text))
    if not items:
        raise argparse.ArgumentTypeError("no %s given" % what)
    return items


def sizes_argument(text):
    sizes = parse_list(text, int, "row counts")
    if any(s < 1 for s in sizes):
        raise argparse.ArgumentTypeError("row counts must be positive")
    return sorted(set(sizes))


def formats_argument(text):
    formats = parse_list(text, str.lower, "formats")
    for fmt in formats:
        if fmt not in FORMATS:
            raise argparse.ArgumentTypeError("unknown format %r (jet4, jet3)" % fmt)
    return list(dict.fromkeys(formats))


def shapes_argument(text):
    shapes = parse_list(text, str.lower, "shapes")
    for shape in shapes:
        if shape not in SHAPES:
            raise argparse.ArgumentTypeError("unknown shape %r (%s)" % (
                shape, ", ".join(SHAPES)))
    return list(dict.fromkeys(shapes))


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def parse_arguments(argv, usage):
    parser = argparse.ArgumentParser(
        description=usage.split("\n\n")[0].strip(),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", type=sizes_argument,
                        default=sizes_argument(DEFAULT_SIZES))
    parser.add_argument("--formats", type=formats_argument, default=list(FORMATS))
    parser.add_argument("--shapes", type=shapes_argument,
                        default=shapes_argument(DEFAULT_SHAPES),
                        help="the tables' shapes: bench (the default), real "
                             "(about 30 groups, a different name on every row), "
                             "distinct (groups and names all distinct)")
    parser.add_argument("--repeat", type=positive, default=5)
    parser.add_argument("--build-dir", type=pathlib.Path, default=DEFAULT_BUILD)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--wine", action="store_true",
                        help="also time Kestrova.exe under Wine (100,000 rows)")
    parser.add_argument("--wine-repeat", type=positive, default=3)
    parser.add_argument("--windows-build-dir", type=pathlib.Path, action="append",
                        help="a Windows build to time under Wine (repeatable; "
                        "default: build/windows and build/windows-x86)")
    parser.add_argument("--out", type=pathlib.Path,
                        help="where the Markdown results go (default: bench/RESULTS.md "
                             "for a full run, else BUILD-DIR/bench/RESULTS.md)")
    parser.add_argument("--smoke", action="store_true",
                        help="check only that it runs and the books agree: no "
                             "verdicts, no profile notes")
    baseline = parser.add_mutually_exclusive_group()
    baseline.add_argument("--baseline", metavar="COMMIT",
                          help="also time the kestrova-export of this commit, "
                               "built in the work folder, in the same rounds")
    baseline.add_argument("--baseline-build", type=pathlib.Path,
                          help="also time this build's kestrova-export (built there "
                               "already), in the same rounds")
    parser.add_argument("--work", type=pathlib.Path,
                        help="keep the databases here and reuse those already there")
    parser.add_argument("--limit", action="store_true",
                        help="instead: the tables at the format's limit (Jet4 close "
                             "to 2 GiB, Jet3 to 1 GiB; real and benchmark shapes), "
                             "natively and, with --wine, the i686 build under Wine")
    parser.add_argument("--limit-cache", type=pathlib.Path,
                        default=ROOT / "build" / "bench-limit",
                        help="where the tables at the limit are written once and "
                             "kept (default: build/bench-limit)")
    parser.add_argument("--limit-repeat", type=positive, default=1)
    args = parser.parse_args(argv)
    if args.smoke and (args.wine or args.limit):
        parser.error("--smoke runs natively only (no --wine, no --limit)")
    args.build_dir = args.build_dir.resolve()
    args.out_given = args.out is not None
    if args.out is None:
        full = (args.sizes == sizes_argument(DEFAULT_SIZES) and
                sorted(args.formats) == sorted(FORMATS) and not args.smoke and
                args.shapes == shapes_argument(DEFAULT_SHAPES))
        args.out = DEFAULT_OUT if full else args.build_dir / "bench" / "RESULTS.md"
        if args.limit:
            args.out = args.build_dir / "bench" / "LIMIT.md"
    args.out = args.out.resolve()
    args.limit_cache = args.limit_cache.resolve()
    args.windows_build_dir = [d.resolve() for d in
                              args.windows_build_dir or DEFAULT_WINDOWS_BUILDS]
    if args.baseline_build:
        args.baseline_build = args.baseline_build.resolve()
    return args


def shown_path(path):
    try:
        return str(path.relative_to(ROOT))
    except ValueError:
        return str(path)


def main(argv, usage):
    """The run of `argv`; `usage` is the command's documentation, whose
    first paragraph --help shows."""
    args = parse_arguments(argv, usage)
    if not sys.platform.startswith("linux"):
        print("run_bench: runs on Linux only", file=sys.stderr)
        return 2
    failures = []
    if args.work:
        work = args.work.resolve()
        work.mkdir(parents=True, exist_ok=True)
    else:
        work = pathlib.Path(tempfile.mkdtemp(prefix="kestrova-bench-"))
    try:
        export, generator, baseline = native_tools(args, work)
        if args.limit:
            text, failures = limit.main(args, export, generator, work, "%s, %s" % (
                describe_build(args.build_dir), build_commit(args.build_dir)))
            write_results(args, text, failures)
            return 1 if failures else 0
        # wine: a WineResult when the Wine part is skipped as a whole
        wine, wine_builds = windows_builds(args)
        with_wine = args.wine and wine is None
        databases, shaped, memory_sizes = make_databases(args, work, generator,
                                                         with_wine)
        overhead, cases, wine_native = time_natively(args, work, export, baseline,
                                                     databases, shaped, with_wine,
                                                     failures)
        wines = [wine] if wine is not None else []
        if with_wine:
            memory_databases = [(rows, databases[(rows, "jet4")]) for rows in memory_sizes]
            wines += time_builds_under_wine(args, work, wine_builds, databases,
                                            wine_native, memory_databases, failures)
        text = report(args, "%s, %s" % (describe_build(args.build_dir),
                                        build_commit(args.build_dir)),
                      overhead, cases, wines,
                      failures)
        write_results(args, text, failures)
    except SetupFailure as problem:
        print("run_bench: %s" % problem, file=sys.stderr)
        return 2
    except RunFailure as failure:
        print("run_bench: FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if args.work:
            print("work folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def native_tools(args, work):
    """Builds (unless --no-build) and returns kestrova-export, the database
    writer and the baseline's kestrova-export (or None)."""
    if shutil.which("mdb-export") is None:
        raise SetupFailure("mdb-export not found (scripts/setup.sh installs mdbtools)")
    if not args.no_build:
        print("== building in %s" % args.build_dir, flush=True)
        build_native(args.build_dir)
    export = export_command(args.build_dir)
    generator = args.build_dir / "bench" / "kestrova-bench-data"
    baseline = None
    args.baseline_name = None
    if args.baseline:
        baseline, args.baseline_name = build_baseline(args.baseline, work)
    elif args.baseline_build:
        baseline = export_command(args.baseline_build)
        args.baseline_name = build_commit(args.baseline_build)
    for tool in (export, generator) + ((baseline,) if baseline else ()):
        if not os.access(tool, os.X_OK):
            raise SetupFailure("%s is not built" % tool)
    return export, generator, baseline


def windows_builds(args):
    """With --wine, the Windows builds to time: (None, [(Kestrova.exe, the
    driver, the floor program), ...]), or (a WineResult saying why Wine is
    skipped, [...])."""
    wine = None
    wine_builds = []
    if args.wine:
        print("== Windows builds", flush=True)
        for windows_dir in args.windows_build_dir:
            wine_exe, wine_driver, skipped = prepare_wine(windows_dir, args.no_build)
            if skipped:
                wine = WineResult()
                wine.note = skipped
                print("  Wine skipped: " + skipped, flush=True)
                break
            wine_builds.append((wine_exe, wine_driver, windows_dir / "tests" / "e2e" /
                                "kestrova_notice_floor.exe"))
    return wine, wine_builds


def make_databases(args, work, generator, with_wine):
    """{(rows, format): path} of every database of the benchmark's shape
    the run times, {(shape, rows, format): path} of the other shapes', and
    the sizes whose memory is read under Wine (the benchmark's shape)."""
    print("== databases in %s" % work, flush=True)
    wanted = [(rows, fmt) for rows in args.sizes for fmt in args.formats]
    memory_sizes = []
    if with_wine:
        wanted += [(rows, fmt) for rows in (SMALL_ROWS, WINE_ROWS)
                   for fmt in args.formats if (rows, fmt) not in wanted]
        memory_sizes = sorted({1, max(args.sizes)})
        wanted += [(rows, "jet4") for rows in memory_sizes
                   if (rows, "jet4") not in wanted]
    databases = {}
    if "bench" in args.shapes or with_wine:
        for rows, fmt in wanted:
            databases[(rows, fmt)] = make_database(generator, work, rows, fmt,
                                                   reuse=args.work is not None)
    shaped = {}
    for shape in args.shapes:
        if shape == "bench":
            continue
        for rows in args.sizes:
            for fmt in args.formats:
                shaped[(shape, rows, fmt)] = make_database(
                    generator, work, rows, fmt, reuse=args.work is not None,
                    shape=shape)
            floor.write_lines(generator, work, shape, rows, args.work is not None)
    return databases, shaped, memory_sizes


def time_natively(args, work, export, baseline, databases, shaped, with_wine,
                  failures):
    """The native rounds: returns the start-up overhead, the Case of every
    shape, size and format, and the native Case of each file Wine runs on."""
    print("== timing (%d round(s))" % args.repeat, flush=True)
    cases = []
    wine_native = {}
    with Launcher(work) as launcher:
        overhead = launcher.overhead()
        for shape in args.shapes:
            for rows in args.sizes:
                for fmt in args.formats:
                    path = (databases[(rows, fmt)] if shape == "bench"
                            else shaped[(shape, rows, fmt)])
                    case = Case(rows, fmt, path, shape)
                    cases.append(case)
                    try:
                        measure(launcher, export, case, args.repeat, work, baseline,
                                floor.runner(launcher, args.build_dir, work, case))
                        reads.count(args.build_dir, case, work)
                    except RunFailure as failure:
                        case.failure = str(failure)
                        failures.append(case.failure)
                        print("  FAILED: " + case.failure, flush=True)
                books = [c for c in cases if c.rows == rows and c.shape == shape
                         and not c.failure]
                if len({c.book_digest for c in books}) > 1:
                    failures.append("%s, %s rows: the books of %s differ" % (
                        shape, number(rows), " and ".join(c.fmt for c in books)))
                    print("  FAILED: " + failures[-1], flush=True)
        if with_wine:
            for rows in (SMALL_ROWS, WINE_ROWS):
                for fmt in args.formats:
                    known = [c for c in cases if c.rows == rows and c.fmt == fmt
                             and c.shape == "bench"]
                    if known:
                        wine_native[(rows, fmt)] = known[0]
                    else:  # one native run for the reference book
                        case = Case(rows, fmt, databases[(rows, fmt)])
                        try:
                            measure(launcher, export, case, 1, work)
                            wine_native[(rows, fmt)] = case
                        except RunFailure as failure:
                            failures.append(str(failure))
    return overhead, cases, wine_native


def time_builds_under_wine(args, work, wine_builds, databases, wine_native,
                           memory_databases, failures):
    """A WineResult for each Windows build."""
    wines = []
    for wine_exe, wine_driver, floor_exe in wine_builds:
        print("== Wine: %s" % wine_exe, flush=True)
        if len(wine_native) == 2 * len(args.formats):
            result = run_wine(args, wine_exe, wine_driver, work, databases,
                              wine_native, failures, memory_databases,
                              floor_exe)
        else:
            result = WineResult(pe.file_processor(wine_exe))
            result.note = ("the native export failed, so there is no book to "
                           "compare with")
        if result.note:
            print("  Wine skipped: " + result.note, flush=True)
        wines.append(result)
    return wines


def write_results(args, text, failures):
    if PROFILE_NOTES.is_file() and not args.smoke and not args.limit:
        text += "\n" + PROFILE_NOTES.read_text(encoding="utf-8")
    print()
    print(text, end="")
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(text, encoding="utf-8")
    print("results written to %s" % shown_path(args.out))
    if not args.out_given and args.out != DEFAULT_OUT and not args.limit:
        print("(bench/RESULTS.md is left as it is: a full run of the standard "
              "sizes writes it, or --out bench/RESULTS.md)")
    if args.smoke:
        print("smoke run: %s" % ("every command ran and the books agree" if not
                                 failures else "FAILED (see above)"))
