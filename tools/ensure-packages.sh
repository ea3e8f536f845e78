#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, test and run, skipping those already
# there. Sourced by ./play and ./run-tests, which call velmora_ensure_packages with the lists
# below that they need (VELMORA_BUILD_PACKAGES to play; VELMORA_UNIT_TEST_PACKAGES besides for
# ./run-tests quick, VELMORA_TEST_PACKAGES and the web's for the whole suite).
set -euo pipefail

velmora_missing_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  echo "${missing[@]:-}"
}

velmora_ensure_packages() {
  local missing
  missing=$(velmora_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "velmora: these packages are missing and there is no apt-get to install them: $missing" >&2
    exit 1
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  echo "velmora: installing missing Debian packages: $missing" >&2
  "${sudo[@]}" apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends $missing >&2
}

# What building and running the game takes: all that ./play needs. Online play's connection is
# GStreamer's WebRTC (webrtcbin in the bad plugins, with libnice's ICE elements); OpenSSL's
# headers say why a rendezvous's certificate was refused.
VELMORA_BUILD_PACKAGES=(g++ make cmake pkg-config libsdl2-dev libpng-dev libcli11-dev
  nlohmann-json3-dev libenet-dev libsodium-dev libmosquitto-dev libssl-dev libgstreamer1.0-dev
  libgstreamer-plugins-bad1.0-dev gstreamer1.0-plugins-bad gstreamer1.0-nice)
# What ./play --servers takes: the rendezvous (mosquitto), the relay (coturn), and openssl for
# the relay's time-limited passwords (and the tests' certificates of a TLS rendezvous).
VELMORA_SERVER_PACKAGES=(mosquitto coturn openssl)
# What the test program takes besides (GoogleTest): all that ./run-tests quick needs.
VELMORA_UNIT_TEST_PACKAGES=(libgtest-dev)
# What making the Debian package takes besides: Debian's build flags and library dependency
# tool (dpkg-dev), strip and readelf (binutils), and file, which tells the packager which files
# are programs.
VELMORA_PACKAGE_PACKAGES=(dpkg-dev binutils file)
# What the whole test suite takes besides: the test program's, Google Benchmark for the
# benchmarks the normal build makes, clang for the fuzzers and sanitizer runtimes, clang-format
# for the formatting check, a private X server with xdotool for the tests of two windows playing
# each other and a window manager (openbox) that hands one of them the keyboard focus, setpriv
# (util-linux) to run the game as an ordinary user when the tests run as root, the package tools
# and the checkers of the package, its store metadata and its menu entry; the servers of online
# play (which the online tests start), and iproute2 and iptables for their simulated internet.
VELMORA_TEST_PACKAGES=("${VELMORA_UNIT_TEST_PACKAGES[@]}" "${VELMORA_SERVER_PACKAGES[@]}"
  libbenchmark-dev clang libclang-rt-dev
  clang-format xvfb xdotool openbox util-linux "${VELMORA_PACKAGE_PACKAGES[@]}" lintian appstream
  desktop-file-utils iproute2 iptables)
# What the web page takes to build and serve: emscripten (and node, which runs its tools and the
# scripted game), stb's PNG writer and nlohmann-json for the scripted game, Python's web server.
VELMORA_WEB_PACKAGES=(emscripten nodejs libstb-dev nlohmann-json3-dev python3)
# What the browser tests take besides: Debian's Chromium, driven through playwright-core (npm),
# and for play online the rendezvous (mosquitto) and relay (coturn) the tests start, in a
# network namespace of their own made with unshare (util-linux) and ip (iproute2).
VELMORA_BROWSER_PACKAGES=(chromium chromium-driver mosquitto coturn util-linux iproute2)
