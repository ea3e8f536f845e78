#!/usr/bin/env bash
# Measures network play on this machine, over 127.0.0.1, and prints Markdown tables:
#  1. for each outgoing lag (--net-lag on both sides), the round trip the handshake measured,
#     the input delay it chose, and how often a poll had to wait for the other machine, from
#     the --stats lines of a headless host and guest playing a long rally at 140 passes/s;
#  2. the CPU use of a host window and a guest window playing the same rally, against the game
#     in one window on one machine, under a private Xvfb.
#
#   bench/measure-network.sh [BUILD_DIR] [SECONDS]
#
# Needs a build of the game; the second table needs Xvfb (Debian package xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-60}
game=$(realpath "$build/velmora")
[ -x "$game" ] || { echo "build $build first" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export VELMORA_DATA_FALLBACK=0 SDL_AUDIODRIVER=dummy

# A two-player rally that goes on: nobody moves, so the ball flies level between the paddles.
rally() { printf 'wait 1\nkey down enter\nwait 2\nkey down enter\nwait 5\nkey s\nwait %d\n' "$1"; }

await_port() {
  local i
  for i in $(seq 400); do
    if grep -Eq 'on port [0-9]+' "$1" 2>/dev/null; then
      grep -Eo 'on port [0-9]+' "$1" | grep -Eo '[0-9]+'
      return
    fi
    sleep 0.05
  done
  echo "no host port in $1" >&2
  exit 1
}

# Starts a host and a guest in $work/$1 with the extra options in $2, each side run with
# $3 (empty: in the window) and the host's script $4 polls long; sets host_pid and guest_pid.
pair() {
  local name=$1 extra=$2 mode=$3 polls=$4
  mkdir -p "$work/$name/host" "$work/$name/guest"
  cp -r gfx "$work/$name/host/gfx"
  cp -r gfx "$work/$name/guest/gfx"
  rally "$polls" >"$work/$name/host/script.txt"
  printf 'wait %d\n' $((polls + 100000)) >"$work/$name/guest/script.txt"
  # shellcheck disable=SC2086
  (cd "$work/$name/host" && exec "$game" $mode --script script.txt --host 0 --stats $extra \
    2>err.txt >/dev/null) &
  host_pid=$!
  pids+=("$host_pid")
  local port
  port=$(await_port "$work/$name/host/err.txt")
  # shellcheck disable=SC2086
  (cd "$work/$name/guest" && exec "$game" $mode --script script.txt --join "127.0.0.1:$port" \
    --stats $extra 2>err.txt >/dev/null) &
  guest_pid=$!
  pids+=("$guest_pid")
}

field() { grep -Eo "$2" "$1" | head -n 1 | grep -Eo '[0-9.]+' | head -n "${3:-1}" | tail -n 1; }

echo "Measured $(date -u +%F) on $(nproc) cores over 127.0.0.1, ${seconds} s of play each."
echo
echo "| outgoing lag, each side | round trip | input delay D | polls that waited (host / guest) | waits over half a poll, per minute (host / guest) | over 0.5 s |"
echo "|---|---|---|---|---|---|"
polls=$((seconds * 140))
runs=()
for lag in "0 0" "15 0" "30 0" "50 0" "30 10"; do
  set -- $lag
  name="lag$1-$2"
  pair "$name" "--net-lag $1 --net-jitter $2" --headless "$polls"
  runs+=("$name:$1:$2:$host_pid:$guest_pid")
done
for run in "${runs[@]}"; do
  IFS=: read -r name lag jitter h g <<<"$run"
  wait "$h" "$g" || true
  he="$work/$name/host/err.txt" ge="$work/$name/guest/err.txt"
  rtt=$(field "$he" 'round trip [0-9.]+ ms, input')
  delay=$(field "$he" 'input delay [0-9]+ polls \(')
  hpolls=$(field "$he" '[0-9]+ polls, [0-9]+ waited')
  hwaits=$(field "$he" 'polls, [0-9]+ waited')
  gwaits=$(field "$ge" 'polls, [0-9]+ waited')
  hstalls=$(field "$he" '[0-9]+ of them over half')
  gstalls=$(field "$ge" '[0-9]+ of them over half')
  long=$(( $(field "$he" 'and [0-9]+ over 0.5 s') + $(field "$ge" 'and [0-9]+ over 0.5 s') ))
  minutes=$(awk -v p="$hpolls" 'BEGIN {print p / 140 / 60}')
  label="$lag ms"; [ "$jitter" -gt 0 ] && label="$lag ms + up to $jitter ms jitter"
  printf '| %s | %s ms | %s polls (%.0f ms) | %s / %s of %s | %.1f / %.1f | %d |\n' "$label" "$rtt" \
    "$delay" "$(awk -v d="$delay" 'BEGIN {print d * 1000 / 140}')" "$hwaits" "$gwaits" "$hpolls" \
    "$(awk -v s="$hstalls" -v m="$minutes" 'BEGIN {print s / m}')" \
    "$(awk -v s="$gstalls" -v m="$minutes" 'BEGIN {print s / m}')" "$long"
done

command -v Xvfb >/dev/null || { echo; echo "(no Xvfb: window CPU not measured)"; exit 0; }
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for i in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
ticks=$(getconf CLK_TCK)
cpu_of() {
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep "$2"
  b=$(awk '{print $14 + $15}' "/proc/$1/stat")
  awk -v a="$a" -v b="$b" -v t="$ticks" -v s="$2" 'BEGIN {printf "%.1f", (b - a) * 100 / t / s}'
}
span=10
echo
echo "CPU of the game in a window during a match (% of one core, over $span s after 3 s):"
echo
echo "| what | CPU % of one core |"
echo "|---|---|"
mkdir -p "$work/single"
cp -r gfx "$work/single/gfx"
rally 100000 >"$work/single/script.txt"
(cd "$work/single" && exec "$game" --script script.txt 2>err.txt >/dev/null) &
single=$!
pids+=($single)
sleep 3
echo "| one window, one machine | $(cpu_of "$single" "$span") |"
kill -TERM "$single"
pair window "" "" 100000
h=$host_pid g=$guest_pid
sleep 3
cpu_of "$h" "$span" >"$work/host-cpu" &
meter=$!
gc=$(cpu_of "$g" "$span")
wait "$meter"
echo "| network play, host window | $(cat "$work/host-cpu") |"
echo "| network play, guest window | $gc |"
