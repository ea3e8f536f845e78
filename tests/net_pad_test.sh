#!/usr/bin/env bash
# Network play in two windows on one private X server, with a window manager, and the guest
# playing on a game controller: while the host's paddle (player 1) moves up, the guest holds
# the pad's d-pad up for a moment, and player 2's paddle goes up while it is held and stops
# when it is let go, short of the top. The guest's window has the keyboard focus, as the window
# of a player holding a pad would; without it the pad counts for nothing. Both machines record
# the same game, and the recording replays headless to where the paddles went.
#   net_pad_test.sh VELMORA_BINARY NET_PAD_GUEST_BINARY SOURCE_DIR
# NET_PAD_GUEST_BINARY is the game with a virtual pad plugged in (net_pad_guest.cpp).
set -euo pipefail
velmora=$1
pad_guest=$2
source=$3
name=net_pad_test
. "$source/tests/x_session.sh"
# A window manager on the X server, which gives the keyboard focus to the window it is asked to.
start_x
start_wm

for side in host guest; do
  mkdir "$work/$side"
  cp -r "$source/gfx" "$work/$side/gfx"
done
(cd "$work/host" && exec "$velmora" --host 0 --scale 1 --record record.txt 2>err.txt) &
host=$!
pids+=($host)
await "$work/host/err.txt" 'waiting for player 2 on port [0-9]+' 30
port=$(grep -Eo 'on port [0-9]+' "$work/host/err.txt" | grep -Eo '[0-9]+')
mkfifo "$work/pad"
(cd "$work/guest" && exec "$pad_guest" "$work/pad" --join "127.0.0.1:$port" --scale 1 \
  --record record.txt 2>err.txt) &
guest=$!
pids+=($guest)
# The pad's commands; opened for reading too, so the shell never waits here for the guest.
exec 4<>"$work/pad"
await "$work/guest/err.txt" 'joined the game' 30

host_window=$(window_of "$host")
guest_window=$(window_of "$guest")
[ -n "$host_window" ] && [ -n "$guest_window" ] || fail "the two windows did not show"
[ "$host_window" != "$guest_window" ] || fail "one window for both"

# The guest's player has the keyboard focus from here on; the host's keys go to its window.
xdotool windowactivate --sync "$guest_window" || fail "the guest's window could not be activated"
deadline=$((SECONDS + 10))
until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$guest_window" ]; do
  [ $SECONDS -lt $deadline ] || fail "the guest's window did not get the keyboard focus"
  sleep 0.05
done

press() { xdotool key --window "$1" "$2"; sleep 0.3; }
# Works the guest's pad ("press dpup", "release dpup") and waits until it has been done.
pad() { echo "$1 $2" >&4; await "$work/guest/err.txt" "^net_pad_guest: $1 $2\$" 10; }
press "$host_window" Down     # "2 Player", from the host
press "$host_window" Return
press "$host_window" Down     # "Let's go!" on the rounds screen
press "$host_window" Return
sleep 1                       # the court opens
press "$host_window" Up       # the host's arrow: player 1 goes up, and still moves up when the pad is pressed
# Player 2 moves a pixel a match pass, 140 passes a second: the 67 pixels from the start to the
# top take about half a second, so a hold of a fifth of a second (and the moment it takes to
# see the press done) stops it well short of the top.
pad press dpup
sleep 0.2
pad release dpup
sleep 1                       # long enough for a paddle that did not stop to reach the top
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$guest_window" ] ||
  fail "the guest's window lost the keyboard focus during play"

kill -TERM "$host"
wait "$host" || fail "the host ended with status $?"
set +e
wait "$guest"
guest_status=$?
set -e
exec 4>&-
[ "$guest_status" -eq 1 ] || fail "the guest ended with status $guest_status, not 1"
grep -q '^velmora: the other player left$' "$work/guest/err.txt" || fail "the guest did not say why"

# Both recorded the same keys (the guest played on for the polls still on their way).
head -n -1 "$work/host/record.txt" >"$work/host.keys"
head -n -1 "$work/guest/record.txt" >"$work/guest.keys"
cmp -s "$work/host.keys" "$work/guest.keys" || fail "the two recordings differ"
mkdir "$work/replay"
cp -r "$source/gfx" "$work/replay/gfx"
{ cat "$work/guest/record.txt"; echo "dump state.json"; } >"$work/replay/replay.txt"
(cd "$work/replay" && "$velmora" --headless --script replay.txt 2>err.txt) || fail "replay failed"
p1y=$(grep -Eo '"p1Y": [0-9.]+' "$work/replay/state.json" | grep -Eo '[0-9.]+$')
p2y=$(grep -Eo '"p2Y": [0-9.]+' "$work/replay/state.json" | grep -Eo '[0-9.]+$')
# Both paddles start a round with their tops at 68; the top of the court is 1.
[ "$p1y" = "1.0" ] || fail "player 1 did not go up to the top: p1Y $p1y"
awk -v y="$p2y" 'BEGIN { exit !(y < 68) }' ||
  fail "the guest's pad did not move player 2 up: p2Y $p2y (it starts at 68)"
awk -v y="$p2y" 'BEGIN { exit !(y > 1) }' ||
  fail "player 2 did not stop when the guest's pad let go: p2Y $p2y (the top is 1)"
grep -q '"p2Move": 0.0' "$work/replay/state.json" ||
  fail "player 2 still moves after the guest's pad let go: $(grep p2Move "$work/replay/state.json")"
echo "net_pad_test: the guest's pad moved player 2 up to $p2y and stopped it there"
