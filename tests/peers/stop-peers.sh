#!/usr/bin/env bash
# stop-peers.sh [--keep] LINK: stops exactly the Dovecot and Postfix that start-peers.sh LINK started
# (master pids from their pid files, their children listed before the TERM, KILL by pid after 10 s;
# nothing is killed by name), then removes the run's folder and LINK. --keep leaves the folder (and
# accepts the folder itself in place of LINK).
set -uo pipefail
keep=""
if [ "${1:-}" = "--keep" ]; then keep=1; shift; fi
[ $# -eq 1 ] || { echo "usage: $0 [--keep] LINK" >&2; exit 2; }
LINK=$1
DIR=$(cd "$LINK" 2>/dev/null && pwd -P) || { rm -f "$LINK" 2>/dev/null; echo "stop-peers: nothing at $LINK"; exit 0; }
case "$(basename "$DIR")" in
  juv-peers-*) ;;
  *) echo "stop-peers: $DIR is not a folder made by start-peers.sh" >&2; exit 2;;
esac
rc=0
descendants() { # pid -> all its descendant pids, from one ps snapshot
  ps -e -o pid=,ppid= | awk -v root="$1" '{ par[$1] = $2 }
    END { want[root] = 1; do { n = 0; for (p in par) if (!(p in want) && (par[p] in want)) { want[p] = 1; n++; print p } } while (n) }'
}
alive() { # running and not a zombie (PID 1 in containers may reap exited daemons late)
  local st
  st=$(awk '{sub(/.*\) /,""); print $1}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$st" ] && [ "$st" != Z ]
}
stop_pid() { # name pidfile expected-exe
  local name=$1 pf=$2 exe=$3 pid kids all left=""
  [ -s "$pf" ] || return 0
  pid=$(head -1 "$pf" | tr -d ' ')
  if ! alive "$pid"; then rm -f "$pf"; return 0; fi
  # the pid may have been reused: it must still be the expected program
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$exe" ]; then
    echo "stop-peers: pid $pid is not $exe; not killing" >&2; rc=1; return 0
  fi
  kids=$(descendants "$pid" | tr '\n' ' ')
  all="$pid $kids"
  kill -TERM "$pid"
  for _ in $(seq 1 500); do
    left=""; for p in $all; do alive "$p" && left+="$p "; done
    [ -z "$left" ] && break
    sleep 0.02
  done
  if [ -n "$left" ]; then echo "stop-peers: $name pids $left ignored TERM for 10 s; KILL" >&2; kill -KILL $left 2>/dev/null; fi
  rm -f "$pf"
  echo "stop-peers: stopped $name (master pid $pid)"
}
stop_pid postfix "$DIR/postfix/spool/pid/master.pid" /usr/lib/postfix/sbin/master
stop_pid dovecot "$DIR/dovecot/run/master.pid" /usr/sbin/dovecot
if [ -z "$keep" ] && [ "$rc" -eq 0 ]; then
  rm -rf "$DIR"
  [ -L "$LINK" ] && rm -f "$LINK"
fi
exit $rc
