#!/usr/bin/env bash
# Builds the web page into build/web/ (index.html, page.js, frame_clock.js, page.css, velmora.js,
# velmora.wasm, velmora.data: static files for any web host) and the command line for node into
# build/web-build/velmora.js (node --no-experimental-fetch build/web-build/velmora.js
# --headless --script FILE), with Debian's emscripten.
#   tools/build-web.sh [BUILD_TYPE]      (default Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${1:-Release}
# emcc's own scripts need Debian's node modules (acorn), which node does not look for itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian's emscripten keeps its prebuilt libraries in a frozen cache. When that folder cannot be
# written to, the build uses a writable one of its own whose files link to the prebuilt ones.
cache=$(em-config CACHE 2>/dev/null || echo /usr/share/emscripten/cache)
if [ ! -w "$cache" ]; then
  mkdir -p build/web-build
  if [ ! -d build/web-build/em-cache ]; then
    cp -rs "$cache" build/web-build/em-cache
  fi
  export EM_CACHE=$PWD/build/web-build/em-cache
fi
emcmake cmake -S . -B build/web-build -DCMAKE_BUILD_TYPE="$build_type" \
  -DVELMORA_WEB_OUTPUT="$PWD/build/web" >/dev/null
cmake --build build/web-build -j"$(nproc)"
