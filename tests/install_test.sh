#!/usr/bin/env bash
# An installed game has its binary, data, menu entry and man page, and a game started from a
# folder without gfx/ plays with the data it was installed with.
# VELMORA_DATA_FALLBACK=0 keeps it to the folder it starts from. BINDIR is where the build
# puts the binary below the prefix: bin, or games as Debian has it.
#   install_test.sh BUILD_DIR CONFIGURED_DATA_DIR BINDIR
set -euo pipefail
build=$1
configured_data=$2
bindir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in "$bindir/velmora" share/velmora/gfx/title01.rec share/velmora/gfx/palette.pal \
         share/applications/velmora.desktop share/man/man6/velmora.6.gz \
         share/metainfo/velmora.metainfo.xml share/doc/velmora/copyright \
         share/velmora/gfx/icons/velmora-64.png; do
  [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
for size in 16 32 48 64 128 256; do
  icon="$work/prefix/share/icons/hicolor/${size}x${size}/apps/velmora.png"
  cmp -s "$icon" "$(dirname "$0")/../gfx/icons/velmora-$size.png" || { echo "icon missing: $icon"; exit 1; }
done
grep -qx 'Icon=velmora' "$work/prefix/share/applications/velmora.desktop" || { echo "menu entry names no icon"; exit 1; }
zgrep -qF -- '.BI "\-\-speed " "N"' "$work/prefix/share/man/man6/velmora.6.gz" || { echo "man page lacks the options"; exit 1; }

mkdir "$work/elsewhere"
cd "$work/elsewhere"
printf 'wait 3\ndump state.json\n' >script.txt
VELMORA_DATA_FALLBACK=1 "$work/prefix/$bindir/velmora" --headless --script script.txt
grep -q '1 Player' state.json || { echo "the title menu did not show with the installed data"; exit 1; }

expect_path_not_found() {
  if "$@" "$work/prefix/$bindir/velmora" --headless --script script.txt 2>err.txt; then
    echo "expected Path not found without gfx ($*)"; exit 1
  fi
  grep -q '^velmora: Path not found: gfx/butt01.rec$' err.txt || { cat err.txt; exit 1; }
}
expect_path_not_found env VELMORA_DATA_FALLBACK=0
rm -rf "$work/prefix/share/velmora"
if [ -d "$configured_data" ]; then
  # The game is also installed where this build would install it: it plays on that.
  echo "note: $configured_data exists, so a game without its own data still finds some"
else
  expect_path_not_found env VELMORA_DATA_FALLBACK=1
fi
echo "install test passed"
