#!/usr/bin/env bash
# Runs the whole Wine suite: Kestrova.exe (cross-built) driven under Wine,
# with databases made by the native mdbwrite. Ends with the line
# "N passed, N failed"; exits non-zero when any scenario fails.
#
#   tests/e2e/run.sh [run_e2e.py options, e.g. --jobs 2 --only marker]
#
# Build folders: KESTROVA_WIN_BUILD (default build/windows) and
# KESTROVA_NATIVE_BUILD (default build/linux); each is configured if it is
# not yet and brought up to date.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WIN_BUILD=${KESTROVA_WIN_BUILD:-$ROOT/build/windows}
NATIVE_BUILD=${KESTROVA_NATIVE_BUILD:-$ROOT/build/linux}
JOBS=${KESTROVA_BUILD_JOBS:-6}

"$ROOT/tests/e2e/setup_env.sh" >/dev/null

if [[ ! -f $WIN_BUILD/CMakeCache.txt ]]; then
  cmake -S "$ROOT" -B "$WIN_BUILD" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$WIN_BUILD" -j"$JOBS" >/dev/null
if [[ ! -f $NATIVE_BUILD/CMakeCache.txt ]]; then
  cmake -S "$ROOT" -B "$NATIVE_BUILD" -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$NATIVE_BUILD" -j"$JOBS" --target mdbwrite >/dev/null

find_one() {
  local found
  found=$(find "$1" -name "$2" -type f -not -path '*/CMakeFiles/*' -print -quit)
  if [[ -z $found ]]; then
    echo "run.sh: $2 not found under $1" >&2
    exit 1
  fi
  echo "$found"
}

exec python3 "$ROOT/tests/e2e/run_e2e.py" \
  --exe "$(find_one "$WIN_BUILD" Kestrova.exe)" \
  --driver "$(find_one "$WIN_BUILD" kestrova_e2e_driver.exe)" \
  --probe "$(find_one "$WIN_BUILD" kestrova_e2e_probe.exe)" \
  --mdbwrite "$(find_one "$NATIVE_BUILD" mdbwrite)" \
  "$@"
