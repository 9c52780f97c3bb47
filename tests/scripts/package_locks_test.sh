#!/usr/bin/env bash
# The set-up's wait for the package locks (scripts/lib/packages.sh): each
# of dpkg's and apt's locks is held in turn, in a scratch root, by a
# process that locks it as apt does (fcntl); apt-get (a stand-in on PATH
# that records whether any lock was held when it started) must run only
# once the lock is free, and the wait must name the lock and its holder.
# A lock held past the time limit must end the wait with a message that
# names it, without running apt-get.
#
#   package_locks_test.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/usage.sh"
USAGE_NAME=package_locks_test
USAGE="usage: tests/scripts/package_locks_test.sh
Holds each package lock in turn in a scratch root and checks that the
set-up's apt-get waits for it and says who holds it."
no_arguments "$@"
source "$ROOT/scripts/lib/packages.sh"

SCRATCH=$(mktemp -d)
holder_pid=
cleanup() {
  [[ -z $holder_pid ]] || kill "$holder_pid" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
REAL_LOCKS=("${APT_LOCKS[@]}")
APT_LOCKS=()
for lock in "${REAL_LOCKS[@]}"; do
  mkdir -p "$SCRATCH/root$(dirname "$lock")"
  : >"$SCRATCH/root$lock"
  APT_LOCKS+=("$SCRATCH/root$lock")
done
APT_LOCK_POLL=0.2

# The stand-in apt-get: records its arguments and the locks held as it
# starts (none, if the wait did its work).
mkdir "$SCRATCH/bin"
{
  echo '#!/usr/bin/env bash'
  declare -p APT_LOCKS
  declare -f package_lock_holders lock_holder_pids
  echo 'echo "apt-get $*; held at start: $(package_lock_holders | wc -l)" >>"$APT_GET_LOG"'
} >"$SCRATCH/bin/apt-get"
chmod +x "$SCRATCH/bin/apt-get"
export PATH="$SCRATCH/bin:$PATH" APT_GET_LOG="$SCRATCH/apt-get.log"

# hold LOCK SECONDS: a process that holds LOCK for SECONDS; returns once
# it holds it, with its id in holder_pid.
hold() {
  rm -f "$SCRATCH/ready"
  python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[3]))' "$1" "$SCRATCH/ready" "$2" &
  holder_pid=$!
  until [[ -e $SCRATCH/ready ]]; do sleep 0.05; done
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

HOLD=2
for lock in "${APT_LOCKS[@]}"; do
  name=${lock#"$SCRATCH/root"}
  : >"$APT_GET_LOG"
  hold "$lock" "$HOLD"
  started=$SECONDS
  code=0
  KESTROVA_APT_LOCK_TIMEOUT=30 apt_get probe update -q 2>"$SCRATCH/said" || code=$?
  waited=$((SECONDS - started))
  wait "$holder_pid" || true
  holder=$holder_pid
  holder_pid=
  ((code == 0)) || fail "$name: apt_get exited $code"
  grep -qE "waiting \(apt-get update, [0-9]+ of (29|30) s\) for the package locks:" "$SCRATCH/said" ||
    fail "$name: the wait was not said"
  grep -qF "$lock held by process $holder (python3)" "$SCRATCH/said" ||
    fail "$name: the lock and its holder were not named"
  grep -q "the package locks are free after" "$SCRATCH/said" ||
    fail "$name: the end of the wait was not said"
  ((waited >= HOLD - 1)) || fail "$name: waited $waited s for a lock held $HOLD s"
  [[ $(cat "$APT_GET_LOG") == "apt-get -o DPkg::Lock::Timeout="*" update -q; held at start: 0" ]] ||
    fail "$name: apt-get did not run once, after the lock was free: $(cat "$APT_GET_LOG")"
  echo "ok: $name held $HOLD s by process $holder: waited $waited s, then apt-get ran; said:"
  sed 's/^/    /' "$SCRATCH/said"
done

# A lock held past the time limit: the wait gives up, naming it, and
# apt-get does not run.
lock=${APT_LOCKS[2]}
: >"$APT_GET_LOG"
hold "$lock" 30
code=0
KESTROVA_APT_LOCK_TIMEOUT=2 apt_get probe update -q 2>"$SCRATCH/said" || code=$?
kill "$holder_pid"
holder=$holder_pid
holder_pid=
((code != 0)) || fail "timeout: apt_get succeeded"
grep -q "gave up after [0-9]* s waiting for the package locks" "$SCRATCH/said" ||
  fail "timeout: the message does not say it gave up"
grep -qF "$lock held by process $holder" "$SCRATCH/said" ||
  fail "timeout: the message does not name the lock"
[[ ! -s $APT_GET_LOG ]] || fail "timeout: apt-get ran"
echo "ok: ${lock#"$SCRATCH/root"} held past a 2 s limit: exit $code, apt-get not run; said:"
sed 's/^/    /' "$SCRATCH/said"

# No lock held: apt-get runs at once and nothing is said.
: >"$APT_GET_LOG"
KESTROVA_APT_LOCK_TIMEOUT=30 apt_get probe install -y pkg 2>"$SCRATCH/said" ||
  fail "free: apt_get failed"
[[ ! -s $SCRATCH/said ]] || fail "free: said $(cat "$SCRATCH/said")"
grep -q "install -y pkg; held at start: 0" "$APT_GET_LOG" || fail "free: apt-get did not run"
echo "ok: no lock held: apt-get ran at once, nothing said"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "package locks: all passed"
