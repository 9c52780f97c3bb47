#!/usr/bin/env bash
# Runs every test: the native unit and integration tests (ASan/UBSan),
# the same unit tests cross-built for both Windows builds and run under
# Wine (tests/windows), the checks of both cross-built Kestrova.exe files
# (x86_64, i686), a second build of both in another folder that must give
# the same bytes, the package and its check, a smoke run of the benchmark
# (release build), the Wine end-to-end suite (three kinds of prefix, the
# i686 executable taken from the package), the pictures of docs/ made
# again under Wine, a bounded fuzzing run and the formatting check.
# Ends with one line "tests: N passed, N failed" over all of them, with
# ", N skipped" added when a test did not run; exits non-zero if anything
# fails or is skipped, or if a suite's script or the executable it needs
# is missing.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/usage.sh
USAGE_NAME=test_all
USAGE="usage: scripts/test_all.sh
Runs every test (what CI runs): the native tests, the Windows unit
tests under Wine, the checks of both Windows executables, the
reproducibility check, the package, the benchmark's smoke run, the Wine
suite, the pictures under Wine, a bounded fuzzing run
(KESTROVA_FUZZ_SECONDS, default 60) and the formatting check, every
build and parallel step within KESTROVA_JOBS jobs (default: every core).
Ends with 'tests: N passed, N failed' and the time of each step; exits
non-zero when anything failed or was skipped."
no_arguments "$@"
# KESTROVA_JOBS (default: every core) is exported to every step: the
# builds, ctest, the Windows unit tests, the Wine suite's three kinds
# together, the benchmark's builds and the fuzzer's build all keep to it.
source scripts/lib/jobs.sh
JOBS=$KESTROVA_JOBS
LOGS=$(mktemp -d)
source scripts/lib/progress.sh

# Tests that only an ordinary user can run (root may read every file).
# As root they are left out of the main run and run again under
# $TEST_USER, an account without privileges made for the purpose.
USER_TESTS=(JetFileTest.UnreadableFileIsNoPermission)
TEST_USER=kestrova-test

passed=0
failed=0
skipped=0
status=0
problems=()
step_names=()
step_seconds=()
step_cpu=()
step_started=
step_cpu_started=
stopped_at=
completed=

fail_step() {  # fail_step WHAT: one failed step, named in the closing list
  failed=$((failed + 1))
  status=1
  problems+=("$1")
  # What the step printed last goes to the end of the run as well, where
  # a log that keeps only its tail still shows it.
  if [[ -n ${STEP_LOG:-} && -s $STEP_LOG ]]; then
    {
      echo "-- $1: the step's last lines"
      tail -n 25 "$STEP_LOG" | sed 's/^/   | /'
    } >>"$LOGS/failed_tails"
  fi
}

# children_cpu: sets CPU to the processor seconds (user and system) of
# the commands this script has run and waited for, from the shell's own
# "times" (so never called in a subshell, which has its own). A daemon
# such as wineserver is not among them.
children_cpu() {
  local user system
  times >"$LOGS/times"
  read -r user system < <(tail -1 "$LOGS/times")
  CPU=$(awk -v u="$user" -v s="$system" 'function sec(t, p) {
      split(t, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2] }
    BEGIN { printf "%d\n", sec(u) + sec(s) }')
}

# step NAME: the heading of the next step; the one before it is timed.
step() {
  end_step
  echo "== $1"
  step_names+=("$1")
  STEP_LOG="$LOGS/step-${#step_names[@]}.log"
  step_started=$SECONDS
  children_cpu
  step_cpu_started=$CPU
}

end_step() {
  if [[ -n $step_started ]]; then
    step_seconds+=($((SECONDS - step_started)))
    children_cpu
    step_cpu+=($((CPU - step_cpu_started)))
    step_started=
  fi
}

# The closing lines, whatever happened: also when a command the script
# did not expect to fail stopped it (set -e).
finish() {
  local code=$?
  end_step
  if [[ -z $completed ]]; then
    fail_step "test_all.sh stopped (exit status $code)${stopped_at:+ at $stopped_at}"
  fi
  ((failed == 0 && skipped == 0)) || status=1
  if [[ -s $LOGS/failed_tails ]]; then
    echo "== What the steps that did not pass printed last"
    cat "$LOGS/failed_tails"
  fi
  if ((${#step_names[@]})); then
    echo "== Step times (wall seconds, processor seconds of its commands)"
    local i
    for i in "${!step_names[@]}"; do
      printf '  %5d s %6d s cpu  %s\n' "${step_seconds[$i]:-0}" "${step_cpu[$i]:-0}" \
        "${step_names[$i]}"
    done
    children_cpu
    printf '  %5d s %6d s cpu  in all\n' "$SECONDS" "$CPU"
  fi
  if ((${#problems[@]})); then
    echo "== Not passed"
    printf '  %s\n' "${problems[@]}"
  fi
  local line="tests: $passed passed, $failed failed"
  ((skipped == 0)) || line+=", $skipped skipped"
  echo "$line"
  rm -rf "$LOGS"
  exit $status
}
trap 'stopped_at="line $LINENO: $BASH_COMMAND"' ERR
trap finish EXIT

# build PRESET [TARGET...]: configures and builds a preset, saying so;
# the build's own progress follows.
build() {
  local preset=$1 targets=()
  shift
  (($# == 0)) || targets=(--target "$@")
  echo "-- building preset $preset (${*:-every target}) with $JOBS jobs"
  cmake --preset "$preset" "${CONFIGURE_ARGS[@]}" >/dev/null &&
    cmake --build --preset "$preset" -j"$JOBS" "${targets[@]}"
}

step "Set-up (scripts/setup.sh)"
if ! scripts/setup.sh 2>&1 | tee -a "$STEP_LOG"; then
  fail_step "set-up (scripts/setup.sh): nothing else was run"
  completed=1
  exit 1
fi

step "Windows cross builds (x86_64, i686)"
declare -A EXES=()
CONFIGURE_ARGS=()
for preset in windows windows-x86; do
  exe="$ROOT/build/$preset/src/app/Kestrova.exe"
  if build "$preset" 2>&1 | tee -a "$STEP_LOG" && [[ -f $exe ]]; then
    EXES[$preset]=$exe
  else
    fail_step "$preset: the build failed: its checks, the package and the Wine suite on it cannot pass"
  fi
done

step "Windows unit tests under Wine (x86_64 in a 64-bit prefix, i686 in a 32-bit one)"
# Every GoogleTest binary of both builds, with the Windows side of each
# seam; both builds side by side, each running its binaries in parallel.
if [[ ! -x tests/windows/run_unit_tests.py ]]; then
  fail_step "tests/windows/run_unit_tests.py is missing or not executable"
else
  # The two builds' runs share the jobs: the x64 tests run while the
  # i686 ones build.
  unit_jobs=$(( JOBS > 1 ? JOBS / 2 : 1 ))
  unit_pids=()
  unit_labels=()
  for kind in "windows win64 x64" "windows-x86 win32 x86-win32"; do
    read -r preset arch label <<<"$kind"
    unit_labels+=("$label")
    if [[ -z ${EXES[$preset]:-} ]]; then
      echo "the $preset build failed: its unit tests cannot run" | tee "$LOGS/unit-$label.log"
      false &
    elif quiet_build "$preset, kestrova_windows_tests" "$LOGS/unit-$label.build.log" \
           cmake --build --preset "$preset" \
           -j"$(( ${#unit_pids[@]} ? JOBS - unit_jobs : JOBS ))" \
           --target kestrova_windows_tests 2>&1 | tee -a "$STEP_LOG"; then
      # Its lines as they come (each starts with its label), and kept.
      tests/windows/run_unit_tests.py --build "build/$preset" --prefix-arch "$arch" \
        --label "$label" --jobs "$unit_jobs" 2>&1 | tee "$LOGS/unit-$label.log" &
    else
      cp "$LOGS/unit-$label.build.log" "$LOGS/unit-$label.log"
      false &
    fi
    unit_pids+=($!)
  done
  for i in "${!unit_labels[@]}"; do
    label=${unit_labels[$i]}
    wait "${unit_pids[$i]}" || true
    cat "$LOGS/unit-$label.log" >>"$STEP_LOG"
    if summary=$(grep -E "^\[$label\] [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped" "$LOGS/unit-$label.log"); then
      read -r _ n_passed _ n_failed _ n_skipped _ <<<"$summary"
      passed=$((passed + n_passed))
      failed=$((failed + n_failed))
      skipped=$((skipped + n_skipped))
      while read -r line; do
        if [[ -n $line ]]; then problems+=("Windows unit tests, $label: ${line#*] }"); fi
      done < <(grep -E "^\[$label\] (FAILED|SKIPPED) " "$LOGS/unit-$label.log" || true)
    else
      fail_step "Windows unit tests, $label: no summary (build or prefix failed)"
    fi
  done
fi

step "Native build and tests"
built_exes=()
for preset in windows windows-x86; do
  [[ -z ${EXES[$preset]:-} ]] || built_exes+=("${EXES[$preset]}")
done
CONFIGURE_ARGS=(-DKESTROVA_WINDOWS_EXES="$(IFS=';'; echo "${built_exes[*]}")")
if ! build linux 2>&1 | tee -a "$STEP_LOG"; then
  fail_step "linux: the native build failed: its tests did not run"
else
  exclude=()
  if [[ $(id -u) -eq 0 ]]; then
    pattern=$(printf '|%s' "${USER_TESTS[@]//./\\.}")
    exclude=(-E "^(${pattern:1})\$")
  fi
  # (pipefail: a pipeline fails when ctest or the suite does.)
  # In a temporary folder of their own, which they must leave empty.
  mkdir "$LOGS/native-tmp"
  TMPDIR=$LOGS/native-tmp ctest --preset linux -j"$JOBS" "${exclude[@]}" 2>&1 |
    tee "$LOGS/ctest.log" || status=1
  if left=$(ls -A "$LOGS/native-tmp") && [[ -n $left ]]; then
    fail_step "native tests left in the temporary folder: $(echo $left)"
  fi
  if summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$LOGS/ctest.log"); then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
    # ctest counts a skipped test as passed; it lists it under "did not run".
    not_run=$(grep -E '^\s*[0-9]+ - .* \((Skipped|Not Run|Disabled)\)$' "$LOGS/ctest.log" || true)
    n_skipped=$(grep -c . <<<"$not_run" || true)
    passed=$((passed + total - bad - n_skipped))
    failed=$((failed + bad))
    skipped=$((skipped + n_skipped))
    while read -r line; do
      if [[ -n $line ]]; then problems+=("skipped: ${line#*- }"); fi
    done <<<"$not_run"
    # The tests that failed, by name, from ctest's own list.
    while read -r line; do
      if [[ -n $line ]]; then problems+=("native: ${line#*- }"); fi
    done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/p' "$LOGS/ctest.log" |
             grep -E '^\s+[0-9]+ - ' || true)
  else
    fail_step "ctest gave no summary"
  fi
fi

# run_as_test_user NAME: runs the test NAME as $TEST_USER. The test
# binary is copied to a folder that user can read, with a temporary
# folder of its own; such a test needs nothing of the build tree.
run_as_test_user() {
  local name=$1 command binary dir
  command=$(ctest --preset linux -N -V -R "^${name//./\\.}\$" |
            sed -nE 's/^[0-9]+: Test command: ([^ ]+) .*/\1/p')
  if [[ -z $command || ! -x $command ]]; then
    fail_step "$name: not found among the tests"
    return
  fi
  dir=$(mktemp -d)
  chmod 755 "$dir"
  mkdir -m 1777 "$dir/tmp"
  binary="$dir/$(basename "$command")"
  cp "$command" "$binary"
  chmod 755 "$binary"
  echo "-- $name, as the user $TEST_USER"
  if runuser -u "$TEST_USER" -- env TMPDIR="$dir/tmp" ASAN_OPTIONS=detect_leaks=1 \
       "$binary" --gtest_filter="$name" >"$LOGS/user_test.log" 2>&1 &&
     grep -q '^\[  PASSED  \] 1 test\.' "$LOGS/user_test.log" &&
     ! grep -q '^\[  SKIPPED \]' "$LOGS/user_test.log"; then
    passed=$((passed + 1))
  else
    tee -a "$STEP_LOG" <"$LOGS/user_test.log"
    fail_step "$name, run as $TEST_USER"
  fi
  rm -rf "$dir"
}

if [[ $(id -u) -eq 0 ]]; then
  step "Tests that need an ordinary user"
  if ! id -u "$TEST_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$TEST_USER"
  fi
  for name in "${USER_TESTS[@]}"; do
    run_as_test_user "$name"
  done
fi

step "Reproducible executables (a second build in another folder)"
if [[ -z ${EXES[windows-x86]:-} || -z ${EXES[windows]:-} ]]; then
  fail_step "reproducible executables: a Windows build failed"
elif scripts/check_reproducible.sh windows-x86 windows 2>&1 | tee -a "$STEP_LOG"; then
  passed=$((passed + 1))
else
  fail_step "reproducible executables"
fi

step "Package"
PACKAGE_DIR=$LOGS/dist
PACKAGE_ZIP=
if [[ -z ${EXES[windows-x86]:-} ]]; then
  fail_step "package: the i686 build failed"
elif ! scripts/package.sh "$PACKAGE_DIR" 2>&1 | tee -a "$STEP_LOG"; then
  fail_step "package: scripts/package.sh failed"
elif ! PACKAGE_ZIP=$(ls "$PACKAGE_DIR"/Kestrova-*.zip); then
  PACKAGE_ZIP=
  fail_step "package: scripts/package.sh made no zip"
elif ! python3 tests/package/check_package.py "$PACKAGE_ZIP" "${EXES[windows-x86]}" 2>&1 | tee -a "$STEP_LOG"; then
  fail_step "package check (tests/package/check_package.py)"
else
  passed=$((passed + 1))
fi

step "Benchmark smoke run (release build)"
if python3 bench/run_bench.py --smoke --sizes 10000 --repeat 1 --out "$LOGS/bench.md" 2>&1 | tee -a "$STEP_LOG"; then
  passed=$((passed + 1))
else
  fail_step "benchmark smoke run"
fi

step "Wine end-to-end suite"
if [[ ! -x tests/e2e/run.sh ]]; then
  fail_step "tests/e2e/run.sh is missing or not executable: the Wine suite did not run"
else
  tests/e2e/run.sh ${PACKAGE_ZIP:+--package "$PACKAGE_ZIP"} 2>&1 |
    tee "$LOGS/e2e.log" "$STEP_LOG" || status=1
  if summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$LOGS/e2e.log" | tail -1); then
    passed=$((passed + $(cut -d' ' -f1 <<<"$summary")))
    e2e_failed=$(cut -d' ' -f3 <<<"$summary")
    failed=$((failed + e2e_failed))
    if ((e2e_failed != 0)); then
      problems+=("Wine suite: $e2e_failed failed")
      {
        echo "-- Wine suite: the scenarios that failed, and why"
        grep -A4 -E 'FAIL  ' "$LOGS/e2e.log" | head -n 60 | sed 's/^/   | /'
      } >>"$LOGS/failed_tails"
    fi
  else
    fail_step "the Wine suite gave no summary"
  fi
fi

step "Pictures under Wine (the caption font, the read-me in Notepad)"
# The pictures of docs/ made again in a scratch folder: the run fails when
# the caption buttons are not drawn with Wine's Marlett font, or when
# Notepad does not show README-ja.txt as the read-me has it.
if scripts/screenshots.sh "$LOGS/pictures" 2>&1 | tee -a "$STEP_LOG"; then
  passed=$((passed + 1))
else
  fail_step "pictures under Wine (scripts/screenshots.sh)"
fi

step "Fuzzing (bounded)"
if [[ ! -x fuzz/run.sh ]]; then
  fail_step "fuzz/run.sh is missing or not executable: the fuzzing run did not run"
elif fuzz/run.sh "${KESTROVA_FUZZ_SECONDS:-60}" 2>&1 | tee -a "$STEP_LOG"; then
  passed=$((passed + 1))
else
  fail_step "fuzzing run"
fi

step "Formatting"
if [[ ! -x scripts/check_format.sh ]]; then
  fail_step "scripts/check_format.sh is missing or not executable"
elif scripts/check_format.sh 2>&1 | tee -a "$STEP_LOG"; then
  passed=$((passed + 1))
else
  fail_step "formatting check"
fi

completed=1
