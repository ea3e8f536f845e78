#!/usr/bin/env bash
# The waiting host against strangers over shaped links: a host in vnh$I, the real guest in vng$I,
# a stranger in vnc$I (a third namespace wired to the host's), every side's outgoing UDP 15 ms
# late. For each case, how long the real guest takes from its start to "joined" and to the end
# of a 5 s game (700 polls at 140 a second), and how both ended.
#
#   bench/measure-lobby-shaped.sh BUILD_DIR SHAPER_DIR I STRANGERS_BINARY
#
# STRANGERS_BINARY: bench/lobby_strangers.c built (see its head). Runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
game=$(realpath "$1/velmora") shaper=$(realpath "$2") i=$3 strangers=$(realpath "$4")
work=/tmp/velmora-lobby-$i
rm -rf "$work"; mkdir -p "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$shaper/ns.sh" down "$i"
}
trap cleanup EXIT
"$shaper/ns.sh" down "$i"; "$shaper/ns.sh" up "$i"; "$shaper/ns.sh" up3 "$i"
echo "15 0 0 0 0" >"$work/ctl"
ip netns exec "vnh$i" "$shaper/shaper" 0 "$work/ctl" & pids+=($!)
ip netns exec "vng$i" "$shaper/shaper" 0 "$work/ctl" & pids+=($!)
export VELMORA_DATA_FALLBACK=0 SDL_AUDIODRIVER=dummy
side() {  # folder
  mkdir -p "$1"; cp -r gfx "$1/gfx"; echo "wait 700" >"$1/script.txt"
}
ms() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}'; }
one() {  # name, then the stranger's command (run in vnc$I)
  local name=$1; shift
  local d="$work/$name"
  side "$d/host"; side "$d/guest"
  (cd "$d/host" && exec ip netns exec "vnh$i" "$game" --headless --script script.txt --host 7345 \
    --stats 2>err.txt >/dev/null) &
  local host=$!; pids+=("$host")
  for _ in $(seq 100); do grep -q 'on port' "$d/host/err.txt" 2>/dev/null && break; sleep 0.05; done
  "$@" >"$d/stranger.txt" 2>&1 &
  local stranger=$!; pids+=("$stranger")
  sleep 0.3
  local start; start=$(date +%s.%N)
  (cd "$d/guest" && exec ip netns exec "vng$i" "$game" --headless --script script.txt \
    --join "10.77.$i.1" --stats 2>err.txt >/dev/null) &
  local guest=$!; pids+=("$guest")
  local joined=never
  for _ in $(seq 600); do
    grep -q 'joined the game' "$d/guest/err.txt" 2>/dev/null && { joined=$(ms "$start") ; break; }
    kill -0 "$guest" 2>/dev/null || break
    sleep 0.02
  done
  local hrc=0 grc=0
  wait "$guest" || grc=$?
  local ended; ended=$(ms "$start")
  wait "$host" || hrc=$?
  wait "$stranger" 2>/dev/null || true
  echo "| $name | $joined s | $ended s | $hrc / $grc | $(tr '\n' ' ' <"$d/stranger.txt" | cut -c1-120) |"
}
# A copy of the game whose gfx/ differ: its hello is turned away.
mkdir -p "$work/other"; cp -r gfx "$work/other/gfx"; echo "wait 700" >"$work/other/script.txt"
f=$(find "$work/other/gfx" -type f | head -n 1); printf 'x' >>"$f"
echo "| stranger | guest joined after | game over after | host / guest status | stranger saw |"
echo "|---|---|---|---|---|"
one "nobody" true
one "a hello with other data files" bash -c "cd '$work/other' && ip netns exec vnc$i '$game' --headless \
  --script script.txt --join 10.78.$i.1 2>&1 | tail -n 1"
one "a silent connection (kept 10 s)" ip netns exec "vnc$i" "$strangers" silent "10.78.$i.1" 7345 10
one "4 forged requests" ip netns exec "vnc$i" "$strangers" forged "10.78.$i.1" 7345 4
one "12 forged requests + a silent connection" bash -c "ip netns exec vnc$i '$strangers' forged 10.78.$i.1 7345 12; \
  ip netns exec vnc$i '$strangers' silent 10.78.$i.1 7345 10"
one "60 forged requests" ip netns exec "vnc$i" "$strangers" forged "10.78.$i.1" 7345 60
