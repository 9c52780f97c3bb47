# Sourced by the set-up scripts.
#
# ensure_packages WHO PACKAGE...: installs the Debian packages that are
# missing when run as root; otherwise prints the apt-get line to run and
# fails. WHO names the caller in its messages.
#
# Another apt or dpkg process (unattended upgrades on a fresh machine, say)
# may hold the package lock: apt-get then waits for it, up to
# KESTROVA_APT_LOCK_TIMEOUT seconds (default 300), instead of failing at
# once, and the wait is said before it starts.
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

# apt_get WHO ARG...: apt-get ARG..., waiting for the package lock.
apt_get() {
  local who=$1
  shift
  local timeout=${KESTROVA_APT_LOCK_TIMEOUT:-300} holder
  holder=$(apt_lock_holder)
  if [[ -n $holder ]]; then
    # On standard error, so that a caller hiding the set-up's output
    # still shows why it waits.
    echo "$who: waiting up to $timeout s for the package lock, held by $holder" \
         "(apt-get $1)" >&2
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$timeout" "$@"
}

# apt_lock_holder: names the process that holds one of the package locks
# ("PID NAME"), or prints nothing.
apt_lock_holder() {
  local lock pid
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock \
              /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    [[ -e $lock ]] || continue
    pid=$(lock_holder_pid "$lock")
    if [[ -n $pid ]]; then
      echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo '?'))" \
           "on $lock"
      return
    fi
  done
}

# lock_holder_pid FILE: the process holding a POSIX lock on FILE, from
# /proc/locks (no lsof or fuser needed).
lock_holder_pid() {
  local inode
  inode=$(stat -c %i "$1" 2>/dev/null) || return 0
  # "1: POSIX ADVISORY WRITE PID MAJOR:MINOR:INODE START END"; a waiting
  # request has "->" after the number and is not the holder.
  awk -v inode="$inode" '$2 != "->" { split($(NF-2), id, ":");
    if (id[3] == inode) { print $(NF-3); exit } }' /proc/locks 2>/dev/null || true
}
