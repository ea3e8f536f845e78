#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR with the layout and hardening flags Debian uses
# (binary in /usr/games, data in /usr/share/velmora) and prints the path of the .deb, then the
# path of the web release file when one was made. Used by ./play --package and the tests.
#   tools/package.sh BUILD_DIR [LOG]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$1
log=${2:-/dev/stderr}
mkdir -p "$build"
build=$(cd "$build" && pwd)
# Debian's own compiler and linker flags with all its hardening: stack protector, fortified
# calls, position-independent code, read-only relocations bound at start. The game's
# exact-number flags come after them.
eval "$(cd "$source_dir" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
{
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
    -DVELMORA_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
  rm -f "$build"/velmora_*.deb "$build"/velmora-web-*.zip
  cmake --build "$build" --target package -j"$(nproc)"
} >>"$log" 2>&1
ls "$build"/velmora_*.deb
ls "$build"/velmora-web-*.zip 2>/dev/null || true
