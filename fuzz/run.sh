#!/bin/sh
# fuzz/run.sh SECONDS: builds the Jet reader's fuzz target with clang
# (ASan and UBSan on) in build/fuzz and runs it for SECONDS seconds from
# the committed corpus. Exits non-zero when the fuzzer finds a crash, a
# leak, a hang (an input that takes over 10 s) or runs out of memory, or
# when the build fails. New corpus entries go to build/fuzz/corpus, never
# into fuzz/corpus; a crashing input is saved in build/fuzz/artifacts/.
set -eu

usage='usage: fuzz/run.sh SECONDS
Builds the Jet reader'"'"'s libFuzzer target with clang (ASan, UBSan) in
build/fuzz (KESTROVA_JOBS jobs, default every core) and runs it for
SECONDS seconds from fuzz/corpus.'
case ${1:-} in
  -h|--help) printf '%s\n' "$usage"; exit 0 ;;
  -?*) printf 'fuzz/run.sh: unknown option %s\n%s\n' "$1" "$usage" >&2; exit 2 ;;
esac
if [ $# -ne 1 ] || ! [ "$1" -ge 1 ] 2>/dev/null; then
  printf '%s\n' "$usage" >&2
  exit 2
fi
seconds=$1
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
. "$root/scripts/lib/jobs.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTROVA_FUZZ=ON -DKESTROVA_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$KESTROVA_JOBS" --target jet_file_fuzz

mkdir -p "$build/corpus" "$build/artifacts"
cp "$root"/fuzz/corpus/* "$build/corpus/"
exec "$build/fuzz/jet_file_fuzz" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus"
