#!/usr/bin/env bash
# Two windows on one private X server play each other over 127.0.0.1, as two players would:
# the host shows its waiting notice, the guest joins, keys typed into each window steer that
# player's own paddle (the host with the arrows, the guest with A/Z), and when the host stops,
# the guest ends with the line that says so. Both record the same game, and the recording
# replays headless to the paddles the keys moved.
#   net_window_test.sh VELMORA_BINARY SOURCE_DIR
set -euo pipefail
velmora=$1
source=$2
name=net_window_test
. "$source/tests/x_session.sh"
start_x

for side in host guest; do
  mkdir "$work/$side"
  cp -r "$source/gfx" "$work/$side/gfx"
done
(cd "$work/host" && exec "$velmora" --host 0 --scale 1 --record record.txt --stats 2>err.txt) &
host=$!
pids+=($host)
await "$work/host/err.txt" 'waiting for player 2 on port [0-9]+' 30
port=$(grep -Eo 'on port [0-9]+' "$work/host/err.txt" | grep -Eo '[0-9]+')
(cd "$work/guest" && exec "$velmora" --join "127.0.0.1:$port" --scale 1 --record record.txt \
  2>err.txt) &
guest=$!
pids+=($guest)
await "$work/guest/err.txt" 'joined the game' 30

host_window=$(window_of "$host")
guest_window=$(window_of "$guest")
[ -n "$host_window" ] && [ -n "$guest_window" ] || fail "the two windows did not show"
[ "$host_window" != "$guest_window" ] || fail "one window for both"

press() { xdotool key --window "$1" "$2"; sleep 0.3; }
press "$host_window" Down     # "2 Player", from the host
press "$host_window" Return
press "$guest_window" Down    # "Let's go!" on the rounds screen, from the guest
press "$guest_window" Return
sleep 1                       # the court opens
press "$host_window" Up       # the host's arrow: player 1 goes up
press "$guest_window" z       # the guest's Z: player 2 goes down
sleep 1.5                     # both paddles reach their ends

kill -TERM "$host"
wait "$host" || fail "the host ended with status $?"
# The window counts the match's passes though network play keeps their pace.
grep -Eq '^velmora: passes [1-9][0-9]* at 1[0-9][0-9]\.[0-9]+/s' "$work/host/err.txt" ||
  fail "the host's --stats counted no passes: $(grep 'passes' "$work/host/err.txt")"
set +e
wait "$guest"
guest_status=$?
set -e
[ "$guest_status" -eq 1 ] || fail "the guest ended with status $guest_status, not 1"
grep -q '^velmora: the other player left$' "$work/guest/err.txt" || fail "the guest did not say why"

# Both recorded the same keys (the guest played on for the polls still on their way).
head -n -1 "$work/host/record.txt" >"$work/host.keys"
head -n -1 "$work/guest/record.txt" >"$work/guest.keys"
cmp -s "$work/host.keys" "$work/guest.keys" || fail "the two recordings differ"
mkdir "$work/replay"
cp -r "$source/gfx" "$work/replay/gfx"
{ cat "$work/host/record.txt"; echo "dump state.json"; } >"$work/replay/replay.txt"
(cd "$work/replay" && "$velmora" --headless --script replay.txt 2>err.txt) || fail "replay failed"
grep -q '"p1Y": 1.0' "$work/replay/state.json" || fail "player 1 did not go up: $(grep p1Y "$work/replay/state.json")"
grep -q '"p2Y": 138.0' "$work/replay/state.json" || fail "player 2 did not go down: $(grep p2Y "$work/replay/state.json")"
echo "net_window_test: both windows steered their own paddles"
