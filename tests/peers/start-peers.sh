#!/usr/bin/env bash
# start-peers.sh [--mail STORE] LINK: starts an isolated Dovecot (IMAPS, IMAP with STARTTLS, LMTP, SASL)
# and Postfix (SMTPS, submission with STARTTLS and AUTH) on 127.0.0.1 for the tests, the benchmarks and
# the demo. Each run gets a fresh folder under the temporary folder (config, test CA and certificate,
# mail store, spool, logs, sockets, pids) and four free ports, so runs in other worktrees never collide;
# LINK becomes a symbolic link to that folder, and LINK/peers.env holds the ports, the CA file, the
# users and the pids. A run still alive behind LINK is stopped first. Must run as root.
# --mail STORE: the mailboxes of an earlier run, kept in STORE by stop-peers.sh --mail, are moved in
# (Dovecot's mail user cannot reach a store under a private folder such as /root, so the mail lives in
# the run's folder while the servers run). PEERS_PORTS="imaps imap smtps submission" names the ports to
# try first, so that a client set to the last run's ports need not change.
set -euo pipefail
t0=$(date +%s%N)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tpl="$here/templates"

store=""
if [ "${1:-}" = "--mail" ] && [ $# -ge 2 ]; then store=$2; shift 2; fi
[ $# -eq 1 ] || { echo "usage: $0 [--mail STORE] LINK" >&2; exit 2; }
LINK=$1
[ "$(id -u)" -eq 0 ] || { echo "start-peers: must run as root (Dovecot and Postfix switch users)" >&2; exit 2; }
for b in dovecot postfix openssl timeout; do
  command -v "$b" >/dev/null || { echo "start-peers: $b not installed (scripts/deps.sh installs it)" >&2; exit 2; }
done
for u in mail dovecot dovenull postfix; do
  id "$u" >/dev/null 2>&1 || { echo "start-peers: system user $u missing" >&2; exit 2; }
done
PYTHON=/usr/bin/python3
# alice and bob are shared by the suites; the others each serve one suite that empties their mailboxes
# (carol the mailbox synchronisation, dave the new-mail worker, frank the queued-mail worker, erin the
# synchronisation benchmark, grace the mail view, heidi the compose dialog), and ivan, judy and mallory
# receive the compose benchmark's mail, which nothing reads. Password: name-secret.
USERS="alice bob carol dave erin frank grace heidi ivan judy mallory"

if [ -L "$LINK" ] || [ -e "$LINK" ]; then "$here/stop-peers.sh" ${store:+--mail "$store"} "$LINK" >/dev/null; fi

# Dovecot stores mail as uid "mail" and the daemons run as their own users: the folder and every
# folder above it must be searchable by others (mktemp makes it 0700).
DIR=$(mktemp -d "${TMPDIR:-/tmp}/juv-peers-XXXXXXXX")
DIR=$(cd "$DIR" && pwd -P)
chmod 755 "$DIR"
d="$DIR"
while [ "$d" != "/" ]; do
  [ "$(( 0$(stat -c %a "$d") & 01 ))" -ne 0 ] || { echo "start-peers: $d is not searchable by others" >&2; exit 2; }
  d=$(dirname "$d")
done
if [ -n "$store" ] && [ -d "$store" ]; then mv "$store" "$DIR/mail"; fi
mkdir -p "$DIR"/{certs,logs,sockets,mail,dovecot/run,dovecot/state,postfix/etc,postfix/spool,postfix/data}
chmod 755 "$DIR"/{certs,logs,sockets,dovecot,postfix,postfix/etc}

# ---------- test CA and server certificate (localhost, 127.0.0.1), new for every run ----------
c="$DIR/certs"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 -days 3650 \
  -keyout "$c/ca.key" -out "$c/ca.crt" -subj "/CN=juv test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 \
  -keyout "$c/server.key" -out "$c/server.csr" -subj "/CN=localhost" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost,IP:127.0.0.1" > "$c/server.ext"
openssl x509 -req -in "$c/server.csr" -CA "$c/ca.crt" -CAkey "$c/ca.key" -CAcreateserial \
  -days 825 -sha256 -extfile "$c/server.ext" -out "$c/server.crt" 2>/dev/null
chmod 600 "$c/ca.key" "$c/server.key"
fingerprint=$(openssl x509 -in "$c/server.crt" -noout -fingerprint -sha256)

# one openssl for every password: each command costs a fork, slow on a loaded machine
# shellcheck disable=SC2046
paste -d: <(printf '%s@example.test\n' $USERS) \
  <(openssl passwd -6 $(printf '%s-secret ' $USERS) | sed 's/^/{SHA512-CRYPT}/') > "$DIR/dovecot/users"
chown root:dovecot "$DIR/dovecot/users"; chmod 640 "$DIR/dovecot/users"
chown -R mail:mail "$DIR/mail"; chmod 750 "$DIR/mail"
pc="$DIR/postfix/etc"
for u in $USERS; do echo "$u@example.test OK"; done > "$pc/vmailbox"
for u in $USERS; do echo "$u@example.test $u@example.test"; done > "$pc/senders"
chown root:root "$DIR/postfix/spool"; chmod 755 "$DIR/postfix/spool"
chown postfix:postfix "$DIR/postfix/data"; chmod 700 "$DIR/postfix/data"
touch "$DIR/logs/postfix.log"

# Postfix's start checks the whole installation first (about 5 s on a loaded machine). The spool is new:
# its folders are made here as the package's postfix-files lists them, and quick-start skips the checks.
postfix_files=/etc/postfix/postfix-files
quick_start=""
if [ -r "$postfix_files" ]; then
  # grouped by owner and by mode: each command costs a fork, slow on a loaded machine
  declare -A owned moded
  while IFS=: read -r path type owner group mode _; do
    case "$type:$path" in 'd:$queue_directory/'*) ;; *) continue ;; esac
    path="$DIR/postfix/spool/${path#\$queue_directory/}"
    owner=${owner/\$mail_owner/postfix}
    group=${group/\$setgid_group/postdrop}
    [ "$group" = - ] || owner+=":$group"
    owned[$owner]+=" $path"
    moded[$mode]+=" $path"
  done < "$postfix_files"
  # shellcheck disable=SC2086  # the lists are split on purpose; the paths hold no blanks
  mkdir -p ${moded[*]}
  for owner in "${!owned[@]}"; do chown "$owner" ${owned[$owner]}; done
  for mode in "${!moded[@]}"; do chmod "$mode" ${moded[$mode]}; done
  quick_start=1
fi

# Four ports that nothing holds now, outside the kernel's range for outgoing connections. Another
# run may still take one before our servers bind it: the start then fails or serves a foreign
# certificate, and the whole start is tried again with new ports.
pick_ports() {
  "$PYTHON" - <<'PY'
import random, socket
ports = []
while len(ports) < 4:
    p = random.randint(20000, 32000)
    if p in ports:
        continue
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p))
        ports.append(p)
    except OSError:
        pass
    finally:
        s.close()
print(*ports)
PY
}

render() {
  sed -e "s|@DIR@|$DIR|g" -e "s|@INSTANCE@|$instance|g" -e "s|@IMAPS_PORT@|$IMAPS_PORT|g" \
    -e "s|@IMAP_PORT@|$IMAP_PORT|g" -e "s|@SMTPS_PORT@|$SMTPS_PORT|g" \
    -e "s|@SUBMISSION_PORT@|$SUBMISSION_PORT|g" "$1" > "$2"
}

# Dovecot and Postfix each serve our own certificate on every port: a port taken by someone else fails.
serves_our_certificate() { # port [starttls protocol]
  local got
  got=$(timeout 5 openssl s_client -connect "127.0.0.1:$1" ${2:+-starttls "$2"} </dev/null 2>/dev/null |
        openssl x509 -noout -fingerprint -sha256 2>/dev/null) || return 1
  [ "$got" = "$fingerprint" ]
}

wait_until_serving() {
  local deadline=$(( $(date +%s) + 30 )) p
  for p in "$IMAPS_PORT" "$IMAP_PORT" "$SMTPS_PORT" "$SUBMISSION_PORT"; do
    until (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do
      [ "$(date +%s)" -le "$deadline" ] || return 1
      sleep 0.05
    done
  done
  until [ -S "$DIR/sockets/lmtp" ] && [ -S "$DIR/sockets/auth" ]; do
    [ "$(date +%s)" -le "$deadline" ] || return 1
    sleep 0.05
  done
  # the four handshakes side by side
  local checks=() check ok=0
  serves_our_certificate "$IMAPS_PORT" & checks+=($!)
  serves_our_certificate "$IMAP_PORT" imap & checks+=($!)
  serves_our_certificate "$SMTPS_PORT" & checks+=($!)
  serves_our_certificate "$SUBMISSION_PORT" smtp & checks+=($!)
  for check in "${checks[@]}"; do wait "$check" || ok=1; done
  return $ok
}

start_servers() {
  rm -rf "$DIR"/dovecot/run "$DIR"/sockets/*; mkdir -p "$DIR"/dovecot/run
  render "$tpl/dovecot.conf.in" "$DIR/dovecot/dovecot.conf"
  render "$tpl/postfix-main.cf.in" "$pc/main.cf"
  render "$tpl/postfix-master.cf.in" "$pc/master.cf"
  # Postfix waits when its config changed within the current second: backdate the files.
  touch -d "-10 seconds" "$pc"/main.cf "$pc"/master.cf "$pc"/vmailbox "$pc"/senders
  [ -z "$quick_start" ] || touch "$DIR/postfix/spool/quick-start"
  # Dovecot keeps the standard error it was started with: never hand it the caller's pipe.
  dovecot -c "$DIR/dovecot/dovecot.conf" </dev/null >>"$DIR/logs/dovecot-stderr.log" 2>&1 || return 1
  postfix -c "$pc" start </dev/null >>"$DIR/logs/postfix-start.log" 2>&1 || return 1
  wait_until_serving
}

instance=$(printf '%s' "$DIR" | md5sum | cut -c1-8)
started=""
for attempt in 1 2 3 4 5; do
  if [ "$attempt" -eq 1 ] && [ -n "${PEERS_PORTS:-}" ]; then
    read -r IMAPS_PORT IMAP_PORT SMTPS_PORT SUBMISSION_PORT <<< "$PEERS_PORTS"
  else
    read -r IMAPS_PORT IMAP_PORT SMTPS_PORT SUBMISSION_PORT < <(pick_ports)
  fi
  if start_servers; then started=1; break; fi
  echo "start-peers: attempt $attempt on ports $IMAPS_PORT $IMAP_PORT $SMTPS_PORT $SUBMISSION_PORT failed; retrying" >&2
  "$here/stop-peers.sh" --keep "$DIR" >/dev/null || true
done
if [ -z "$started" ]; then
  if [ -n "$store" ] && [ ! -e "$store" ]; then mv "$DIR/mail" "$store"; fi
  echo "start-peers: could not start the peers; logs in $DIR/logs" >&2
  tail -20 "$DIR"/logs/*.log >&2 || true
  exit 1
fi

dpid=$(head -1 "$DIR/dovecot/run/master.pid")
ppid_=$(head -1 "$DIR/postfix/spool/pid/master.pid" | tr -d ' ')
cat > "$DIR/peers.env" <<ENV
PEERS_DIR=$DIR
PEERS_CA=$DIR/certs/ca.crt
PEERS_HOST=localhost
PEERS_IMAPS_PORT=$IMAPS_PORT
PEERS_IMAP_PORT=$IMAP_PORT
PEERS_SMTPS_PORT=$SMTPS_PORT
PEERS_SUBMISSION_PORT=$SUBMISSION_PORT
PEERS_DOVECOT_PID=$dpid
PEERS_POSTFIX_PID=$ppid_
ENV
for u in $USERS; do
  printf 'PEERS_%s=%s@example.test\nPEERS_%s_PASSWORD=%s-secret\n' "${u^^}" "$u" "${u^^}" "$u" >> "$DIR/peers.env"
done
chmod 644 "$DIR/peers.env"
ln -sfn "$DIR" "$LINK"
echo "start-peers: up in $(( ($(date +%s%N) - t0) / 1000000 )) ms in $DIR (IMAPS $IMAPS_PORT, IMAP $IMAP_PORT, SMTPS $SMTPS_PORT, submission $SUBMISSION_PORT); env in $LINK/peers.env"
