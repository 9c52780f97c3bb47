# Sourced by the scripts: their answer to --help (-h) and to an option
# they do not know. The script sets USAGE (its usage, several lines) and
# USAGE_NAME (how it names itself in messages) first.

# usage_help: the usage on standard output; exits 0.
usage_help() {
  printf '%s\n' "$USAGE"
  exit 0
}

# usage_error WHAT: WHAT and the usage on standard error; exits 2.
usage_error() {
  printf '%s: %s\n' "$USAGE_NAME" "$1" >&2
  printf '%s\n' "$USAGE" >&2
  exit 2
}

# only_operands ARG...: answers -h/--help, refuses any other option; the
# caller takes the operands itself.
only_operands() {
  local arg
  for arg in "$@"; do
    case $arg in
      -h|--help) usage_help ;;
      -?*) usage_error "unknown option $arg" ;;
    esac
  done
}

# no_arguments ARG...: for a script that takes none.
no_arguments() {
  only_operands "$@"
  (($# == 0)) || usage_error "unexpected argument $1"
}
