#!/usr/bin/env bash
# Runs every test: the native unit and integration tests (ASan/UBSan),
# the checks of both cross-built Kestrova.exe files (x86_64, i686), a
# second build of both in another folder that must give the same bytes,
# the package and its check, a smoke run of the benchmark (release build),
# the Wine end-to-end suite (three kinds of prefix, the i686 executable
# taken from the package) and a bounded fuzzing run.
# Ends with one line "tests: N passed, N failed" over all of them; exits
# non-zero if anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT

scripts/setup.sh

echo "== Windows cross builds (x86_64, i686)"
EXES=()
for preset in windows windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$JOBS"
  EXES+=("$ROOT/build/$preset/src/app/Kestrova.exe")
done

echo "== Native build and tests"
cmake --preset linux -DKESTROVA_WINDOWS_EXES="$(IFS=';'; echo "${EXES[*]}")" >/dev/null
cmake --build --preset linux -j"$JOBS"

passed=0
failed=0
status=0

# (pipefail: a pipeline fails when ctest or the suite does.)
ctest --preset linux -j"$JOBS" 2>&1 | tee "$LOGS/ctest.log" || status=1
if summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$LOGS/ctest.log"); then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
else
  status=1
fi

echo "== Reproducible executables (a second build in another folder)"
if scripts/check_reproducible.sh windows-x86 windows; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

echo "== Package"
PACKAGE_DIR=$LOGS/dist
PACKAGE_ZIP=
if scripts/package.sh "$PACKAGE_DIR" &&
   PACKAGE_ZIP=$(ls "$PACKAGE_DIR"/Kestrova-*.zip) &&
   python3 tests/package/check_package.py "$PACKAGE_ZIP" "${EXES[1]}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

echo "== Benchmark smoke run (release build)"
if python3 bench/run_bench.py --sizes 10000 --repeat 1 --out "$LOGS/bench.md"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

if [[ -x tests/e2e/run.sh ]]; then
  echo "== Wine end-to-end suite"
  tests/e2e/run.sh ${PACKAGE_ZIP:+--package "$PACKAGE_ZIP"} 2>&1 | tee "$LOGS/e2e.log" || status=1
  if summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$LOGS/e2e.log" | tail -1); then
    passed=$((passed + $(cut -d' ' -f1 <<<"$summary")))
    failed=$((failed + $(cut -d' ' -f3 <<<"$summary")))
  else
    status=1
  fi
fi

if [[ -x fuzz/run.sh ]]; then
  echo "== Fuzzing (bounded)"
  if fuzz/run.sh "${KESTROVA_FUZZ_SECONDS:-60}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    status=1
  fi
fi

((failed == 0)) || status=1
echo "tests: $passed passed, $failed failed"
exit $status
