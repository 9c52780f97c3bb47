# Sourced by the Wine scripts: brings the two builds up to date and sets
# KESTROVA_EXE, E2E_DRIVER, E2E_PROBE, MDBWRITE and the two mdbdumps,
# MDBDUMP_EXE (Windows) and MDBDUMP (native), to what they made.
#
# Build folders: KESTROVA_WIN_BUILD (default build/windows, the windows
# preset's) and KESTROVA_NATIVE_BUILD (default build/linux); a folder not
# yet configured is configured here.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
WIN_BUILD=${KESTROVA_WIN_BUILD:-$ROOT/build/windows}
NATIVE_BUILD=${KESTROVA_NATIVE_BUILD:-$ROOT/build/linux}
BUILD_JOBS=${KESTROVA_BUILD_JOBS:-6}

build_wine_tools() {
  if [[ ! -f $WIN_BUILD/CMakeCache.txt ]]; then
    if [[ $WIN_BUILD == "$ROOT/build/windows" ]]; then
      (cd "$ROOT" && cmake --preset windows >/dev/null)
    else
      cmake -S "$ROOT" -B "$WIN_BUILD" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
    fi
  fi
  cmake --build "$WIN_BUILD" -j"$BUILD_JOBS" >/dev/null
  if [[ ! -f $NATIVE_BUILD/CMakeCache.txt ]]; then
    if [[ $NATIVE_BUILD == "$ROOT/build/linux" ]]; then
      (cd "$ROOT" && cmake --preset linux >/dev/null)
    else
      cmake -S "$ROOT" -B "$NATIVE_BUILD" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
  fi
  cmake --build "$NATIVE_BUILD" -j"$BUILD_JOBS" --target mdbwrite mdbdump >/dev/null
  KESTROVA_EXE=$(find_built "$WIN_BUILD" Kestrova.exe)
  E2E_DRIVER=$(find_built "$WIN_BUILD" kestrova_e2e_driver.exe)
  E2E_PROBE=$(find_built "$WIN_BUILD" kestrova_e2e_probe.exe)
  MDBWRITE=$(find_built "$NATIVE_BUILD" mdbwrite)
  MDBDUMP_EXE=$(find_built "$WIN_BUILD" mdbdump.exe)
  MDBDUMP=$(find_built "$NATIVE_BUILD" mdbdump)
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
