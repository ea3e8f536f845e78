#!/bin/bash
# The online connection across the simulated internet of tests/nat_world.sh: for each pair of
# home routers (cone or symmetric NAT), the relay (coturn, time-limited credentials) on the
# public machine, and the two players' online_peer probes connecting through it: the set-up
# time, the path ICE chose, and the round trips of 1,400 datagrams of keys each way at 140 a
# second. Prints one table row per pair; with --check, fails unless cone/cone went through the
# routers' outside addresses and every pair with a symmetric router went through the relay.
#
#   bench/measure-online.sh BUILD-DIR [--check] [PAIR...]     (PAIR: cone/cone, cone/symmetric...)
#
# With --game instead, the game itself: the rendezvous (mosquitto) and the relay on the public
# machine, the host opening a room and the guest joining it by its code, a long match of
# POLLS polls (default 30,000) at 1000 a second. One row per pair: the path, the set-up time
# from the guest's start to its first poll of play (finding the room, the connection, the
# handshake), and the polls per second each side kept up over the match.
#
#   bench/measure-online.sh BUILD-DIR --game [--polls POLLS] [PAIR...]
set -u
build=${1:?usage: measure-online.sh BUILD-DIR [--check | --game [--polls N]] [PAIR...]}
shift
check=0
game=0
polls=30000
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --game) game=1 ;;
    --polls)
      polls=$2
      shift
      ;;
    *) break ;;
  esac
  shift
done
pairs=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
world=$here/tests/nat_world.sh

if [ "$game" -eq 1 ]; then
  [ ${#pairs[@]} -eq 0 ] && pairs=(cone/cone cone/symmetric)
  velmora=$(cd "$build" && pwd)/velmora
  [ -x "$velmora" ] || { echo "measure-online.sh: build the game in $build first" >&2; exit 2; }
  folder=$(mktemp -d "${TMPDIR:-/tmp}/measure-online.XXXXXX")
  trap 'rm -rf "$folder"' EXIT
  for side in host guest; do
    mkdir -p "$folder/$side"
    cp -r "$here/gfx" "$folder/$side/"
  done
  # A two-player match started from the host's side, then played on.
  printf 'wait 10\nkey down\nwait 50\nkey enter\nwait 50\nkey enter\nwait %d\n' "$polls" >"$folder/host/script.txt"
  printf 'wait %d\n' "$((polls + 1000))" >"$folder/guest/script.txt"
  run="'$velmora' --headless --script script.txt --speed 1000 --stats"
  host="cd '$folder/host' && exec $run --host --online 2>err.txt"
  # The guest's clock runs from its start to its "joined" line, then to its end.
  guest="cd '$folder/guest' && for i in \$(seq 300); do
      code=\$(sed -n 's/^velmora: room code \\([^;]*\\);.*/\\1/p' ../host/err.txt)
      [ -n \"\$code\" ] && break; sleep 0.1; done
    start=\$(date +%s%N); $run --join \"\$code\" 2>err.txt & pid=\$!
    until grep -q 'joined the game' err.txt 2>/dev/null || ! kill -0 \$pid 2>/dev/null; do sleep 0.005; done
    joined=\$(date +%s%N); wait \$pid; status=\$?; end=\$(date +%s%N)
    echo \"setup_ms=\$(((joined - start) / 1000000)) play_ms=\$(((end - joined) / 1000000))\" >times.txt
    exit \$status"
  status=0
  printf '| routers | path | set-up, guest start to play (ms) | polls played | polls per second, host / guest |\n|---|---|---|---|---|\n'
  for pair in "${pairs[@]}"; do
    rm -f "$folder"/*/err.txt "$folder/guest/times.txt"
    out=$("$world" "${pair%/*}" "${pair#*/}" online-servers "$host" "$guest" 2>&1)
    code=$?
    if [ "$code" -eq 77 ]; then
      echo "$out" >&2
      exit 77
    fi
    times=$(cat "$folder/guest/times.txt" 2>/dev/null)
    if [ "$code" -ne 0 ] || [ -z "$times" ]; then
      echo "measure-online.sh: $pair failed:" >&2
      echo "$out" >&2
      cat "$folder"/*/err.txt >&2
      status=1
      continue
    fi
    value() { sed -n "s/.*$1=\([0-9]*\).*/\1/p" <<<"$times"; }
    played() { sed -n 's/^velmora: network: \([0-9]*\) polls,.*/\1/p' "$folder/$1/err.txt"; }
    path=$(sed -n 's/^velmora: network: connected \(.*\) (candidates.*/\1/p' "$folder/guest/err.txt")
    play_ms=$(value play_ms)
    printf '| %s | %s | %s | %s | %s / %s |\n' "$pair" "$path" "$(value setup_ms)" "$(played host)" \
      "$(awk -v p="$(played host)" -v t="$play_ms" 'BEGIN { printf "%.0f", p * 1000 / t }')" \
      "$(awk -v p="$(played guest)" -v t="$play_ms" 'BEGIN { printf "%.0f", p * 1000 / t }')"
  done
  exit "$status"
fi

[ ${#pairs[@]} -eq 0 ] && pairs=(cone/cone cone/symmetric symmetric/cone symmetric/symmetric)
peer=$(cd "$build" && pwd)/tests/online_peer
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
# With --check, a pair that went the wrong way is tried once more: on a loaded machine ICE has
# settled on the relay for two cone routers once in many runs, when the straight pair's checks
# came late, and the game's own test of the same routers says the way the match went.
attempts=()
for pair in "${pairs[@]}"; do attempts+=("$pair"); done
tried_again=
while [ ${#attempts[@]} -gt 0 ]; do
  pair=${attempts[0]}
  attempts=("${attempts[@]:1}")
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
      if [[ " $tried_again " != *" $pair "* ]]; then
        echo "measure-online.sh: trying $pair once more" >&2
        tried_again="$tried_again $pair"
        attempts=("$pair" "${attempts[@]}")
        continue
      fi
      status=1
    fi
    if [ "$(field received "$line2")" -lt 1380 ] || [ "$(field received "$line")" -lt 1380 ]; then
      echo "measure-online.sh: $pair lost more than 20 of 1,400 datagrams" >&2
      status=1
    fi
  fi
done
exit "$status"
