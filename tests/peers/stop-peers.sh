#!/usr/bin/env bash
# stop-peers.sh [--keep | --mail STORE] LINK: stops exactly the Dovecot and Postfix that start-peers.sh
# LINK started (master pids from their pid files, their children listed before the TERM, KILL by pid
# after 10 s; nothing is killed by name), then removes the run's folder and LINK. --keep leaves the
# folder (and accepts the folder itself in place of LINK). --mail STORE first lets Postfix hand over
# the mail it still holds (up to 30 s), and once both servers are stopped moves the mailboxes to STORE,
# for the next start-peers.sh --mail STORE; without STORE they go with the folder.
set -uo pipefail
keep=""
store=""
case "${1:-}" in
  --keep) keep=1; shift ;;
  --mail) [ $# -ge 2 ] && { store=$2; shift 2; } ;;
esac
[ $# -eq 1 ] || { echo "usage: $0 [--keep | --mail STORE] LINK" >&2; exit 2; }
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
queued() { # mail Postfix has accepted and not yet delivered
  [ -n "$(find "$DIR"/postfix/spool/{maildrop,incoming,active,deferred} -type f -print -quit 2>/dev/null)" ]
}
if [ -n "$store" ]; then
  for _ in $(seq 1 300); do queued || break; sleep 0.1; done
  queued && echo "stop-peers: Postfix still holds mail after 30 s; it is lost with the run's folder" >&2
fi
stop_pid postfix "$DIR/postfix/spool/pid/master.pid" /usr/lib/postfix/sbin/master
stop_pid dovecot "$DIR/dovecot/run/master.pid" /usr/sbin/dovecot
if [ -n "$store" ] && [ "$rc" -eq 0 ] && [ -d "$DIR/mail" ]; then
  if [ -e "$store" ]; then
    echo "stop-peers: $store exists already; the mailboxes stay in $DIR/mail" >&2; rc=1
  else
    mv "$DIR/mail" "$store" || rc=1
  fi
fi
if [ -z "$keep" ] && [ "$rc" -eq 0 ]; then
  rm -rf "$DIR"
  [ -L "$LINK" ] && rm -f "$LINK"
fi
exit $rc
