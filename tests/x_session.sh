# A private X server for the tests that open windows, sourced by them (not run on its own).
# Before sourcing, set `name` (what fail() says first) and `source` (the source folder). It
# gives:
#   $work           a fresh folder, deleted at the end with everything started from here ended
#   pids            the processes to end: append every one started in the background
#   fail TEXT       says TEXT and every $work/*/err.txt, and ends the test
#   await F RE S    waits up to S seconds for the extended regex RE to show in file F
#   start_x         starts Xvfb on a display number it picks for itself and exports DISPLAY
#   start_wm        starts openbox on it, which gives the keyboard focus to the window asked
#   window_of PID   the visible window of process PID, once it shows
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  # The games first, then the window manager, then the X server they all talk to.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$name: $*" >&2
  for f in "$work"/*/err.txt; do [ -e "$f" ] && { echo "== $f"; cat "$f"; }; done >&2
  exit 1
}

await() {
  local deadline=$((SECONDS + $3))
  until grep -Eq "$2" "$1" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "no '$2' in $1"
    sleep 0.05
  done
}

start_x() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  await "$work/display" '^[0-9]+$' 20
  export DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  export VELMORA_DATA_FALLBACK=0
  # Under the sanitizers: libdbus, which SDL's X11 driver loads, keeps a buffer to the end.
  export LSAN_OPTIONS="suppressions=$source/tests/net_window_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}

start_wm() {
  mkdir "$work/wm"
  # Its settings and caches stay in the test's folder.
  XDG_CONFIG_HOME="$work/wm" XDG_CACHE_HOME="$work/wm" XDG_DATA_HOME="$work/wm" \
    openbox --sm-disable --startup "touch $work/wm/ready" >"$work/wm/log.txt" 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 20))
  until [ -e "$work/wm/ready" ]; do
    [ $SECONDS -lt $deadline ] || fail "the window manager did not start: $(cat "$work/wm/log.txt")"
    sleep 0.05
  done
}

window_of() { xdotool search --sync --onlyvisible --pid "$1" | head -n 1; }
