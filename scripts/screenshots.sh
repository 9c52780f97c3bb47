#!/usr/bin/env bash
# Regenerates docs/*.png (or writes them into the folder given): one
# picture of each message box of Kestrova.exe as it renders under Wine with
# Japanese fonts, Wine's Light theme and the colours of Windows 10 (Xvfb,
# cropped to the box), and the package's README-ja.txt in Notepad, in a
# fixed-width Japanese font. Fails when the caption buttons are not drawn
# with Wine's Marlett font (package fonts-wine).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/lib/usage.sh"
USAGE_NAME=screenshots
USAGE="usage: scripts/screenshots.sh [OUT]
Regenerates docs/*.png (or writes the pictures into the folder OUT): each
message box of Kestrova.exe as it renders under Wine with Japanese fonts,
and README-ja.txt in Notepad."
only_operands "$@"
(($# <= 1)) || usage_error "unexpected argument $2"
OUT=${1:-$ROOT/docs}
source "$ROOT/tests/e2e/build_tools.sh"

"$ROOT/tests/e2e/setup_env.sh"
build_wine_tools

PYTHONDONTWRITEBYTECODE=1 exec python3 "$ROOT/tests/e2e/screenshots.py" \
  --exe "$KESTROVA_EXE" --driver "$E2E_DRIVER" --mdbwrite "$MDBWRITE" \
  --out "$OUT"
