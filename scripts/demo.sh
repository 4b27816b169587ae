#!/usr/bin/env bash
# scripts/demo.sh [--fresh] [--as alice|bob]: the two-account demo on loopback, over programs already
# built in $JUV_BUILD_DIR (scripts/run.sh builds them and calls this when JUV_MAKER_URL is unset).
# Under the demo folder ($JUV_DEMO_DIR, default ~/.local/share/juvelane-demo) it starts the local
# authority server and the Dovecot/Postfix peers side by side, sets up alice and bob once (kept, with
# their mailboxes, for later runs; --fresh starts over), then opens the program as alice (or as the
# user --as names), alice's window on the left half of the screen and bob's on the right. A run while another user's window is open joins the servers running
# (servers.env names them) and the last window to close stops them, by process id. Without a display
# the user opens the newest mail, saves its attached file and mails the other user, headless; then both
# users' main windows and every window's screenshots are drawn. Each phase over 2 s says how long it
# took. Must run as root (the peers switch users).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/timing.sh

build=${JUV_BUILD_DIR:-build}
demo=${JUV_DEMO_DIR:-${HOME:-/root}/.local/share/juvelane-demo}
fresh=""
user=alice
usage() { echo "usage: $0 [--fresh] [--as alice|bob]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1 ;;
    --as) [ $# -ge 2 ] || usage; user=$2; shift ;;
    *) usage ;;
  esac
  shift
done
case "$user" in alice|bob) ;; *) usage ;; esac
[ "$(id -u)" -eq 0 ] || {
  echo "demo: the local mail peers (Dovecot and Postfix) need root; run as root, or set JUV_MAKER_URL to use a real server" >&2
  exit 2
}

mkdir -p "$demo"
chmod 700 "$demo"
demo=$(cd "$demo" && pwd -P)
state="$demo/servers.env"  # the running servers: their pids, the peers' folder, the maker's address
windows="$demo/windows"    # one file per open window, named by its pid, holding its start time and user
peers="$demo/peers/peers.env"
# The ids of the servers the last start started, one a line, for whoever checks that they stopped.
pids="$demo/started.pids"

# Every step that reads or changes the servers or the windows holds this lock. Nothing started keeps
# its descriptor (9>&-): a server holding it would block every later run.
exec 9> "$demo/.lock"
lock() { flock 9; }
unlock() { flock -u 9; }

started_at() { awk '{sub(/.*\) /, ""); print $20}' "/proc/$1/stat" 2>/dev/null; }
alive() { # pid [program]: running, not a zombie, and the program named when one is
  local st
  st=$(awk '{sub(/.*\) /,""); print $1}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$st" ] && [ "$st" != Z ] || return 1
  [ -z "${2:-}" ] || [ "$(basename "$(readlink "/proc/$1/exe" 2>/dev/null)")" = "$2" ]
}
open_windows() { # the users of the windows still open; the files of those that are gone are removed
  local file pid started user
  for file in "$windows"/*; do
    [ -f "$file" ] || continue
    pid=${file##*/}
    read -r started user < "$file" || true
    if [ "$(started_at "$pid")" = "$started" ]; then echo "$user"; else rm -f "$file"; fi
  done
}
state_value() { grep -m1 "^$1=" "$state" | cut -d= -f2-; }
servers_alive() {
  [ -f "$state" ] && alive "$(state_value DEMO_AUTHORITY_PID)" juv-authority-server &&
    alive "$(state_value DEMO_DOVECOT_PID)" dovecot && alive "$(state_value DEMO_POSTFIX_PID)" master
}

stop_servers() { # what servers.env names, by pid; the mailboxes go back to the demo folder
  local authority old=""
  if [ -f "$state" ]; then
    authority=$(state_value DEMO_AUTHORITY_PID)
    old=$(state_value DEMO_PEERS_DIR)
    if alive "$authority" juv-authority-server; then
      kill "$authority"
      for _ in $(seq 1 100); do alive "$authority" || break; sleep 0.1; done
    fi
  fi
  if [ -L "$demo/peers" ] || [ -e "$demo/peers" ]; then
    tests/peers/stop-peers.sh --mail "$demo/mail" "$demo/peers" >/dev/null || true
  fi
  # The peers of a run that ended without stopping them (a kill) may have left their folder behind.
  if [ ! -e "$demo/mail" ] && [ -n "$old" ] && [ -d "$old/mail" ]; then mv "$old/mail" "$demo/mail"; fi
  rm -f "$state"
}

start_authority() { # its one line names the address and the pin; a loaded machine may take long to make the root key
  local pid
  if [ ! -f "$demo/tls/server.pem" ] || ! openssl x509 -checkend 3600 -noout -in "$demo/tls/server.pem" >/dev/null; then
    mkdir -p "$demo/tls"
    /usr/bin/python3 tests/tools/tls_test_ca.py "$demo/tls" >/dev/null  # lives two days
  fi
  rm -f "$demo/authority.out"
  "$build/tools/authority-server/juv-authority-server" "$demo/authority" \
    --tls-cert "$demo/tls/server.pem" --tls-key "$demo/tls/server.key" \
    > "$demo/authority.out" 2> "$demo/authority.log" 9>&- &
  pid=$!
  echo "$pid" > "$demo/authority.pid"
  local deadline=$((SECONDS + 300))
  until grep -q '^JUV_MAKER_URL=' "$demo/authority.out" 2>/dev/null; do
    alive "$pid" || { echo "demo: the authority server ended:" >&2; cat "$demo/authority.log" >&2; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "demo: the authority server did not start" >&2; return 1; }
    sleep 0.05
  done
}

start_servers() { # side by side: the authority server and the mail peers, on the last run's ports when free
  local last="" authority_rc=0 peers_rc=0
  [ -f "$demo/ports" ] && last=$(cat "$demo/ports")
  start_authority 9>&- &
  local authority_job=$!
  PEERS_PORTS=$last tests/peers/start-peers.sh --mail "$demo/mail" "$demo/peers" >/dev/null 9>&- || peers_rc=$?
  wait "$authority_job" || authority_rc=$?
  local authority
  authority=$(cat "$demo/authority.pid")
  {
    grep -m1 '^JUV_MAKER_URL=' "$demo/authority.out" | tr ' ' '\n' || true
    echo "DEMO_AUTHORITY_PID=$authority"
    [ "$peers_rc" -ne 0 ] || {
      echo "DEMO_PEERS_DIR=$(grep '^PEERS_DIR=' "$peers" | cut -d= -f2)"
      grep -E '^PEERS_(DOVECOT|POSTFIX)_PID=' "$peers" | sed 's/^PEERS_/DEMO_/'
    }
  } > "$state"
  grep -E '^DEMO_[A-Z]+_PID=' "$state" | cut -d= -f2 > "$pids"
  [ "$authority_rc" -eq 0 ] && [ "$peers_rc" -eq 0 ] || return 1
  grep -E '^PEERS_(IMAPS|IMAP|SMTPS|SUBMISSION)_PORT=' "$peers" | cut -d= -f2 | tr '\n' ' ' > "$demo/ports"
  cat "$demo/tls/ca.pem" "$(grep '^PEERS_CA=' "$peers" | cut -d= -f2)" > "$demo/ca.pem"
}

window_pid=""
leave() { # the window closed: the last one stops the servers
  lock
  [ -z "$window_pid" ] || rm -f "$windows/$window_pid"
  if [ -z "$(open_windows)" ]; then
    stop_servers
    echo "demo: the servers are stopped"
  fi
  unlock
}

lock
if [ -n "$(open_windows)" ] && [ -n "$fresh" ]; then
  echo "demo: a window of the demo is open; close it before --fresh" >&2; exit 2
fi
if open_windows | grep -qx "$user"; then
  echo "demo: $user's window is open already" >&2; exit 2
fi
trap leave EXIT
if [ -n "$fresh" ]; then
  stop_servers
  find "$demo" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +
fi
if servers_alive; then
  echo "demo: joining the running servers (authority server $(state_value DEMO_AUTHORITY_PID), Dovecot $(state_value DEMO_DOVECOT_PID), Postfix $(state_value DEMO_POSTFIX_PID))"
else
  stop_servers  # what a killed run left
  phase_start
  start_servers || { echo "demo: the servers did not start" >&2; exit 1; }
  phase_end "the start of the servers"
fi
for assignment in $(grep -E '^JUV_(MAKER_URL|AUTHORITY_PIN)=' "$state"); do export "${assignment?}"; done
export JUV_CA_FILE="$demo/ca.pem"
# Generous limits: the local peers answer slowly on a loaded machine.
export JUV_HTTP_CONNECT_TIMEOUT_MS=120000 JUV_HTTP_TIMEOUT_MS=300000
if [ -z "$(open_windows)" ]; then
  "$build/tools/juv-demo/juv-demo" setup "$demo" "$peers" 9>&-
  phase_end "the set-up"
fi

mkdir -p "$windows"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: opening Juvelane as $user@example.test (scripts/run.sh --as alice or --as bob chooses the user)"
  # The connectivity probe asks the peers, so the program is online without the Internet. Each user's
  # window takes its own half of the screen (alice the left, bob the right) and names its user.
  half=left
  [ "$user" = alice ] || half=right
  JUV_PROBE_HOST=127.0.0.1 JUV_PROBE_PORT="$(grep '^PEERS_IMAP_PORT=' "$peers" | cut -d= -f2)" \
    XDG_DATA_HOME="$demo/$user/data" XDG_CACHE_HOME="$demo/$user/cache" XDG_RUNTIME_DIR="$demo/$user/run" \
    JUV_DEMO_WINDOW_HALF=$half JUV_DEMO_TITLE_PREFIX="$user@example.test — " \
    "$build/app/juvelane" 9>&- &
  window_pid=$!
  echo "$(started_at "$window_pid") $user" > "$windows/$window_pid"
  unlock
  wait "$window_pid" || true
else
  window_pid=$$
  echo "$(started_at "$window_pid") $user" > "$windows/$window_pid"
  others=$(open_windows | grep -vx "$user" || true)
  unlock
  echo "demo: no display; $user opens the newest mail and writes back, headless"
  "$build/tools/juv-demo/juv-demo" play "$demo" "$peers" "$user" 9>&-
  # Drawing a user opens the user's data: not while that user's window is open.
  if [ -z "$others" ]; then
    rm -rf "$demo/screenshots"
    mkdir -p "$demo/screenshots"
    QT_QPA_PLATFORM=offscreen "$build/tools/juv-screenshots/juv-screenshots" --demo "$demo" "$peers" \
      "$demo/screenshots" > "$demo/screenshots.log" 2>&1 9>&-
    QT_QPA_PLATFORM=offscreen "$build/tools/juv-screenshots/juv-screenshots" "$demo/screenshots" \
      >> "$demo/screenshots.log" 2>&1 9>&-
    echo "demo: the windows' screenshots are in $demo/screenshots/ (TMainForm-alice-en.png and TMainForm-bob-en.png over the demo's mail)"
  fi
fi
