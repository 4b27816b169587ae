#!/usr/bin/env bash
# demo_headless_test.sh REPO BUILD: the demo as a newcomer without a display runs it, twice: set up from
# nothing (--fresh), then once more on the kept set-up, whose accounts must follow the peers' new
# ports. Each run must end with bob reading alice's mail, write the screenshots, and leave nothing it
# started running.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 REPO BUILD" >&2; exit 2; }
repo=$1
build=$2
demo=$(mktemp -d "${TMPDIR:-/tmp}/juv-demo-test-XXXXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/juv-demo-test-XXXXXXXX.log")
trap 'rm -rf "$demo" "$log"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

expect_line() {  # the exact line in the run's output
  grep -qxF -- "$1" "$log" || fail "no line \"$1\""
}

running() {  # alive and not a zombie
  local state
  state=$(awk '{sub(/.*\) /,""); print $1}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

run_demo() {  # name, then demo.sh's arguments
  local name=$1
  shift
  echo "== $name"
  env -u DISPLAY -u WAYLAND_DISPLAY -u JUV_MAKER_URL JUV_BUILD_DIR="$build" JUV_DEMO_DIR="$demo" \
    "$repo/scripts/demo.sh" "$@" > "$log" 2>&1
  local rc=$?
  cat "$log"
  [ "$rc" -eq 0 ] || fail "$name: demo.sh ended with $rc"
  expect_line "From: alice@example.test"
  expect_line "Subject: Hello Bob"
  expect_line "| This mail left Alice encrypted for Bob and for herself."
  ls "$demo"/screenshots/*.png > /dev/null 2>&1 || fail "$name: no screenshot in $demo/screenshots"
  local started
  started=$(wc -l < "$demo/started.pids")
  [ "$started" -eq 3 ] || fail "$name: $started processes recorded, not the authority server, Dovecot and Postfix"
  while read -r pid; do
    if running "$pid"; then
      fail "$name: process $pid still runs: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
      kill "$pid"  # so that a failure leaves nothing behind either
    fi
  done < "$demo/started.pids"
  for cmdline in /proc/[0-9]*/cmdline; do
    grep -qaF -- "$demo" "$cmdline" 2>/dev/null && running "$(basename "$(dirname "$cmdline")")" &&
      fail "$name: still running over the demo folder: $(tr '\0' ' ' < "$cmdline")"
  done
}

run_demo "from nothing" --fresh
expect_line "juv-demo: bob@example.test imported the certificate of alice@example.test"
expect_line "juv-demo: alice@example.test imported the certificate of bob@example.test"

run_demo "on the kept set-up"
expect_line "juv-demo: the demo set up earlier in $(cd "$demo" && pwd -P) is kept"

[ "$failures" -eq 0 ] && echo "demo: passed" || echo "demo: $failures failed"
[ "$failures" -eq 0 ]
