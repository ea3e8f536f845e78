#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR with the layout and hardening flags Debian uses
# (binary in /usr/games, data in /usr/share/velmora) and prints the path of the .deb, then the
# path of the web release file, built afresh from these sources when emscripten is installed.
# Two runs on one commit make the same bytes. Used by ./play --package and the tests.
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
# Every file in the package and the zip carries the time of the last commit (or of the newest
# changelog entry, outside a git checkout), not the time of the build.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null ||
    dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# The build folder is mapped away as Debian's flags map the sources: the layers' headers are
# included through links in it, and their names must not carry where this build happened.
prefix_map="-ffile-prefix-map=$build=."
{
  # The web page for the zip, from the sources as they are now: never a page left from before.
  web=
  if command -v emcmake >/dev/null 2>&1; then
    rm -rf "$build/web"
    env -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS CMAKE_BUILD_PARALLEL_LEVEL=$jobs \
      "$source_dir/tools/build-web.sh" Release "$build/web-build" \
      "$build/web"
    web=$build/web
  fi
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
    -DVELMORA_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS $prefix_map" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS $prefix_map" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DVELMORA_WEB_DIR="$web"
  rm -f "$build"/velmora_*.deb "$build"/velmora-web-*.zip
  cmake --build "$build" --target package -j"$jobs"
} >>"$log" 2>&1
ls "$build"/velmora_*.deb
ls "$build"/velmora-web-*.zip 2>/dev/null || true
