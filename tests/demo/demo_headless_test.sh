#!/usr/bin/env bash
# demo_headless_test.sh REPO BUILD: the demo as a newcomer runs it, over one set-up. Headless (no
# display): set up from nothing (--fresh) as alice, who opens bob's first mail, saves its file and
# mails bob; then, on the kept set-up with servers started anew, bob, who must read that mail. Then
# alice's window opens (offscreen, told to take the left half of the screen) and bob joins headless:
# the same servers serve both, and they stop only when alice's window closes. Each run must leave
# nothing it started running.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 REPO BUILD" >&2; exit 2; }
repo=$1
build=$2
demo=$(mktemp -d "${TMPDIR:-/tmp}/juv-demo-test-XXXXXXXX")
demo=$(cd "$demo" && pwd -P)
log=$(mktemp "${TMPDIR:-/tmp}/juv-demo-test-XXXXXXXX.log")
window_log=$(mktemp "${TMPDIR:-/tmp}/juv-demo-test-XXXXXXXX.log")
window_run=""
cleanup() {
  [ -z "$window_run" ] || { kill "$window_run" 2>/dev/null; wait "$window_run" 2>/dev/null; }
  rm -rf "$demo" "$log" "$window_log"
}
trap cleanup EXIT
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

headless() {  # demo.sh's arguments
  env -u DISPLAY -u WAYLAND_DISPLAY -u JUV_MAKER_URL JUV_BUILD_DIR="$build" JUV_DEMO_DIR="$demo" \
    "$repo/scripts/demo.sh" "$@"
}

nothing_runs() {  # name: neither the servers the demo started nor anything over its folder
  local name=$1 started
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

# ---- from nothing, as alice
echo "== from nothing"
headless --fresh > "$log" 2>&1 || fail "from nothing: demo.sh ended with $?"
cat "$log"
expect_line "juv-demo: bob@example.test imported the certificate of alice@example.test"
expect_line "juv-demo: alice@example.test imported the certificate of bob@example.test"
expect_line "From: bob@example.test"
expect_line "Subject: Welcome to Juvelane"
expect_line "Saved: $demo/alice/saved/meeting-notes.txt"
grep -q "Bob reads his mail beside her" "$demo/alice/saved/meeting-notes.txt" 2>/dev/null ||
  fail "the file bob attached was not saved as it was sent"
expect_line "juv-demo: alice@example.test sent \"Hello Bob\" to bob@example.test"
for user in alice bob; do
  [ -s "$demo/screenshots/TMainForm-$user-en.png" ] || fail "no main window of $user over the demo's mail"
done
ls "$demo"/screenshots/TAboutBox-*.png > /dev/null 2>&1 || fail "no screenshot of the other windows"
nothing_runs "from nothing"
first_servers=$(cat "$demo/started.pids")

# ---- the kept set-up, as bob: the mail alice sent in the last run is there
echo "== on the kept set-up, as bob"
headless --as bob > "$log" 2>&1 || fail "kept set-up: demo.sh ended with $?"
cat "$log"
expect_line "juv-demo: the demo set up earlier in $demo is kept"
[ "$(cat "$demo/started.pids")" != "$first_servers" ] || fail "the second run did not start servers of its own"
expect_line "From: alice@example.test"
expect_line "Subject: Hello Bob"
expect_line "| This mail left Alice encrypted for Bob and for herself."
nothing_runs "kept set-up"

# ---- alice's window open, bob joins
echo "== alice's window open, bob joins"
env -u WAYLAND_DISPLAY -u JUV_MAKER_URL DISPLAY=:juv-demo-test QT_QPA_PLATFORM=offscreen JUV_BUILD_DIR="$build" \
  JUV_DEMO_DIR="$demo" "$repo/scripts/demo.sh" > "$window_log" 2>&1 &
window_run=$!
window=""
for _ in $(seq 1 1200); do  # the window is open once its pid is listed
  for entry in "$demo"/windows/*; do
    [ -f "$entry" ] && [ "$(basename "$(readlink "/proc/${entry##*/}/exe" 2>/dev/null)")" = juvelane ] &&
      window=${entry##*/}
  done
  [ -n "$window" ] || ! running "$window_run" || { sleep 0.5; continue; }
  break
done
if [ -z "$window" ]; then
  fail "alice's window did not open"
  cat "$window_log"
else
  # Her window takes the left half of the screen and names her; bob's would take the right half.
  for setting in JUV_DEMO_WINDOW_HALF=left "JUV_DEMO_TITLE_PREFIX=alice@example.test — "; do
    tr '\0' '\n' < "/proc/$window/environ" | grep -qxF -- "$setting" || fail "alice's window lacks $setting"
  done
  servers=$(cat "$demo/started.pids")
  headless --as bob > "$log" 2>&1 || fail "joining: demo.sh ended with $?"
  cat "$log"
  read -r authority dovecot postfix <<< "$(echo $servers)"
  expect_line "demo: joining the running servers (authority server $authority, Dovecot $dovecot, Postfix $postfix)"
  expect_line "From: alice@example.test"
  [ "$(cat "$demo/started.pids")" = "$servers" ] || fail "bob's run started servers of its own"
  for pid in $servers; do running "$pid" || fail "bob's run stopped server $pid under alice's window"; done
  kill "$window"
  wait "$window_run"
  window_run=""
  cat "$window_log"
  grep -qxF "demo: the servers are stopped" "$window_log" || fail "closing alice's window did not stop the servers"
  nothing_runs "after alice's window"
fi

[ "$failures" -eq 0 ] && echo "demo: passed" || echo "demo: $failures failed"
[ "$failures" -eq 0 ]
