#!/usr/bin/env bash
# Enter held down on one X server while a host's and a guest's windows open and start: the key
# repeats into whichever window has the focus, through the host's waiting notice, the guest's
# joining, the handshake and the first polls. Every repeat must reach the game through the
# lockstep, at the same poll on both machines, never straight into one side's queue: both play
# on with every check of the two games agreeing, no desync, the same recording, and replays of
# the two recordings ending in the same state.
#   net_held_enter_test.sh VELMORA_BINARY SOURCE_DIR
set -euo pipefail
velmora=$1
source=$2
name=net_held_enter_test
. "$source/tests/x_session.sh"
# A window manager gives each new window the focus, as a desktop does: the held key goes to the
# host's window first and to the guest's once it shows.
start_x
start_wm

for side in host guest; do
  mkdir "$work/$side"
  cp -r "$source/gfx" "$work/$side/gfx"
done
xdotool keydown Return
# Let go whatever happens, so the X server does not repeat it to the end.
trap 'xdotool keyup Return 2>/dev/null || true; cleanup' EXIT
(cd "$work/host" && exec "$velmora" --host 0 --scale 1 --record record.txt --stats 2>err.txt) &
host=$!
pids+=($host)
await "$work/host/err.txt" 'waiting for player 2 on port [0-9]+' 30
port=$(grep -Eo 'on port [0-9]+' "$work/host/err.txt" | grep -Eo '[0-9]+')
window_of "$host" >/dev/null
sleep 1 # the host's waiting notice takes the repeats
(cd "$work/guest" && exec "$velmora" --join "127.0.0.1:$port" --scale 1 --record record.txt \
  --stats 2>err.txt) &
guest=$!
pids+=($guest)
await "$work/guest/err.txt" 'joined the game' 30
window_of "$guest" >/dev/null
sleep 2 # the repeats go on into the game, on both sides
xdotool keyup Return
sleep 2.5 # two more checks of the two games

kill -TERM "$host" 2>/dev/null || true # not there any more when it ended on its own
set +e
wait "$host"
host_status=$?
wait "$guest"
guest_status=$?
set -e
[ "$host_status" -eq 0 ] || fail "the host ended with status $host_status"
[ "$guest_status" -eq 1 ] || fail "the guest ended with status $guest_status, not 1"
grep -q '^velmora: the other player left$' "$work/guest/err.txt" || fail "the guest did not say why"
for side in host guest; do
  ! grep -q 'the two games differ' "$work/$side/err.txt" || fail "the $side found a desync"
  ! ls "$work/$side"/velmora-desync-* >/dev/null 2>&1 || fail "the $side wrote a desync's files"
  grep -Eq ' [1-9][0-9]* checks agreed' "$work/$side/err.txt" ||
    fail "the $side compared no fingerprints"
done
# The held key reached the game: Enter repeated from the first polls on.
enters=$(grep -c '^key enter$' "$work/host/record.txt" || true)
[ "$enters" -ge 5 ] || fail "only $enters Enter keys were recorded: is the key repeat on?"

# Both recorded the same keys (the guest played on for the polls still on their way), and each
# recording replays alone to the same game.
head -n -1 "$work/host/record.txt" >"$work/host.keys"
head -n -1 "$work/guest/record.txt" >"$work/guest.keys"
cmp -s "$work/host.keys" "$work/guest.keys" || fail "the two recordings differ"
for side in host guest; do
  mkdir "$work/replay-$side"
  cp -r "$source/gfx" "$work/replay-$side/gfx"
  { cat "$work/$side.keys"; echo "dump state.json"; } >"$work/replay-$side/replay.txt"
  (cd "$work/replay-$side" && "$velmora" --headless --script replay.txt 2>err.txt) ||
    fail "the $side's recording did not replay"
done
cmp -s "$work/replay-host/state.json" "$work/replay-guest/state.json" ||
  fail "the two replays end differently"
echo "net_held_enter_test: $enters repeats of a held Enter, and both games stayed the same"
