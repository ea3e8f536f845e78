#!/usr/bin/env bash
# Two windows on one private X server play each other over 127.0.0.1, as two players would.
#   net_window_test.sh VELMORA_BINARY SOURCE_DIR WINDOW_PICTURE_BINARY SCENE
# leave: the host shows its waiting notice, the guest joins, keys typed into each window steer
#   that player's own paddle (the host with the arrows, the guest with A/Z), and when the host
#   stops, the guest says so on stderr and in its window, whose notice a key closes, and ends
#   with status 1. Both record the same game, and the recording replays headless to the
#   paddles the keys moved.
# farewell: the guest chooses Exit Velmora; both windows show the farewell, the very picture a
#   game played alone shows, until a key (the host) or for a few seconds (the guest), and both
#   end with status 0, saying nothing of the other player.
# WINDOW_PICTURE_BINARY reads a window's picture back from the X server (window_picture.cpp).
set -euo pipefail
velmora=$1
source=$2
window_picture=$3
scene=$4
name=net_window_test
. "$source/tests/x_session.sh"

# Waits up to $2 seconds for process $1 to end; fails if it does not.
await_end() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [[ "$(ps -o stat= -p "$1")" != Z* ]]; do
    [ $SECONDS -lt $deadline ] || fail "process $1 did not end within $2 s"
    sleep 0.05
  done
}

start_x

for side in host guest alone; do
  mkdir "$work/$side"
  cp -r "$source/gfx" "$work/$side/gfx"
done
# The game's pixels one to one, so that a window's picture can be read back exactly.
exact=(--scale 1 --aspect off --filter nearest)
press() { xdotool key --window "$1" "$2"; sleep 0.3; }
# Presses a key that closes window $1: the window may be gone before the key's release reaches it.
press_to_close() { xdotool key --window "$1" space 2>/dev/null || true; }

# Starts the host and the guest, with these words each; sets host, guest and their windows.
start_pair() {
  (cd "$work/host" && exec "$velmora" --host 0 "$@" >out.txt 2>err.txt) &
  host=$!
  pids+=($host)
  await "$work/host/err.txt" 'waiting for player 2 on port [0-9]+' 30
  port=$(grep -Eo 'on port [0-9]+' "$work/host/err.txt" | grep -Eo '[0-9]+')
  (cd "$work/guest" && exec "$velmora" --join "127.0.0.1:$port" "$@" >out.txt 2>err.txt) &
  guest=$!
  pids+=($guest)
  await "$work/guest/err.txt" 'joined the game' 30
  host_window=$(window_of "$host")
  guest_window=$(window_of "$guest")
  [ -n "$host_window" ] && [ -n "$guest_window" ] || fail "the two windows did not show"
  [ "$host_window" != "$guest_window" ] || fail "one window for both"
}

# Waits up to 3 seconds for window $1 to show the picture in file $2.
await_picture() {
  local deadline=$((SECONDS + 3))
  until "$window_picture" "$1" "$work/now.ppm" && cmp -s "$work/now.ppm" "$2"; do
    [ $SECONDS -lt $deadline ] || fail "window $1 does not show the picture of $2"
    sleep 0.1
  done
}

case $scene in
leave)
  start_pair --no-settings "${exact[@]}" --record record.txt --stats
  press "$host_window" Down # "2 Player", from the host
  press "$host_window" Return
  press "$guest_window" Down # "Let's go!" on the rounds screen, from the guest
  press "$guest_window" Return
  sleep 1                   # the court opens
  press "$host_window" Up   # the host's arrow: player 1 goes up
  press "$guest_window" z   # the guest's Z: player 2 goes down
  sleep 1.5                 # both paddles reach their ends

  kill -TERM "$host"
  wait "$host" || fail "the host ended with status $?"
  # The window counts the match's passes though network play keeps their pace.
  grep -Eq '^velmora: passes [1-9][0-9]* at 1[0-9][0-9]\.[0-9]+/s' "$work/host/err.txt" ||
    fail "the host's --stats counted no passes: $(grep 'passes' "$work/host/err.txt")"
  # The guest says why on stderr, and in its window, over the court, until a key.
  await "$work/guest/err.txt" '^velmora: the other player left$' 10
  sleep 0.3
  "$window_picture" "$guest_window" "The other player left" "A key closes the window" ||
    fail "the guest's window does not say that the host left"
  press_to_close "$guest_window"
  await_end "$guest" 2
  set +e
  wait "$guest"
  guest_status=$?
  set -e
  [ "$guest_status" -eq 1 ] || fail "the guest ended with status $guest_status, not 1"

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
  echo "net_window_test: both windows steered their own paddles, and the guest said the host left"
  ;;
farewell)
  # The farewell of a game played alone, as its window shows it.
  (cd "$work/alone" && exec "$velmora" --no-settings "${exact[@]}" >out.txt 2>err.txt) &
  alone=$!
  pids+=($alone)
  alone_window=$(window_of "$alone")
  for key in Down Down Down Return; do press "$alone_window" "$key"; done
  await "$work/alone/out.txt" 'Thanks for playing!' 10
  sleep 0.5
  "$window_picture" "$alone_window" "$work/alone.ppm" || fail "no picture of the farewell alone"
  press_to_close "$alone_window"
  await_end "$alone" 2
  wait "$alone" || fail "the game alone ended with status $?"

  start_pair --no-settings "${exact[@]}"
  # Side by side, so that each window's picture is its own.
  xdotool windowmove "$host_window" 0 0
  xdotool windowmove "$guest_window" 400 0
  sleep 0.3
  for key in Down Down Down Return; do press "$guest_window" "$key"; done # Exit, from the guest
  for side in host guest; do await "$work/$side/out.txt" 'Thanks for playing!' 10; done
  await_picture "$host_window" "$work/alone.ppm"
  await_picture "$guest_window" "$work/alone.ppm"
  press_to_close "$host_window"
  await_end "$host" 2
  wait "$host" || fail "the host ended with status $?"
  # The guest's farewell goes on until its time is up.
  "$window_picture" "$guest_window" "$work/now.ppm" && cmp -s "$work/now.ppm" "$work/alone.ppm" ||
    fail "the guest's farewell went with the host's"
  await_end "$guest" 6
  wait "$guest" || fail "the guest ended with status $?"
  for side in host guest; do
    cmp -s "$work/$side/out.txt" "$work/alone/out.txt" || fail "the $side printed another farewell"
    if grep -q 'other player' "$work/$side/err.txt"; then fail "the $side spoke of the other player"; fi
  done
  echo "net_window_test: both windows showed the farewell of a game played alone"
  ;;
*)
  fail "no scene '$scene'"
  ;;
esac
