#!/usr/bin/env bash
# Installs the Debian packages the build (deps.sh build) or the build and all tests (deps.sh test) need;
# deps.sh web: the web build (Emscripten) and its browser tests (Chromium, Node.js and npm); deps.sh format:
# the formatter scripts/format.sh runs; deps.sh bench: the players and profiler the player benchmarks compare with.
# Installs only what is missing; runs apt-get through sudo when not root.
# SPDX-License-Identifier: Zlib
set -euo pipefail

build_packages=(cmake g++ make pkg-config libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
                libegl-dev libegl-mesa0 xvfb xauth x11-utils imagemagick ffmpeg)
# What the intro needs at run time beyond the libraries above: SDL's X11 message box (the start-up question)
# draws with the X core fonts, which --no-install-recommends leaves out.
runtime_packages=(xfonts-base)
# libopenmpt-dev: the reference player of the FT2 check (scripts/test.d/35-ft2.sh); no program links it.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xdotool libx11-dev clang libclang-rt-14-dev libopenmpt-dev
               g++-mingw-w64-x86-64 wine64 wine pulseaudio pulseaudio-utils man-db groff-base)
# Debian's Emscripten builds offline; Chromium gives software WebGL (SwiftShader) headless; npm brings the
# browser driver of the web tests from the npm registry.
web_packages=(emscripten chromium)
# A Node.js that brings its own npm (as NodeSource's does) conflicts with Debian's npm package.
command -v npm > /dev/null || web_packages+=(nodejs npm)
# .clang-format is written for this version; others lay some lines out differently.
format_packages=(clang-format-14)
# bench/player/compare_players.sh times xmp and openmpt123 beside xmplay, and library_bench their libraries.
bench_packages=(xmp libxmp-dev openmpt123 libopenmpt-dev linux-perf)

case "${1:-build}" in
  build) want=("${build_packages[@]}" "${runtime_packages[@]}") ;;
  test) want=("${build_packages[@]}" "${runtime_packages[@]}" "${test_packages[@]}") ;;
  web) want=("${web_packages[@]}") ;;
  format) want=("${format_packages[@]}") ;;
  bench) want=("${bench_packages[@]}") ;;
  *) echo "usage: deps.sh [build | test | web | format | bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
