#!/usr/bin/env bash
# Installs the Debian packages the build (deps.sh build) or the build and all tests (deps.sh test) need.
# Installs only what is missing; runs apt-get through sudo when not root.
set -euo pipefail

build_packages=(cmake g++ make pkg-config libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
                libegl-dev libegl-mesa0 xvfb xauth x11-utils imagemagick ffmpeg)
# What the intro needs at run time beyond the libraries above: SDL's X11 message box (the start-up question)
# draws with the X core fonts, which --no-install-recommends leaves out.
runtime_packages=(xfonts-base)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xdotool clang libclang-rt-14-dev
               g++-mingw-w64-x86-64 wine64 wine pulseaudio pulseaudio-utils)

want=("${build_packages[@]}" "${runtime_packages[@]}")
if [ "${1:-build}" = "test" ]; then want+=("${test_packages[@]}"); fi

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
