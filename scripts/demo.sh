#!/usr/bin/env bash
# scripts/demo.sh [--fresh] [--as alice|bob]: the two-account demo on loopback, over programs already
# built in $JUV_BUILD_DIR (scripts/run.sh builds them and calls this when JUV_MAKER_URL is unset).
# Starts the local authority server and the Dovecot/Postfix peers under the demo folder
# ($JUV_DEMO_DIR, default ~/.local/share/juvelane-demo), sets up alice and bob once (kept for later
# runs; --fresh starts over), then opens the program as alice (or as the user --as names). Without a
# display it sends one mail from alice to bob and has bob read it, headless, then writes the windows'
# screenshots. Everything it started is stopped by process id when it ends. Must run as root (the
# peers switch users).
set -euo pipefail
cd "$(dirname "$0")/.."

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

[ -z "$fresh" ] || rm -rf "$demo"
mkdir -p "$demo"
chmod 700 "$demo"
demo=$(cd "$demo" && pwd -P)
# The ids of what this run started, one a line, for the stop and for whoever checks it.
pids="$demo/started.pids"
: > "$pids"

authority_pid=""
stop() {
  if [ -n "$authority_pid" ]; then
    kill "$authority_pid" 2>/dev/null || true
    wait "$authority_pid" 2>/dev/null || true
  fi
  tests/peers/stop-peers.sh "$demo/peers" >/dev/null || true
}
trap stop EXIT

# The maker's server: a fresh TLS certificate each run (it lives two days), the authority's keys kept.
mkdir -p "$demo/tls"
/usr/bin/python3 tests/tools/tls_test_ca.py "$demo/tls" >/dev/null
"$build/tools/authority-server/juv-authority-server" "$demo/authority" \
  --tls-cert "$demo/tls/server.pem" --tls-key "$demo/tls/server.key" \
  > "$demo/authority.out" 2> "$demo/authority.log" &
authority_pid=$!
echo "$authority_pid" >> "$pids"
# Its one line names the address and the pin; a loaded machine may take long to make the root key.
for _ in $(seq 1 600); do
  grep -q '^JUV_MAKER_URL=' "$demo/authority.out" 2>/dev/null && break
  kill -0 "$authority_pid" 2>/dev/null || { echo "demo: the authority server ended:" >&2; cat "$demo/authority.log" >&2; exit 1; }
  sleep 0.5
done
line=$(grep -m1 '^JUV_MAKER_URL=' "$demo/authority.out") || { echo "demo: the authority server did not start" >&2; exit 1; }
for assignment in $line; do export "${assignment?}"; done

tests/peers/start-peers.sh "$demo/peers" >/dev/null
peers="$demo/peers/peers.env"
grep -E '^PEERS_(DOVECOT|POSTFIX)_PID=' "$peers" | cut -d= -f2 >> "$pids"
cat "$demo/tls/ca.pem" "$(grep '^PEERS_CA=' "$peers" | cut -d= -f2)" > "$demo/ca.pem"
export JUV_CA_FILE="$demo/ca.pem"
# Generous limits: the local peers answer slowly on a loaded machine.
export JUV_HTTP_CONNECT_TIMEOUT_MS=120000 JUV_HTTP_TIMEOUT_MS=300000

"$build/tools/juv-demo/juv-demo" setup "$demo" "$peers"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: opening Juvelane as $user@example.test (scripts/run.sh --as alice or --as bob chooses the user)"
  # The connectivity probe asks the peers, so the program is online without the Internet.
  JUV_PROBE_HOST=127.0.0.1 JUV_PROBE_PORT="$(grep '^PEERS_IMAP_PORT=' "$peers" | cut -d= -f2)" \
    XDG_DATA_HOME="$demo/$user/data" XDG_CACHE_HOME="$demo/$user/cache" XDG_RUNTIME_DIR="$demo/$user/run" \
    "$build/app/juvelane"
else
  echo "demo: no display; alice mails bob and bob reads it, headless"
  "$build/tools/juv-demo/juv-demo" send "$demo" "$peers"
  "$build/tools/juv-demo/juv-demo" read "$demo" "$peers"
  rm -rf "$demo/screenshots"
  mkdir -p "$demo/screenshots"
  QT_QPA_PLATFORM=offscreen "$build/tools/juv-screenshots/juv-screenshots" "$demo/screenshots" > "$demo/screenshots.log" 2>&1
  echo "demo: the windows' screenshots are in $demo/screenshots/"
fi
