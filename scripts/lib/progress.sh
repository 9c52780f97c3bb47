# Sourced by the scripts whose builds would otherwise sit silent.

# quiet_build WHAT LOG COMMAND...: runs COMMAND (a build), keeping its
# output in LOG and saying how far it is (scripts/lib/builds.py: "WHAT:
# N %" at each tenth, a line per finished target, a line after 20 s of
# silence); on failure prints the last lines. Returns COMMAND's status.
quiet_build() {
  local what=$1 log=$2
  shift 2
  PYTHONDONTWRITEBYTECODE=1 python3 "$(dirname "${BASH_SOURCE[0]}")/builds.py" \
    build "$what" "$log" "$@"
}
