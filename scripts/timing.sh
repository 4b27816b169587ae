# Sourced by the run scripts: phase_start marks a phase's beginning; phase_end NAME prints how long it
# took when it took over 2 s (JUV_PHASE_MS sets the threshold in milliseconds; 0 prints every phase).
phase_start() { phase_t0=$(date +%s%N); }
phase_end() {
  local ms=$(( ($(date +%s%N) - phase_t0) / 1000000 ))
  [ "$ms" -le "${JUV_PHASE_MS:-2000}" ] || printf '%s: %s took %d.%d s\n' "${0##*/}" "$1" $((ms / 1000)) $((ms % 1000 / 100)) >&2
  phase_start
}
# logged LOG COMMAND...: runs the command with its output in LOG, not on the terminal; when it fails,
# shows the log's last 40 lines and where the rest is, and returns the command's status.
logged() {
  local log=$1 status=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" > "$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    printf '%s: %s failed; the end of its log:\n' "${0##*/}" "$*" >&2
    tail -n 40 "$log" >&2
    printf '%s: the whole log is %s\n' "${0##*/}" "$log" >&2
  fi
  return "$status"
}
phase_start
