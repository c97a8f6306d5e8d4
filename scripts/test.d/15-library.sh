#!/usr/bin/env bash
# The qxm library on its own, as a new user gets it: configured from player/ with SDL2, OpenGL, GTest and
# google-benchmark hidden, installed, the examples built against the install (CMake package and the README's
# pkg-config line) and run; and a project that adds the repository with add_subdirectory links qxm::qxm.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hide=(--no-warn-unused-cli
  -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc)

cmake -S player -B "$work/build" "${hide[@]}" "${launcher[@]}" >/dev/null
cmake --build "$work/build" -j"$jobs" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
for file in include/qxm.h lib/libqxm.a lib/libqxm.so lib/cmake/qxm/qxmConfig.cmake lib/pkgconfig/qxm.pc \
            share/doc/qxm/LICENSE; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
cmake -S examples -B "$work/examples" -DCMAKE_PREFIX_PATH="$work/prefix" "${hide[@]}" >/dev/null
cmake --build "$work/examples" -j"$jobs" >/dev/null
bin=$work/examples
song=assets/quendarel.xm

# One pass, played once: the frames render_wav writes for one pass, and those of the default build's
# xmplay when there is one.
"$bin/play_once" "$song" --wav "$work/once.wav" --every 30000 >"$work/once.txt"
"$bin/render_wav" "$song" "$work/pass.wav"
cmp "$work/once.wav" "$work/pass.wav"
if [ -x build/xmplay ]; then
  build/xmplay --playback intro --wav "$work/xmplay.wav" "$song" >/dev/null 2>&1
  cmp "$work/once.wav" "$work/xmplay.wav"
fi
grep -q '^end: .* at_end 1$' "$work/once.txt" || { echo "play_once did not stop at the end"; cat "$work/once.txt"; exit 1; }
grep -q 'order .* row .*' "$work/once.txt"
grep -q '^  cells ' "$work/once.txt"

# A seek to a minute and second.
"$bin/play_once" "$song" --from 1:20 --every 100000 >"$work/seek.txt"
grep -q '^ 1:20\.[0-9]* *order' "$work/seek.txt" || { echo "play_once --from 1:20 did not start there"; cat "$work/seek.txt"; exit 1; }

# A truncated copy loads with a warning that names the damage.
head -c 20000 "$song" >"$work/cut.xm"
"$bin/play_once" "$work/cut.xm" --every 100000 >/dev/null 2>"$work/cut.err"
grep -q '^play_once: warning: the file ends inside .* empty or cut$' "$work/cut.err" ||
  { echo "no warning for a truncated file"; cat "$work/cut.err"; exit 1; }
"$bin/play_once" "$song" --every 100000 >/dev/null 2>"$work/intact.err"
[ ! -s "$work/intact.err" ] || { echo "warnings for an intact file"; cat "$work/intact.err"; exit 1; }

# A callback source: a file with seek and size, and a pipe without, load the same module.
from_file=$("$bin/callback_source" "$song" 3)
from_pipe=$(cat "$song" | "$bin/callback_source" - 3)
[ "$from_file" = "$from_pipe" ] || { echo "callback sources differ: $from_file / $from_pipe"; exit 1; }

# The README's pkg-config line, with the rpath a non-system prefix needs.
if command -v pkg-config >/dev/null; then
  PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
    cc -std=c99 -Wall -Werror examples/play_once.c -o "$work/play_once_pc" \
    $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs qxm) -Wl,-rpath,"$work/prefix/lib"
  "$work/play_once_pc" "$song" --wav "$work/pc.wav" --every 100000 >/dev/null
  cmp "$work/pc.wav" "$work/pass.wav"
fi

# A project that adds the repository gets the library alone, as qxm::qxm.
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(consumer C)
add_subdirectory("$root" qxm)
add_executable(callback_source "$root/examples/callback_source.c")
target_link_libraries(callback_source PRIVATE qxm::qxm)
CMAKE
cmake -S "$work/consumer" -B "$work/consumer-build" "${hide[@]}" "${launcher[@]}" >/dev/null
cmake --build "$work/consumer-build" -j"$jobs" >/dev/null
[ "$("$work/consumer-build/callback_source" "$song" 3)" = "$from_file" ]
echo "library alone: built, installed, examples run; add_subdirectory gives qxm::qxm"
