# Sourced by the run scripts: phase_start marks a phase's beginning; phase_end NAME prints how long it
# took when it took over 2 s (JUV_PHASE_MS sets the threshold in milliseconds; 0 prints every phase).
phase_start() { phase_t0=$(date +%s%N); }
phase_end() {
  local ms=$(( ($(date +%s%N) - phase_t0) / 1000000 ))
  [ "$ms" -le "${JUV_PHASE_MS:-2000}" ] || printf '%s: %s took %d.%d s\n' "${0##*/}" "$1" $((ms / 1000)) $((ms % 1000 / 100)) >&2
  phase_start
}
phase_start
