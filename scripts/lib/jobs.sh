# Sourced by the scripts (POSIX sh, so that fuzz/run.sh can too): sets and
# exports KESTROVA_JOBS, the one knob for every build and every parallel
# step (the demo, the package, test_all's builds, the Windows unit tests,
# the Wine suite, the benchmark, the fuzzer). Default: every core this
# process may use (nproc honours the processor affinity).
if [ -z "${KESTROVA_JOBS:-}" ]; then
  KESTROVA_JOBS=$(nproc)
fi
case $KESTROVA_JOBS in
  '' | *[!0-9]* | 0*)
    echo "KESTROVA_JOBS must be a number of jobs (1 or more), not '$KESTROVA_JOBS'" >&2
    exit 2 ;;
esac
export KESTROVA_JOBS
