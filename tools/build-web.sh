#!/usr/bin/env bash
# Builds the web page into build/web/ (index.html, its scripts (settings.js among them), page.css, velmora.js,
# velmora.wasm, velmora.data and the libraries of play online, which npm fetches at the versions
# platform/web/package-lock.json names: static files for any web host) and the command line for node into
# build/web-build/velmora.js (node --no-experimental-fetch build/web-build/velmora.js
# --headless --script FILE), with Debian's emscripten. The package build names folders of its
# own, so that its web zip is always made from the sources as they are.
#   tools/build-web.sh [BUILD_TYPE [BUILD_DIR PAGE_DIR]]      (default Release)
# VELMORA_WERROR=ON makes warnings errors, as in ./run-tests.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build_type=${1:-Release}
build=${2:-$repo/build/web-build}
page=${3:-$repo/build/web}
mkdir -p "$build" "$page"
build=$(cd "$build" && pwd)
page=$(cd "$page" && pwd)
cd "$repo"
# emcc's own scripts need Debian's node modules (acorn), which node does not look for itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian's emscripten keeps its prebuilt libraries in a frozen cache. When that folder cannot be
# written to, the build uses a writable one of its own whose files link to the prebuilt ones.
cache=$(em-config CACHE 2>/dev/null || echo /usr/share/emscripten/cache)
if [ ! -w "$cache" ]; then
  if [ ! -d "$build/em-cache" ]; then
    cp -rs "$cache" "$build/em-cache"
  fi
  export EM_CACHE=$build/em-cache
fi
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$build_type" \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" -DVELMORA_WEB_OUTPUT="$page" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
