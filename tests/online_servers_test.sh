#!/usr/bin/env bash
# ./play --servers on free ports: the rendezvous answers the game's MQTT and the page's
# WebSockets, the relay takes the printed time-limited credential and no other, and Ctrl+C's
# signal stops both and removes their folder. Then the relay as deployed (server/turnserver.conf
# as it is) refuses to relay to a peer on the machine's own network.
#   online_servers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
play_pid=
turn_pid=
cleanup() {
  for pid in $play_pid $turn_pid; do
    { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# `text` with its %XX escapes decoded.
percent_decode() {
  printf '%b' "${1//%/\\x}"
}

# Whether something listens on 127.0.0.1:`port` (TCP).
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

"$source_dir/play" --servers --free-ports >"$work/play.out" 2>&1 &
play_pid=$!
for ((i = 0; i < 200; i++)); do
  grep -q "Ctrl+C stops both" "$work/play.out" && break
  kill -0 "$play_pid" 2>/dev/null || fail "./play --servers ended: $(cat "$work/play.out")"
  sleep 0.05
done
grep -q "Ctrl+C stops both" "$work/play.out" || fail "./play --servers said nothing"
cat "$work/play.out"

rendezvous=$(sed -n 's/^  --rendezvous \(mqtt:[^ ]*\) .*/\1/p' "$work/play.out")
relay=$(sed -n "s/^  --rendezvous .* --relay '\(turn:[^']*\)'\$/\1/p" "$work/play.out")
page=$(sed -n 's/.*(the page.s: \(ws:[^)]*\)).*/\1/p' "$work/play.out")
folder=$(sed -n 's/.*logs are in \([^;]*\);.*/\1/p' "$work/play.out")
[[ "$rendezvous" =~ ^mqtt://127\.0\.0\.1:([0-9]+)$ ]] || fail "rendezvous '$rendezvous'"
mqtt_port=${BASH_REMATCH[1]}
[[ "$page" =~ ^ws://127\.0\.0\.1:([0-9]+)$ ]] || fail "page's rendezvous '$page'"
ws_port=${BASH_REMATCH[1]}
[[ "$relay" =~ ^turn://([^:@]+):([^:@]+)@127\.0\.0\.1:([0-9]+)$ ]] || fail "relay '$relay'"
user=$(percent_decode "${BASH_REMATCH[1]}")
password=$(percent_decode "${BASH_REMATCH[2]}")
turn_port=${BASH_REMATCH[3]}
[ -d "$folder" ] || fail "no servers' folder '$folder'"

# The credential: good for about a day, in coturn's REST form.
[[ "$user" =~ ^([0-9]+):velmora$ ]] || fail "relay user '$user'"
left=$((BASH_REMATCH[1] - $(date +%s)))
[ "$left" -gt 86000 ] && [ "$left" -le 86400 ] || fail "the credential lasts $left s"

listening "$mqtt_port" || fail "nothing on the rendezvous's port $mqtt_port"
# The page's listener upgrades an HTTP request to a WebSocket carrying MQTT.
exec 3<>"/dev/tcp/127.0.0.1/$ws_port"
printf 'GET /mqtt HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: mqtt\r\n\r\n' >&3
read -r -t 5 status <&3 || fail "no answer on the page's port $ws_port"
exec 3<&-
[[ "$status" == "HTTP/1.1 101"* ]] || fail "the page's listener answered '$status'"

# An allocation with the printed credential relays between two clients on this machine; a
# wrong password gets nothing.
relays() {
  timeout 20 turnutils_uclient -y -n 2 -c -u "$1" -w "$2" -p "$3" 127.0.0.1 >"$work/uclient.out" 2>&1
}
relays "$user" "$password" "$turn_port" || fail "the relay refused the printed credential: $(cat "$work/uclient.out")"
if relays "$user" "${password}x" "$turn_port"; then fail "the relay took a wrong password"; fi

# The signal stops both servers and removes their folder.
kill -TERM "$play_pid"
for ((i = 0; i < 100; i++)); do
  kill -0 "$play_pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$play_pid" 2>/dev/null && fail "./play --servers did not end on SIGTERM"
play_pid=
for port in "$mqtt_port" "$ws_port" "$turn_port"; do
  if listening "$port"; then fail "port $port still listens after the end"; fi
done
[ ! -e "$folder" ] || fail "the servers' folder $folder is still there"

# The relay as deployed, with only its port, secret and files made this test's: the same
# credential scheme, but a peer on 127.0.0.1 is one it must not reach.
secret=deployed-secret
for ((try = 0; try < 20; try++)); do
  port=$((20000 + RANDOM % 30000))
  grep -v -E '^(listening-port|static-auth-secret|log-file)=' "$source_dir/server/turnserver.conf" >"$work/turnserver.conf"
  cat >>"$work/turnserver.conf" <<EOF
listening-ip=127.0.0.1
relay-ip=127.0.0.1
listening-port=$port
static-auth-secret=$secret
relay-threads=1
userdb=$work/turndb
pidfile=$work/turnserver.pid
log-file=$work/turnserver.log
no-stdout-log
EOF
  : >"$work/turnserver.log"
  turnserver -c "$work/turnserver.conf" >/dev/null 2>&1 &
  turn_pid=$!
  for ((i = 0; i < 100; i++)); do
    grep -q "Total General servers" "$work/turnserver.log" && break
    sleep 0.05
  done
  sleep 0.2
  kill -0 "$turn_pid" 2>/dev/null && break
  turn_pid=
done
[ -n "$turn_pid" ] || fail "the deployed relay did not start: $(cat "$work/turnserver.log")"
user="$(($(date +%s) + 600)):velmora"
password=$(printf '%s' "$user" | openssl dgst -binary -sha1 -hmac "$secret" | base64)
if relays "$user" "$password" "$port"; then fail "the deployed relay reached a loopback peer"; fi
grep -q "403 (Forbidden IP)" "$work/uclient.out" || fail "not refused as a forbidden peer: $(cat "$work/uclient.out")"
echo "online servers: all checks passed"
