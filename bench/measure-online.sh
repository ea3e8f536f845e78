#!/bin/bash
# The online connection across the simulated internet of tests/nat_world.sh: for each pair of
# home routers (cone or symmetric NAT), the relay (coturn, time-limited credentials) on the
# public machine, and the two players' online_peer probes connecting through it: the set-up
# time, the path ICE chose, and the round trips of 1,400 datagrams of keys each way at 140 a
# second. Prints one table row per pair; with --check, fails unless cone/cone went through the
# routers' outside addresses and every pair with a symmetric router went through the relay.
#
#   bench/measure-online.sh BUILD-DIR [--check] [PAIR...]     (PAIR: cone/cone, cone/symmetric...)
set -u
build=${1:?usage: measure-online.sh BUILD-DIR [--check] [PAIR...]}
shift
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
pairs=("$@")
[ ${#pairs[@]} -eq 0 ] && pairs=(cone/cone cone/symmetric symmetric/cone symmetric/symmetric)
here=$(cd "$(dirname "$0")/.." && pwd)
peer=$(cd "$build" && pwd)/tests/online_peer
world=$here/tests/nat_world.sh
[ -x "$peer" ] || { echo "measure-online.sh: build online_peer in $build first" >&2; exit 2; }
command -v turnserver >/dev/null || { echo "measure-online.sh: skipped: coturn (turnserver) is missing" >&2; exit 77; }

secret=velmora-measure-$$
# A time-limited user: its expiry and a name; its password the secret's HMAC-SHA1 of it.
user="$(($(date +%s) + 3600)):velmora"
password=$(printf %s "$user" | openssl dgst -sha1 -hmac "$secret" -binary | base64)
encode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }
relay="turn://$(encode "$user"):$(encode "$password")@198.51.100.1:3478"

# The relay on the public machine: it must not relay into anyone's home network.
server='cat > "$NAT_WORLD_DIR/turn.conf" <<EOF
listening-ip=198.51.100.1
relay-ip=198.51.100.1
listening-port=3478
use-auth-secret
static-auth-secret='"$secret"'
realm=velmora.test
no-tls
no-dtls
no-cli
fingerprint
no-multicast-peers
denied-peer-ip=10.0.0.0-10.255.255.255
denied-peer-ip=172.16.0.0-172.31.255.255
denied-peer-ip=192.168.0.0-192.168.255.255
log-file=$NAT_WORLD_DIR/turn.log
pidfile=$NAT_WORLD_DIR/turn.pid
userdb=$NAT_WORLD_DIR/turn.db
simple-log
EOF
exec turnserver -c "$NAT_WORLD_DIR/turn.conf" >/dev/null 2>&1'

status=0
printf '| routers | set-up (ms) | path | received of 1,400 | round trip p50 (ms) | p99 (ms) |\n|---|---|---|---|---|---|\n'
for pair in "${pairs[@]}"; do
  left=${pair%/*} right=${pair#*/}
  out=$("$world" "$left" "$right" "$server" \
    "'$peer' probe offer \"\$NAT_WORLD_DIR/signals\" --relay '$relay'" \
    "'$peer' probe answer \"\$NAT_WORLD_DIR/signals\" --relay '$relay'" 2>&1)
  code=$?
  if [ "$code" -eq 77 ]; then
    echo "$out" >&2
    exit 77
  fi
  line=$(grep '^player1: setup_ms=' <<<"$out")
  line2=$(grep '^player2: setup_ms=' <<<"$out")
  if [ "$code" -ne 0 ] || [ -z "$line" ] || [ -z "$line2" ]; then
    echo "measure-online.sh: $pair failed:" >&2
    echo "$out" >&2
    status=1
    continue
  fi
  field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" ${2#player?: }"; }
  path=$(field path "$line")
  printf '| %s | %s | %s (%s to %s) | %s | %s | %s |\n' "$pair" "$(field setup_ms "$line")" "$path" \
    "$(field local "$line")" "$(field remote "$line")" "$(field received "$line2")" \
    "$(field p50_ms "$line")" "$(field p99_ms "$line")"
  if [ "$check" -eq 1 ]; then
    want=relay
    [ "$pair" = cone/cone ] && want=srflx
    if [ "$path" != "$want" ] || [ "$(field path "$line2")" != "$want" ]; then
      echo "measure-online.sh: $pair went through '$path' / '$(field path "$line2")', not $want" >&2
      status=1
    fi
    if [ "$(field received "$line2")" -lt 1380 ] || [ "$(field received "$line")" -lt 1380 ]; then
      echo "measure-online.sh: $pair lost more than 20 of 1,400 datagrams" >&2
      status=1
    fi
  fi
done
exit "$status"
