#!/usr/bin/env python3
"""Times the address book export against mdbtools and a plain read.

  run_bench.py [--sizes 500,10000,100000,1000000] [--formats jet4,jet3]
               [--shapes bench,real,distinct]
               [--repeat 5] [--build-dir build/release] [--no-build]
               [--wine] [--wine-repeat 3] [--windows-build-dir DIR ...]
               [--baseline COMMIT | --baseline-build DIR]
               [--smoke] [--out FILE] [--work DIR]
  run_bench.py --limit [--limit-cache DIR] [--limit-repeat 1] [--wine] ...

Builds kestrova-export and kestrova-bench-data (optimized), writes the
benchmark database for every shape (default: the benchmark's own; real:
a real list, about 30 groups and a different name on every row;
distinct: groups and names all distinct), size and format, reads each
back with mdb-export, then for each of them runs side by side, one
untimed warm-up run each and --repeat timed rounds:

  ours        kestrova-export FILE BOOK
  mdb-export  mdb-export -H FILE ID_TABLE > /dev/null
  cat         cat FILE > /dev/null
  floor       kestrova-sort-floor LINES (the real and all-distinct shapes:
              ICU's keys of the same groups and names, sorted, from the
              rows kestrova-bench-data --lines writes beside the files)

Wall time is taken around each command; the peak resident memory is the
command's own (see Launcher). With --wine, Kestrova.exe also runs under
Wine on the 100,000-row files, driven by the Wine suite's message-box
driver: the x86_64 build (build/windows) and the i686 build
(build/windows-x86), each in a 64-bit prefix, or the builds of the
--windows-build-dir options given; for each, the peak resident size of the
Kestrova.exe process (Wine's own share included) is also read at the
closing notice on the largest Jet4 file of --sizes and on a table of one
row. The results go to standard output and, as Markdown, to --out; without
--out, a full run (the standard sizes and both formats) writes
bench/RESULTS.md, any other run BUILD-DIR/bench/RESULTS.md, and the run
says where. --baseline COMMIT builds that commit's kestrova-export (in the
work folder) and times it in the same rounds; the results name it by its
commit. --limit times instead the tables close to the format's limit (Jet4
2 GiB, Jet3 1 GiB; real and benchmark shapes), written once into
--limit-cache, natively and with --wine the i686 build in a 32-bit
prefix (see bench/README.md). --smoke checks only that everything runs and the books agree: it
judges no target and adds no profile notes (CI runs it; a verdict needs a
real run on a quiet machine).

Nothing here judges speed: the exit status is 0 whether the targets are met
or not, 1 when a command fails or gives a wrong result (a failed export, an
empty book, books that differ between the formats or between runs), 2 when
the run cannot start (bad arguments, build failure, mdb-export missing).
"""

import sys

if __name__ == "__main__" and not __package__:
    # Started as a file: started again as this module of the checkout's
    # packages (scripts, tests, bench), the checkout on the module path.
    import os
    _root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_root, os.environ.get("PYTHONPATH")]))
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    os.execv(sys.executable, [sys.executable, "-m", "bench.run_bench"] + sys.argv[1:])

from bench.export_bench.cli import main

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:], __doc__))
