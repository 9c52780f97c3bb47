#!/usr/bin/env bash
# Makes the package for the Windows user: builds the i686 Kestrova.exe
# (windows-x86 preset) and writes dist/Kestrova-<version>.zip with it, the
# Japanese read-me made from docs/windows-user.md and SHA256SUMS, and
# dist/SHA256SUMS beside it (see scripts/lib/package.py).
#
#   scripts/package.sh [OUT_DIR]   (default: dist)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
USAGE_NAME=package
USAGE="usage: scripts/package.sh [OUT_DIR]
Builds the i686 Kestrova.exe and writes OUT_DIR/Kestrova-<version>.zip
(the executable, README-ja.txt, SHA256SUMS) and OUT_DIR/SHA256SUMS
(default OUT_DIR: dist). The build runs KESTROVA_JOBS jobs (default:
every core)."
only_operands "$@"
(($# <= 1)) || usage_error "unexpected argument $2"
OUT=${1:-dist}
source scripts/lib/jobs.sh

source scripts/lib/packages.sh
ensure_packages package cmake make python3 g++-mingw-w64-i686-posix \
  binutils-mingw-w64-i686 mingw-w64-i686-dev

source scripts/lib/progress.sh
echo "package: building the i686 Kestrova.exe (preset windows-x86, target Kestrova)"
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
quiet_build "package: configuring windows-x86" "$LOG" cmake --preset windows-x86
quiet_build "package: windows-x86" "$LOG" \
  cmake --build --preset windows-x86 -j"$KESTROVA_JOBS" --target Kestrova
PYTHONDONTWRITEBYTECODE=1 python3 scripts/lib/package.py \
  build/windows-x86/src/app/Kestrova.exe "$OUT"
