# Sourced by the set-up scripts.
#
# ensure_packages WHO PACKAGE...: installs the Debian packages that are
# missing when run as root; otherwise prints the apt-get line to run and
# fails. WHO names the caller in its messages.
#
# Another apt or dpkg process (unattended upgrades or the nightly update
# on a fresh machine, say) may hold one of the package locks. apt-get's
# own DPkg::Lock::Timeout covers dpkg's locks only: an `apt-get update`
# that finds the package lists' lock taken fails at once. So the script
# waits itself, before each apt-get, until none of the locks below is
# held, saying who holds which, for up to KESTROVA_APT_LOCK_TIMEOUT
# seconds in all (default 300).
APT_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
           /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
# How often the locks are looked at, and how often a wait that goes on
# says so again (seconds).
APT_LOCK_POLL=${APT_LOCK_POLL:-1}
APT_LOCK_REPEAT=${APT_LOCK_REPEAT:-20}

ensure_packages() {
  local who=$1
  shift
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  if [[ $(id -u) -eq 0 ]]; then
    echo "$who: installing ${missing[*]}"
    apt_get "$who" update -q
    apt_get "$who" install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "$who: missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
}

# apt_get WHO ARG...: apt-get ARG..., once no package lock is held. A
# lock taken again between the wait and apt-get's own start makes
# apt-get fail; it is then waited for and apt-get run again, within the
# same time limit.
apt_get() {
  local who=$1
  shift
  local timeout=${KESTROVA_APT_LOCK_TIMEOUT:-300} deadline code
  deadline=$((SECONDS + timeout))
  while :; do
    wait_for_package_locks "$who" $((deadline - SECONDS)) "apt-get $1" || return
    code=0
    DEBIAN_FRONTEND=noninteractive apt-get \
      -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" || code=$?
    ((code != 0)) || return 0
    if [[ -z $(package_lock_holders) ]] || ((SECONDS >= deadline)); then
      return $code
    fi
    echo "$who: apt-get $1 failed while a package lock was taken again; waiting to run it again" >&2
  done
}

# wait_for_package_locks WHO SECONDS WHAT: returns once none of APT_LOCKS
# is held, or fails after SECONDS. Says on standard error (so that a
# caller hiding the set-up's output still shows why it waits) which lock
# is held and by whom when the wait starts, when that changes, and every
# APT_LOCK_REPEAT seconds.
wait_for_package_locks() {
  local who=$1 timeout=$2 what=$3 holders said= said_at=0 started=$SECONDS
  while holders=$(package_lock_holders) && [[ -n $holders ]]; do
    if ((SECONDS - started >= timeout)); then
      echo "$who: gave up after $((SECONDS - started)) s waiting for the package locks" \
           "(KESTROVA_APT_LOCK_TIMEOUT=${KESTROVA_APT_LOCK_TIMEOUT:-300}); still held:" >&2
      sed 's/^/  /' <<<"$holders" >&2
      return 1
    fi
    if [[ $holders != "$said" ]] || ((SECONDS - said_at >= APT_LOCK_REPEAT)); then
      echo "$who: waiting (${what}, $((SECONDS - started)) of $timeout s) for the package locks:" >&2
      sed 's/^/  /' <<<"$holders" >&2
      said=$holders
      said_at=$SECONDS
    fi
    sleep "$APT_LOCK_POLL"
  done
  if [[ -n $said ]]; then
    echo "$who: the package locks are free after $((SECONDS - started)) s" >&2
  fi
}

# package_lock_holders: one line per held lock of APT_LOCKS,
# "LOCK held by process PID (NAME)"; nothing when none is held.
package_lock_holders() {
  local lock pid
  for lock in "${APT_LOCKS[@]}"; do
    [[ -e $lock ]] || continue
    for pid in $(lock_holder_pids "$lock"); do
      echo "$lock held by process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo '?'))"
    done
  done
}

# lock_holder_pids FILE: the processes holding a lock (POSIX or flock) on
# FILE, from /proc/locks (no lsof or fuser needed).
lock_holder_pids() {
  local device inode id
  read -r device inode < <(stat -c '%d %i' "$1" 2>/dev/null) || return 0
  # /proc/locks names the file as MAJOR:MINOR:INODE, the device numbers
  # in hex.
  printf -v id '%02x:%02x:%s' $(((device >> 8) & 0xfff)) \
    $(((device & 0xff) | ((device >> 12) & 0xfff00))) "$inode"
  # "1: POSIX ADVISORY WRITE PID MAJOR:MINOR:INODE START END"; a waiting
  # request has "->" after the number and is not a holder.
  awk -v id="$id" '$2 != "->" && $(NF-2) == id && !seen[$(NF-3)]++ { print $(NF-3) }' \
    /proc/locks 2>/dev/null || true
}
