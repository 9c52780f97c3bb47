# Sourced by the Wine scripts: brings the builds up to date and sets what
# they made:
#   x86_64 (windows preset):     KESTROVA_EXE, E2E_DRIVER, E2E_PROBE, MDBDUMP_EXE
#   i686 (windows-x86 preset):   KESTROVA_EXE_X86, E2E_DRIVER_X86, E2E_PROBE_X86,
#                                MDBDUMP_EXE_X86
#   native (linux preset):       MDBWRITE, MDBDUMP
# (build_demo_tools: only what the demo needs.)
#
# Build folders: KESTROVA_WIN_BUILD (default build/windows),
# KESTROVA_WIN_X86_BUILD (default build/windows-x86) and
# KESTROVA_NATIVE_BUILD (default build/linux); a folder not yet configured
# is configured here.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
WIN_BUILD=${KESTROVA_WIN_BUILD:-$ROOT/build/windows}
WIN_X86_BUILD=${KESTROVA_WIN_X86_BUILD:-$ROOT/build/windows-x86}
NATIVE_BUILD=${KESTROVA_NATIVE_BUILD:-$ROOT/build/linux}
source "$ROOT/scripts/lib/jobs.sh"
source "$ROOT/scripts/lib/progress.sh"

# configure_build DIR PRESET: the preset's own folder is configured by the
# preset, any other folder with the preset's build type and toolchain
# (scripts/lib/builds.py, which the benchmark's builds use too).
configure_build() {
  PYTHONDONTWRITEBYTECODE=1 python3 "$ROOT/scripts/lib/builds.py" configure "$1" "$2"
}

build_wine_tools() {
  configure_build "$WIN_BUILD" windows
  configure_build "$WIN_X86_BUILD" windows-x86
  configure_build "$NATIVE_BUILD" linux
  build_step "x86_64 Kestrova.exe, driver, probe, mdbdump.exe" "$WIN_BUILD"
  build_step "i686 Kestrova.exe, driver, probe, mdbdump.exe" "$WIN_X86_BUILD"
  build_step "native mdbwrite and mdbdump" "$NATIVE_BUILD" --target mdbwrite mdbdump
  KESTROVA_EXE=$(find_built "$WIN_BUILD" Kestrova.exe)
  E2E_DRIVER=$(find_built "$WIN_BUILD" kestrova_e2e_driver.exe)
  E2E_PROBE=$(find_built "$WIN_BUILD" kestrova_e2e_probe.exe)
  MDBDUMP_EXE=$(find_built "$WIN_BUILD" mdbdump.exe)
  KESTROVA_EXE_X86=$(find_built "$WIN_X86_BUILD" Kestrova.exe)
  E2E_DRIVER_X86=$(find_built "$WIN_X86_BUILD" kestrova_e2e_driver.exe)
  E2E_PROBE_X86=$(find_built "$WIN_X86_BUILD" kestrova_e2e_probe.exe)
  MDBDUMP_EXE_X86=$(find_built "$WIN_X86_BUILD" mdbdump.exe)
  MDBWRITE=$(find_built "$NATIVE_BUILD" mdbwrite)
  MDBDUMP=$(find_built "$NATIVE_BUILD" mdbdump)
}

# build_demo_tools: only what the demo runs: the i686 Kestrova.exe and
# message-box driver, and the native mdbwrite (KESTROVA_EXE_X86,
# E2E_DRIVER_X86, MDBWRITE).
build_demo_tools() {
  configure_build "$WIN_X86_BUILD" windows-x86
  configure_build "$NATIVE_BUILD" linux
  build_step "i686 Kestrova.exe and the message-box driver" "$WIN_X86_BUILD" \
    --target Kestrova kestrova_e2e_driver
  build_step "native mdbwrite" "$NATIVE_BUILD" --target mdbwrite
  KESTROVA_EXE_X86=$(find_built "$WIN_X86_BUILD" Kestrova.exe)
  E2E_DRIVER_X86=$(find_built "$WIN_X86_BUILD" kestrova_e2e_driver.exe)
  MDBWRITE=$(find_built "$NATIVE_BUILD" mdbwrite)
}

# exe_from_package ZIP FOLDER: unpacks the Kestrova.exe of a package made by
# scripts/package.sh into FOLDER, after checking it against the package's
# SHA256SUMS, and prints its path.
exe_from_package() {
  local zip=$1 folder=$2
  PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$ROOT python3 - "$zip" "$folder" <<'PY'
import pathlib, sys, zipfile
from scripts.lib.sha256sums import digest, parse_sums
zip_path, folder = sys.argv[1], pathlib.Path(sys.argv[2])
with zipfile.ZipFile(zip_path) as package:
    try:
        sums = parse_sums(package.read("SHA256SUMS").decode("ascii"))
    except ValueError as error:
        sys.exit("%s: %s" % (zip_path, error))
    exe = package.read("Kestrova.exe")
if digest(exe) != sums.get("Kestrova.exe"):
    sys.exit("%s: Kestrova.exe does not match its SHA256SUMS" % zip_path)
folder.mkdir(parents=True, exist_ok=True)
(folder / "Kestrova.exe").write_bytes(exe)
print(folder / "Kestrova.exe")
PY
}

# build_step WHAT DIR [BUILD ARGS...]: brings DIR up to date, saying what
# it builds and how far it is (its output is kept in a log, shown when it
# fails).
build_step() {
  local what=$1 dir=$2 log
  shift 2
  log=$(mktemp /tmp/kestrova-build-XXXXXX.log)
  echo "-- building $what in ${dir#"$ROOT"/}"
  quiet_build "${dir#"$ROOT"/}" "$log" cmake --build "$dir" -j"$KESTROVA_JOBS" "$@" || return
  rm -f "$log"
}

find_built() {
  local found
  found=$(find "$1" -name "$2" -type f -not -path '*/CMakeFiles/*' -print -quit)
  if [[ -z $found ]]; then
    echo "$2 was not built under $1" >&2
    return 1
  fi
  echo "$found"
}
