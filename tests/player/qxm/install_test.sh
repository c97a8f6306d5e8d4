#!/usr/bin/env bash
# Installs qxm into a temporary prefix, builds examples/render_wav.c against it as a CMake package and with
# one cc line through pkg-config, and checks both programs write the same WAV bytes as xmplay --wav.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR XMPLAY MODULE
# SPDX-License-Identifier: Zlib
set -euo pipefail
build=$1
source=$2
xmplay=$3
module=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in include/qxm.h lib/libqxm.a lib/libqxm.so lib/cmake/qxm/qxmConfig.cmake lib/pkgconfig/qxm.pc; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
cc -std=c99 -Wall -Werror -o "$work/render_wav_pc" "$source/examples/render_wav.c" \
  $(pkg-config --cflags --libs qxm) -lm -Wl,-rpath,"$work/prefix/lib"

"$xmplay" --playback intro --wav "$work/xmplay.wav" "$module"
"$xmplay" --playback intro --wav "$work/xmplay-2s.wav" --seconds 2.5 "$module"
"$work/cmake-build/render_wav" "$module" "$work/cmake.wav"
"$work/render_wav_pc" "$module" "$work/pc.wav"
"$work/render_wav_pc" "$module" "$work/pc-2s.wav" 2.5
cmp "$work/xmplay.wav" "$work/cmake.wav"
cmp "$work/xmplay.wav" "$work/pc.wav"
cmp "$work/xmplay-2s.wav" "$work/pc-2s.wav"
echo "installed package and pkg-config builds write the same WAV as xmplay ($(stat -c %s "$work/pc.wav") bytes)"
