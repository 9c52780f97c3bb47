#!/usr/bin/env bash
# Checks that the Windows executables are reproducible: copies the sources
# (the files git tracks, as they are in the working tree, and new files not
# ignored) into a fresh folder elsewhere, builds the given presets there
# from nothing, at another time, with another time zone and locale, and
# compares each Kestrova.exe with the one in this checkout's build folder
# (which must be up to date). Exits non-zero on any difference.
#
#   scripts/check_reproducible.sh [PRESET...]   (default: windows-x86 windows)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/usage.sh
USAGE_NAME=reproducible
USAGE="usage: scripts/check_reproducible.sh [PRESET...]
Builds the Windows presets (default: windows-x86 windows) again from a
copy of the sources in another folder and compares each Kestrova.exe
with the one in build/PRESET, which must be up to date. The builds run
KESTROVA_JOBS jobs (default: every core)."
only_operands "$@"
source scripts/lib/progress.sh
PRESETS=("$@")
((${#PRESETS[@]})) || PRESETS=(windows-x86 windows)
source scripts/lib/jobs.sh
JOBS=$KESTROVA_JOBS

OTHER=$(mktemp -d /tmp/kestrova-reproduce-XXXXXX)
trap 'rm -rf "$OTHER"' EXIT
# A longer path than the checkout's, so that a path that leaked in would
# also shift everything after it.
COPY=$OTHER/a/folder/with/a/longer/name/kestrova
mkdir -p "$COPY"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf - | tar -xf - -C "$COPY"

status=0
for preset in "${PRESETS[@]}"; do
  mine=$ROOT/build/$preset/src/app/Kestrova.exe
  [[ -f $mine ]] || { echo "reproducible: $mine is not built" >&2; exit 2; }
  echo "reproducible: building $preset (every target) from nothing in $COPY ($JOBS jobs)"
  started=$SECONDS
  if ! (cd "$COPY" && export TZ=America/Los_Angeles LC_ALL=C &&
        quiet_build "reproducible: configuring $preset" "$OTHER/$preset.log" \
          cmake --preset "$preset" &&
        quiet_build "reproducible: $preset" "$OTHER/$preset.log" \
          cmake --build --preset "$preset" -j"$JOBS"); then
    echo "reproducible: the $preset build in $COPY failed" >&2
    exit 2
  fi
  echo "reproducible: built $preset in $((SECONDS - started)) s"
  theirs=$COPY/build/$preset/src/app/Kestrova.exe
  a=$(sha256sum "$mine" | cut -d' ' -f1)
  b=$(sha256sum "$theirs" | cut -d' ' -f1)
  if [[ $a == "$b" ]]; then
    echo "reproducible: $preset Kestrova.exe $(stat -c %s "$mine") bytes, sha256 $a (both builds)"
  else
    echo "reproducible: $preset Kestrova.exe differs: $a here, $b in $COPY" >&2
    cmp -l "$mine" "$theirs" | head -20 >&2 || true
    status=1
  fi
done
exit $status
