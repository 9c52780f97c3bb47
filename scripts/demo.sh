#!/usr/bin/env bash
# The main job on the bundled sample, under Wine:
#   1. installs what is missing (as root; otherwise prints the apt-get line),
#   2. builds Kestrova.exe (the i686 build users get, windows-x86 preset;
#      with --package ZIP, takes it from a package scripts/package.sh made,
#      checked against the package's SHA256SUMS), the message-box driver
#      (i686) and mdbwrite (native), each saying how far its build is,
#   3. makes Kestrova.MDB from samples/address_sample.tsv,
#   4. places Kestrova.exe, id.txt and Kestrova.MDB in C:\A_NEW\KESTROVA of
#      a Wine prefix of its own (build/demo-prefix, or $KESTROVA_DEMO_PREFIX),
#   5. runs it: where a display is present ($DISPLAY set, not CI) the boxes
#      appear on it and you press OK yourself; otherwise it runs on a
#      virtual screen and the message-box driver reads each box and presses
#      OK,
#   6. prints the address book it wrote, decoded to UTF-8, and a hex view
#      of its first records.
# Steps 3 to 6 are scripts/lib/demo.py, on the Wine harness that the suite
# and the benchmark use (scripts/lib/winenv.py).
# Exits non-zero when the run does not end with the closing notice.
#
#   scripts/demo.sh [--package ZIP]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tests/e2e/build_tools.sh"
source "$ROOT/scripts/lib/usage.sh"
USAGE_NAME=demo
USAGE="usage: scripts/demo.sh [--package ZIP]
Builds the i686 Kestrova.exe, makes Kestrova.MDB from
samples/address_sample.tsv, runs the program under Wine in
C:\\A_NEW\\KESTROVA and prints the address book it wrote.
  --package ZIP   takes Kestrova.exe from a package scripts/package.sh made
The builds run KESTROVA_JOBS jobs (default: every core)."
PACKAGE=
while (($#)); do
  case $1 in
    -h|--help) usage_help ;;
    --package)
      (($# >= 2)) || usage_error "--package needs a ZIP"
      PACKAGE=$(realpath "$2")
      shift 2 ;;
    -?*) usage_error "unknown option $1" ;;
    *) usage_error "unexpected argument $1" ;;
  esac
done

echo "== Setting up"
"$ROOT/tests/e2e/setup_env.sh" --build

echo "== Building the i686 Kestrova.exe and the message-box driver (${WIN_X86_BUILD#"$ROOT"/}), mdbwrite (${NATIVE_BUILD#"$ROOT"/})"
build_demo_tools
DEMO_EXE=$KESTROVA_EXE_X86
PACKAGE_FOLDER=
cleanup() { if [[ -n $PACKAGE_FOLDER ]]; then rm -rf "$PACKAGE_FOLDER"; fi; }
trap cleanup EXIT
if [[ -n $PACKAGE ]]; then
  PACKAGE_FOLDER=$(mktemp -d)
  DEMO_EXE=$(exe_from_package "$PACKAGE" "$PACKAGE_FOLDER")
  echo "   Kestrova.exe from $PACKAGE (matches its SHA256SUMS)"
fi
echo "   $DEMO_EXE"

PYTHONDONTWRITEBYTECODE=1 python3 "$ROOT/scripts/lib/demo.py" --exe "$DEMO_EXE" \
  --driver "$E2E_DRIVER_X86" --mdbwrite "$MDBWRITE" \
  --prefix "${KESTROVA_DEMO_PREFIX:-$ROOT/build/demo-prefix}"
