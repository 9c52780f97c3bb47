"""The parts of bench/run_bench.py, by subject: common (folders, sizes,
failures), builds, data (the databases), native (timing natively), wine
(timing under Wine), results (the Markdown tables) and verdicts (the
targets), and cli (the command line and the run in order)."""
