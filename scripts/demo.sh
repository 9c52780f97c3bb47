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
  --package ZIP   takes Kestrova.exe from a package scripts/package.sh made"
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
if [[ -n $PACKAGE ]]; then
  PACKAGE_FOLDER=$(mktemp -d)
  DEMO_EXE=$(exe_from_package "$PACKAGE" "$PACKAGE_FOLDER")
  echo "   Kestrova.exe from $PACKAGE (matches its SHA256SUMS)"
fi
echo "   $DEMO_EXE"

PREFIX=${KESTROVA_DEMO_PREFIX:-$ROOT/build/demo-prefix}
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8   # Windows code page 932

if [[ ! -f $PREFIX/system.reg ]]; then
  echo "== Making the Wine prefix $PREFIX (wineboot, once)"
  rm -rf "$PREFIX"
  PYTHONDONTWRITEBYTECODE=1 python3 "$ROOT/tests/e2e/winenv.py" make-prefix "$PREFIX"
fi

FOLDER=$PREFIX/drive_c/A_NEW/KESTROVA
BOOK=$FOLDER/常用アドレス.adr
echo "== Placing Kestrova.exe, id.txt and Kestrova.MDB in C:\\A_NEW\\KESTROVA"
rm -rf "$FOLDER"
mkdir -p "$FOLDER" "$PREFIX/drive_c/e2e"
cp "$DEMO_EXE" "$FOLDER/Kestrova.exe"
: > "$FOLDER/id.txt"
"$MDBWRITE" --jet4 --sort-order 1041 "$FOLDER/Kestrova.MDB" \
  "ID_TABLE=$ROOT/samples/address_sample.tsv"
cp "$E2E_DRIVER_X86" "$PREFIX/drive_c/e2e/kestrova_e2e_driver.exe"
ls -l "$FOLDER"

XVFB_PID=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [[ -n ${WORK:-} ]]; then rm -rf "$WORK"; fi
  if [[ -n ${PACKAGE_FOLDER:-} ]]; then rm -rf "$PACKAGE_FOLDER"; fi
}
trap cleanup EXIT
WORK=$(mktemp -d)

echo "== Running C:\\A_NEW\\KESTROVA\\Kestrova.exe"
if [[ -n ${DISPLAY:-} && -z ${CI:-} ]]; then
  echo "   (on your display $DISPLAY: press OK on the box to finish)"
  status=0
  (cd "$PREFIX/drive_c" && "$WINE" 'C:\A_NEW\KESTROVA\Kestrova.exe') || status=$?
  echo "   exit status $status"
else
  # A virtual screen: without one, Wine shows no box at all.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" \
    >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [[ -s $WORK/display ]] && break; sleep 0.1; done
  export DISPLAY=:$(tr -d '\n' < "$WORK/display")
  "$WINE" 'C:\e2e\kestrova_e2e_driver.exe' run --cwd 'C:\' \
    'C:\A_NEW\KESTROVA\Kestrova.exe' > "$WORK/events" 2>&1 || true
  python3 - "$WORK/events" <<'EOF'
import json, sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    try:
        event = json.loads(line)
    except ValueError:
        continue
    if event["event"] == "box":
        print("   [%s] (%s)" % (event["title"], event["icon"]))
        for text_line in event["text"].split("\r\n"):
            print("     " + text_line)
        print("   -> OK pressed")
    elif event["event"] == "exit":
        print("   exit status %d" % event["code"])
    elif event["event"] == "timeout":
        print("   timed out waiting for the program")
EOF
  status=$(python3 -c 'import json,sys
codes=[json.loads(l)["code"] for l in open(sys.argv[1]) if l.startswith("{\"event\":\"exit\"")]
print(codes[-1] if codes else 99)' "$WORK/events")
fi

if [[ $status -ne 0 || ! -f $BOOK ]]; then
  echo "demo: the run did not complete (exit status $status)" >&2
  exit 1
fi

echo "== The address book $BOOK ($(stat -c %s "$BOOK") bytes, code page 932, CR LF)"
echo "-- decoded to UTF-8 (TAB shown as →):"
echo "   (a group: its name, a line of one TAB, an empty line; a member: name→→group, its address, an empty line."
echo "   'Null' stands for a missing value: the row without a group, sorted first, and a missing address.)"
iconv -f CP932 -t UTF-8 "$BOOK" | tr -d '\r' | sed 's/\t/→/g; s/^/   /'
echo "-- first records in hex:"
# The first five records: here the four group records and the first member.
head -c "$(head -n 15 "$BOOK" | wc -c)" "$BOOK" | od -A x -t x1z -v
