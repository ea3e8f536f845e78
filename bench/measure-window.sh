#!/usr/bin/env bash
# Measures the CPU use of the game's window against the floor: the project's minimal SDL
# program that only presents a 320 x 200 picture at 60 Hz. Everything runs under a private Xvfb
# in the same run, one program at a time, and the figures come out as a Markdown table.
#
#   bench/measure-window.sh [BUILD_DIR] [SECONDS]
#
# Needs Xvfb (Debian package xvfb) and a build with the game and bench/velmora_floor.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-10}
game=$build/velmora
floor=$build/bench/velmora_floor
[ -x "$game" ] && [ -x "$floor" ] || { echo "build $build first (velmora, velmora_floor)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (apt-get install xvfb)" >&2; exit 1; }

display=:$((140 + RANDOM % 50))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
work=$(mktemp -d)
export DISPLAY=$display SDL_AUDIODRIVER=dummy
sleep 1

ticks=$(getconf CLK_TCK)
# CPU of PID as % of one core over the given seconds, from utime + stime.
cpu_of() {
  local pid=$1 span=$2 a b
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$span"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v a="$a" -v b="$b" -v t="$ticks" -v s="$span" 'BEGIN {printf "%.1f", (b - a) * 100 / t / s}'
}

# A long two-player rally that never ends by itself: player 2 holds still, so the ball
# goes back and forth level between the paddles, and the game draws every pass.
match_script() {
  printf 'wait 1\nkey down enter\nwait 2\nkey down enter\nwait 5\nkey s\nwait 100000000\n'
}
menu_script() { printf 'wait 100000000\n'; }

results=()
measure() {
  local name=$1; shift
  "$@" >"$work/out" 2>"$work/err" &
  local pid=$!
  sleep 2  # start-up, window mapping and the opening wipe
  local cpu
  cpu=$(cpu_of "$pid" "$seconds")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  results+=("| $name | $cpu | $(tr '\n' ' ' <"$work/out" | cut -c1-80) $(grep -h -e '^velmora: passes' -e '^velmora: presents' -e '^velmora: cpu' "$work/err" | sed 's/^velmora: //' | tr '\n' ' ' || true) |")
}

match_script >"$work/match.txt"
menu_script >"$work/menu.txt"
measure "floor: plain software path, 60 Hz" "$floor" --plain-software --seconds 1000
measure "floor: SDL default renderer, 60 Hz" "$floor" --seconds 1000
measure "game: match at 140 passes/s" "$game" --script "$work/match.txt" --stats
measure "game: title menu, idle" "$game" --script "$work/menu.txt" --stats

echo "Measured $(date -u +%F) on $(nproc) cores, ${seconds} s each, under Xvfb:"
echo
echo "| what | CPU % of one core | notes |"
echo "|---|---|---|"
printf '%s\n' "${results[@]}"
