#!/usr/bin/env bash
# Runs the whole Wine suite: Kestrova.exe (cross-built) driven under Wine,
# with databases made by the native mdbwrite. Ends with the line
# "N passed, N failed"; exits non-zero when any scenario fails.
#
#   tests/e2e/run.sh [--jobs N] [--only TEXT] [--keep]
#
# Build folders: see build_tools.sh (KESTROVA_WIN_BUILD, KESTROVA_NATIVE_BUILD).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/tests/e2e/build_tools.sh"

"$ROOT/tests/e2e/setup_env.sh" >/dev/null
build_wine_tools

PYTHONDONTWRITEBYTECODE=1 exec python3 "$ROOT/tests/e2e/run_e2e.py" \
  --exe "$KESTROVA_EXE" --driver "$E2E_DRIVER" --probe "$E2E_PROBE" \
  --mdbwrite "$MDBWRITE" --mdbdump-exe "$MDBDUMP_EXE" --mdbdump "$MDBDUMP" "$@"
