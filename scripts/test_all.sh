#!/usr/bin/env bash
# Runs every test: the native unit and integration tests (ASan/UBSan),
# the checks of the cross-built Kestrova.exe, the Wine end-to-end suite
# and a bounded fuzzing run. Exits non-zero if anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

scripts/setup.sh

echo "== Windows cross build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$JOBS"
EXE=$(find "$ROOT/build/windows" -name Kestrova.exe -print -quit)

echo "== Native build and tests"
cmake --preset linux ${EXE:+-DKESTROVA_WINDOWS_EXE="$EXE"} >/dev/null
cmake --build --preset linux -j"$JOBS"
status=0
ctest --preset linux -j"$JOBS" || status=1

if [[ -x tests/e2e/run.sh ]]; then
  echo "== Wine end-to-end suite"
  tests/e2e/run.sh || status=1
fi

if [[ -x fuzz/run.sh ]]; then
  echo "== Fuzzing (bounded)"
  fuzz/run.sh "${KESTROVA_FUZZ_SECONDS:-60}" || status=1
fi

exit $status
