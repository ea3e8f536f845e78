#!/usr/bin/env bash
# ./play runs the game in the folder it was called from: a script named on its command line is
# found there, what the game writes lands there, and with no gfx/ there the repository's data
# plays.
#   VELMORA_PLAY_BUILD=FOLDER play_test.sh REPOSITORY
# ./play builds into FOLDER, so the test leaves the player's build/release alone.
set -euo pipefail
repo=$1
: "${VELMORA_PLAY_BUILD:?names the folder ./play builds the game in for this test}"
unset VELMORA_DATA_FALLBACK  # the test is of the fallback to the repository's data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'wait 3\ndump state.json\n' >script.txt
"$repo/play" --headless --script script.txt --record again.txt 2>err.txt || { cat err.txt; exit 1; }
[ -f state.json ] || { echo "the dump did not land in the caller's folder"; exit 1; }
[ -f again.txt ] || { echo "the recording did not land in the caller's folder"; exit 1; }
grep -q '1 Player' state.json || { echo "the title menu did not show with the repository's data"; exit 1; }
[ ! -e "$repo/state.json" ] || { echo "the dump landed in the repository"; exit 1; }
[ -x "$VELMORA_PLAY_BUILD/velmora" ] || { echo "./play did not build in $VELMORA_PLAY_BUILD"; exit 1; }
# Once built, ./play says nothing of its own.
if grep -v '^velmora: building the game' err.txt | grep -q .; then cat err.txt; exit 1; fi
"$repo/play" --headless --script script.txt 2>err.txt
[ ! -s err.txt ] || { cat err.txt; exit 1; }
echo "play test passed"
