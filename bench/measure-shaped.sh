#!/usr/bin/env bash
# Measures one case of network play over a shaped link: a headless host and guest in two
# network namespaces of this machine, each side's outgoing UDP delayed and dropped by a netshaper
# (a userspace NFQUEUE shaper: this kernel has no netem), playing a minute-long two-player match
# at the real pace (140 polls a second) with keys typed now and then from both sides, both
# dumping the game at the same last poll. Prints one Markdown table row.
#
#   bench/measure-shaped.sh BUILD_DIR SHAPER_DIR I DELAY_MS JITTER_MS LOSS_PCT [OUTAGE_AT_S OUTAGE_S]
#
# Runs as root. SHAPER_DIR holds a built `shaper` and `ns.sh`; namespaces vnh$I / vng$I are made
# here and deleted at the end, so cases with different I can run at the same time. An outage sets
# loss to 100% on both shapers OUTAGE_AT_S seconds after the guest starts, for OUTAGE_S seconds.
# Times run from the guest's "joined" line to each side's exit.
# The run's files stay in /tmp/velmora-shaped-$I (stats in host/err.txt and guest/err.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 shaper=$(realpath "$2") i=$3 delay=$4 jitter=$5 loss=$6 outAt=${7:-} outLen=${8:-}
game=$(realpath "$build/velmora")
if [ ! -x "$game" ] || [ ! -x "$shaper/shaper" ]; then
  echo "need $build/velmora and $shaper/shaper" >&2
  exit 1
fi
polls=8400
work=/tmp/velmora-shaped-$i
rm -rf "$work"
mkdir -p "$work/host" "$work/guest"
cp -r gfx "$work/host/gfx"
cp -r gfx "$work/guest/gfx"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$shaper/ns.sh" down "$i"
}
trap cleanup EXIT
"$shaper/ns.sh" down "$i"
"$shaper/ns.sh" up "$i"

# Both sides' keys by poll: "2 Player" and the rounds screen, then serves and paddle moves now
# and then from each side, and a dump of the whole game at the same poll on both.
steps() {
  echo "10 h key down"; echo "60 h key enter"; echo "110 g key down"; echo "160 g key enter"
  local p=400 n=0
  while [ $p -lt $((polls - 200)) ]; do
    case $((n % 8)) in
      0) echo "$p h key s" ;; 1) echo "$p g key a" ;; 2) echo "$p h key z" ;; 3) echo "$p g key s" ;;
      4) echo "$p h key up" ;; 5) echo "$p g key down" ;; 6) echo "$p h key \\" ;; 7) echo "$p g key end" ;;
    esac
    p=$((p + 137 + (n * 53) % 211)) n=$((n + 1))
  done
  echo "$polls b dump final.json"
}
script_for() {  # side (h or g), last poll
  local passed=0 poll who cmd
  while read -r poll who cmd; do
    [ "$who" = "$1" ] || [ "$who" = b ] || continue
    [ $((poll - 1 - passed)) -gt 0 ] && echo "wait $((poll - 1 - passed))"
    echo "$cmd"
    passed=$((poll - 1))
  done < <(steps)
  echo "wait $(($2 - passed))"
}
script_for h $((polls + 1)) >"$work/host/script.txt"
script_for g $((polls + 1000)) >"$work/guest/script.txt"

ctl() { echo "$delay $jitter $1 0 0" >"$work/ctl.$2.tmp" && mv "$work/ctl.$2.tmp" "$work/ctl.$2"; }
ctl "$loss" host
ctl "$loss" guest
ip netns exec "vnh$i" "$shaper/shaper" 0 "$work/ctl.host" "$work/shaper.host.log" &
pids+=($!)
ip netns exec "vng$i" "$shaper/shaper" 0 "$work/ctl.guest" "$work/shaper.guest.log" &
pids+=($!)
sleep 0.3
export VELMORA_DATA_FALLBACK=0 SDL_AUDIODRIVER=dummy
(cd "$work/host" && exec ip netns exec "vnh$i" "$game" --headless --script script.txt --host 7345 \
  --stats 2>err.txt >/dev/null) &
host=$!
pids+=("$host")
for _ in $(seq 100); do grep -q 'on port' "$work/host/err.txt" 2>/dev/null && break; sleep 0.05; done
start=$(date +%s.%N)
(cd "$work/guest" && exec ip netns exec "vng$i" "$game" --headless --script script.txt \
  --join "10.77.$i.1" --stats 2>err.txt >/dev/null) &
guest=$!
pids+=("$guest")
# When the match begins: the guest's "joined" line (its first poll of the game follows at once).
(for _ in $(seq 3000); do
   grep -q 'joined the game' "$work/guest/err.txt" 2>/dev/null && { date +%s.%N >"$work/joined"; break; }
   sleep 0.01
 done) &
pids+=($!)
if [ -n "$outAt" ]; then
  sleep "$outAt"
  ctl 100 host; ctl 100 guest
  sleep "$outLen"
  ctl "$loss" host; ctl "$loss" guest
fi
hrc=0 grc=0
wait "$host" || hrc=$?
hend=$(date +%s.%N)
wait "$guest" || grc=$?
gend=$(date +%s.%N)

field() { grep -Eo "$2" "$1" | head -n 1 | grep -Eo '[0-9.]+' | head -n "${3:-1}" | tail -n 1; }
same=no
[ -s "$work/host/final.json" ] && cmp -s "$work/host/final.json" "$work/guest/final.json" && same=yes
row=""
for side in host guest; do
  e="$work/$side/err.txt"
  p=$(field "$e" '[0-9]+ polls, [0-9]+ waited') ; p=${p:-0}
  row+="$side: D $(field "$e" 'input delay [0-9]+ polls'), at most $(field "$e" 'input delay at most [0-9]+')"
  row+=" (rtt $(field "$e" 'round trip [0-9.]+ ms at the start')"
  row+=" / $(field "$e" '[0-9.]+ ms at the end') ms), $p polls, waits $(field "$e" 'polls, [0-9]+ waited')"
  row+=" ($(field "$e" 'waited for the other machine \([0-9.]+') ms), $(field "$e" '[0-9]+ of them over half') > half,"
  row+=" $(field "$e" 'and [0-9]+ over 0.5 s') > 0.5 s, longest $(field "$e" 'the longest [0-9.]+') ms,"
  row+=" checks $(field "$e" '[0-9]+ checks agreed'); "
done
joined=$(cat "$work/joined" 2>/dev/null || echo "$start")
ht=$(awk -v a="$joined" -v b="$hend" 'BEGIN {printf "%.1f", b - a}')
gt=$(awk -v a="$joined" -v b="$gend" 'BEGIN {printf "%.1f", b - a}')
hs=$(awk -v a="$start" -v b="$joined" 'BEGIN {printf "%.2f", b - a}')
hp=$(field "$work/host/err.txt" '[0-9]+ polls, [0-9]+ waited'); hp=${hp:-0}
pace=$(awk -v p="$hp" -v t="$ht" 'BEGIN {printf "%.1f", p / t}')
lost=$(awk -v p="$hp" -v t="$ht" 'BEGIN {printf "%.2f", t - p / 140}')
label="$delay ms"; [ "$jitter" != 0 ] && label="$delay +- $jitter ms"; label+=", $loss% loss"
[ -n "$outAt" ] && label+=", dead ${outLen} s from ${outAt} s"
echo "| $label | ${row% } | joined in ${hs} s; then host ${ht} s, guest ${gt} s: ${pace} polls/s, ${lost} s beyond 140/s | $same | $hrc / $grc |"
