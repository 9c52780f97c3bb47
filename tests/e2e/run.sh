#!/usr/bin/env bash
# Runs the whole Wine suite on each kind of Windows the program is made
# for, driving the cross-built Kestrova.exe under Wine with databases made
# by the native mdbwrite:
#   x64         the x86_64 build in a 64-bit prefix
#   x86-wow64   the i686 build in a 64-bit prefix (as 64-bit Windows runs it)
#   x86-win32   the i686 build in a 32-bit prefix (as 32-bit Windows runs it)
# Each kind uses the driver, probe and mdbdump.exe of its own build. The
# kinds run side by side, each with its own prefixes, sharing --jobs
# scenarios at once (default KESTROVA_JOBS, every core); each line of
# their output starts with "[kind] ". Ends with the line
# "N passed, N failed" over all kinds; exits non-zero when any scenario
# fails.
#
#   tests/e2e/run.sh [--kinds K,K,...] [--package ZIP] [--jobs N]
#                    [--only TEXT] [--keep]
#   tests/e2e/run.sh --list [--only TEXT]
#
# --package takes the i686 Kestrova.exe from a package that scripts/package.sh
# made (checked against its SHA256SUMS) instead of the build folder.
# Build folders: see build_tools.sh (KESTROVA_WIN_BUILD,
# KESTROVA_WIN_X86_BUILD, KESTROVA_NATIVE_BUILD).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/usage.sh"
USAGE_NAME=run.sh
USAGE="usage: tests/e2e/run.sh [--kinds K,K,...] [--package ZIP] [--jobs N]
                        [--only TEXT] [--keep]
       tests/e2e/run.sh --list [--only TEXT]
Runs the Wine suite on each kind of Windows, side by side:
  x64 (the x86_64 build, 64-bit prefix), x86-wow64 (the i686 build,
  64-bit prefix), x86-win32 (the i686 build, 32-bit prefix).
  --kinds K,...   only these kinds (default: all three)
  --package ZIP   the i686 Kestrova.exe from a package (scripts/package.sh)
  --jobs N        scenarios run at once, all kinds together (default:
                  KESTROVA_JOBS, or every core)
  --only TEXT     only the scenarios whose name has TEXT (none: it fails at
                  once, naming TEXT)
  --list          print the scenarios' names (with --only, those it selects)
                  and run nothing
  --keep          keep the work folders
Ends with 'N passed, N failed'; exits non-zero when a scenario fails."

KINDS=x64,x86-wow64,x86-win32
PACKAGE=
JOBS=
LIST=
ONLY=()
PASS=()
while (($#)); do
  case $1 in
    -h|--help) usage_help ;;
    --kinds|--package|--jobs|--only)
      (($# >= 2)) || usage_error "$1 needs a value" ;;&
    --kinds) KINDS=$2; shift 2 ;;
    --package) PACKAGE=$(realpath "$2"); shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --only) ONLY=(--only "$2"); shift 2 ;;
    --list) LIST=1; shift ;;
    --keep) PASS+=(--keep); shift ;;
    -?*) usage_error "unknown option $1" ;;
    *) usage_error "unexpected argument $1" ;;
  esac
done
# The scenarios, before anything is built: --list prints them, and an
# --only that selects none fails here.
scenarios=$(PYTHONDONTWRITEBYTECODE=1 python3 "$ROOT/tests/e2e/run_e2e.py" --list \
            ${ONLY[@]+"${ONLY[@]}"}) || exit
if [[ -n $LIST ]]; then
  printf '%s\n' "$scenarios"
  exit 0
fi
PASS+=(${ONLY[@]+"${ONLY[@]}"})
source "$ROOT/tests/e2e/build_tools.sh"
JOBS=${JOBS:-$KESTROVA_JOBS}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || usage_error "--jobs needs a number (1 or more), not '$JOBS'"

"$ROOT/tests/e2e/setup_env.sh" >/dev/null
build_wine_tools

LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
if [[ -n $PACKAGE ]]; then
  KESTROVA_EXE_X86=$(exe_from_package "$PACKAGE" "$LOGS/package")
  echo "i686 Kestrova.exe from $PACKAGE"
fi

run_kind() {
  local kind=$1 arch exe driver probe mdbdump_exe
  shift
  case $kind in
    x64) arch=win64 exe=$KESTROVA_EXE driver=$E2E_DRIVER probe=$E2E_PROBE \
         mdbdump_exe=$MDBDUMP_EXE ;;
    x86-wow64|x86-win32)
         arch=win64 exe=$KESTROVA_EXE_X86 driver=$E2E_DRIVER_X86 \
         probe=$E2E_PROBE_X86 mdbdump_exe=$MDBDUMP_EXE_X86
         [[ $kind == x86-win32 ]] && arch=win32 ;;
    *) echo "[$kind] unknown kind" ; return 2 ;;
  esac
  PYTHONDONTWRITEBYTECODE=1 python3 "$ROOT/tests/e2e/run_e2e.py" \
    --label "$kind" --prefix-arch "$arch" \
    --exe "$exe" --driver "$driver" --probe "$probe" \
    --mdbwrite "$MDBWRITE" --mdbdump-exe "$mdbdump_exe" --mdbdump "$MDBDUMP" \
    ${PASS[@]+"${PASS[@]}"} "$@"
}

pids=()
IFS=, read -r -a kinds <<<"$KINDS"
# The jobs shared out among the kinds, one at least each.
for i in "${!kinds[@]}"; do
  share=$(( JOBS / ${#kinds[@]} + (i < JOBS % ${#kinds[@]} ? 1 : 0) ))
  kind_jobs[i]=$(( share > 0 ? share : 1 ))
done
for i in "${!kinds[@]}"; do
  kind=${kinds[$i]}
  # Each line as it comes (each starts with its kind), and kept.
  run_kind "$kind" --jobs "${kind_jobs[$i]}" 2>&1 | tee "$LOGS/$kind.log" &
  pids+=($!)
done
status=0
for i in "${!kinds[@]}"; do
  wait "${pids[$i]}" || status=1
done
passed=0
failed=0
for kind in "${kinds[@]}"; do
  # The failures once more, each kind's together.
  if grep -q "^\[$kind\] FAIL  " "$LOGS/$kind.log"; then
    echo "[$kind] the scenarios that failed:"
    awk -v k="[$kind] " 'index($0, k) == 1 { rest = substr($0, length(k) + 1)
        if (rest ~ /^FAIL  /) on = 1; else if (rest !~ /^      /) on = 0
        if (on) print }' "$LOGS/$kind.log"
  fi
  if summary=$(grep -E "^\[$kind\] [0-9]+ passed, [0-9]+ failed" "$LOGS/$kind.log" | tail -1); then
    read -r _ p _ f _ <<<"$summary"
    passed=$((passed + p))
    failed=$((failed + f))
  else
    echo "[$kind] the suite did not finish"
    failed=$((failed + 1))
    status=1
  fi
done
((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
