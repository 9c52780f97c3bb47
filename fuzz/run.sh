#!/usr/bin/env bash
# fuzz/run.sh SECONDS: builds the Jet reader's fuzz target with clang
# (ASan and UBSan on) in build/fuzz and runs it for SECONDS seconds from
# the committed corpus. Exits non-zero when the fuzzer finds a crash, a
# leak, a hang (an input that takes over 10 s) or runs out of memory, or
# when the build fails. New corpus entries go to build/fuzz/corpus, never
# into fuzz/corpus; a crashing input is saved in build/fuzz/artifacts/.
# The fuzzer's own lines go to build/fuzz/fuzz.log; what it prints here is
# a summary: its start, a line every 20 s, its final counts and, when it
# fails, the end of the log (the report and the input).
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
source "$root/scripts/lib/jobs.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTROVA_FUZZ=ON -DKESTROVA_SANITIZE=ON >/dev/null
PYTHONDONTWRITEBYTECODE=1 python3 "$root/scripts/lib/builds.py" build \
  "fuzz: building jet_file_fuzz" "$build/build.log" \
  cmake --build "$build" -j"$KESTROVA_JOBS" --target jet_file_fuzz

mkdir -p "$build/corpus" "$build/artifacts"
cp "$root"/fuzz/corpus/* "$build/corpus/"
log="$build/fuzz.log"
echo "fuzz: running jet_file_fuzz for $seconds s ($log)"
"$build/fuzz/jet_file_fuzz" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
started=$SECONDS
said=$SECONDS
while kill -0 "$pid" 2>/dev/null; do
  sleep 1
  if ((SECONDS - said >= 20)); then
    echo "fuzz: $((SECONDS - started)) s: $(grep -a '^#[0-9]' "$log" | tail -n 1)"
    said=$SECONDS
  fi
done
code=0
wait "$pid" || code=$?
trap - EXIT
grep -a -m 1 -E '^#[0-9]+[[:space:]]+INITED ' "$log" | sed 's/^/fuzz: /' || true
grep -a -E '^(#[0-9]+[[:space:]]+DONE |Done [0-9]+ runs|stat::)' "$log" | sed 's/^/fuzz: /' || true
if ((code != 0)); then
  echo "fuzz: the fuzzer failed (exit status $code); the end of $log:"
  tail -n 60 "$log"
fi
exit "$code"
