# Sourced by the scripts whose builds would otherwise sit silent.

# build_progress WHAT LOG: reads a build's output on standard input, keeps
# all of it in LOG and prints "WHAT: N %" each time the build passes
# another tenth of its work (make's "[ NN%]" lines), so that a long build
# says how far it is without its hundreds of lines.
build_progress() {
  local what=$1 log=$2 line tenth last=-1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      tenth=$((BASH_REMATCH[1] / 10))
      if ((tenth > last)); then
        echo "   $what: ${BASH_REMATCH[1]} %"
        last=$tenth
      fi
    fi
  done
}

# quiet_build WHAT LOG COMMAND...: runs COMMAND (a build) with its
# progress shown by build_progress; on failure prints the last lines of
# LOG. Returns COMMAND's status.
quiet_build() {
  local what=$1 log=$2
  shift 2
  local code=0
  "$@" 2>&1 | build_progress "$what" "$log" || code=$?
  if ((code != 0)); then
    echo "$what failed; its last lines ($log):" >&2
    tail -40 "$log" >&2
  fi
  return $code
}
