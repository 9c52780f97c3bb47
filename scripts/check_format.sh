#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format
# (the committed .clang-format) makes of it, and names each such file.
# Hand-laid tables stay inside "// clang-format off" / "// clang-format on".
#
#   scripts/check_format.sh          check every tracked .cc, .h and .inc
#   scripts/check_format.sh FILE...  check these files only
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
USAGE_NAME=check_format
USAGE="usage: scripts/check_format.sh [FILE...]
Fails when a C++ file differs from what clang-format makes of it, and
names each such file: every tracked .cc, .h and .inc, or the FILEs."
only_operands "$@"

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check_format: clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cc' '*.h' '*.inc')
fi
((${#files[@]})) || { echo "check_format: no files to check" >&2; exit 1; }

drifted=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    drifted+=("$f")
  fi
done

if ((${#drifted[@]})); then
  echo "check_format: ${#drifted[@]} of ${#files[@]} file(s) differ from clang-format:" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  echo "  (clang-format -i FILE shows the change; keep hand-laid tables in // clang-format off/on)" >&2
  exit 1
fi
echo "check_format: ${#files[@]} file(s) as clang-format makes them"
