#!/usr/bin/env bash
# Checks scripts/check-includes.sh itself: in a small made-up tree, each include of the table below lies in the
# file it names, and the script must refuse the crossings and accept the rest.
# SPDX-License-Identifier: Zlib
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/check-includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file that includes | the include line | what the script must say
cases='
scene/camera.cpp|#include "app/intro.h"|refuse
scene/camera.cpp|#include "../app/intro.h"|refuse
scene/camera.cpp|#include <app/intro.h>|refuse
scene/camera.cpp|#include "scene.h"|accept
scene/camera.cpp|#include <GL/gl.h>|accept
player/loader.cpp|#include "platform/waveout.h"|refuse
player/loader.cpp|#include "writers/wav_writer.h"|refuse
player/loader.cpp|#include "player/song.h"|accept
player/live.cpp|#include "platform/sdl/sdl_video.h"|refuse
player/live.cpp|#include "app/intro.h"|refuse
player/module.cpp|#include "platform/clock.h"|accept
platform/sdl/clock.cpp|#include "player/player.h"|refuse
platform/sdl/clock.cpp|#include "app/intro.h"|refuse
platform/sdl/clock.cpp|#include "platform/win32/window.h"|refuse
platform/sdl/clock.cpp|#include "fixed_gl/fixed_gl.h"|refuse
platform/sdl/clock.cpp|#include "assets/assets.h"|accept
platform/sdl/clock.cpp|#include "sdl_video.h"|accept
platform/web/clock.cpp|#include "fixed_gl/fixed_gl.h"|accept
platform/clock.h|#include "assets/assets.h"|refuse
platform/clock.h|#include "platform/thread.h"|accept
writers/wav_writer.cpp|#include "player/player.h"|refuse
assets/font.cpp|#include "writers/png_writer.h"|refuse
fixed_gl/batch.cpp|#include "scene/scene.h"|refuse
app/logo.cpp|#include "player/song.h"|refuse
app/logo.cpp|#include "player/player.h"|accept
app/logo.cpp|#include "qxm.h"|accept
app/logo.cpp|#include "platform/sdl/sdl_video.h"|refuse
app/logo.cpp|#include "platform/clock.h"|accept
app/logo.cpp|#include "tools/logo/logo_art.h"|refuse
tools/song/main.cpp|#include "tools/logo/logo_art.h"|refuse
tools/song/main.cpp|#include "app/intro.h"|refuse
tools/song/main.cpp|#include "writers/png_writer.h"|accept
tools/xmplay/main.cpp|#include "player/song.h"|refuse
tests/app/timer_test.cpp|#include "player/song.h"|refuse
tests/app/timer_test.cpp|#include "app/intro.h"|accept
tests/player/loader/stream_test.cpp|#include "player/song.h"|accept
tests/player/mixer/mixer_test.cpp|#include "player/song.h"|accept
tests/player/ft2/compare.cpp|#include "player/song.h"|refuse
tests/player/ft2/compare.cpp|#include "player/xm_format.h"|accept
examples/play_once.c|#include "player/song.h"|refuse
bench/player/player_bench.cpp|#include "player/song.h"|accept
'

# Every header the table includes, empty, and the files the table names, each holding its cases' lines, all
# in a repository of its own (the script reads the tracked files); one run judges them all.
mkdir -p "$work/tree/scripts"
cp "$script" "$work/tree/scripts/"
for path in app/intro.h scene/scene.h player/player.h player/qxm.h player/song.h player/xm_format.h \
            platform/waveout.h platform/clock.h platform/thread.h platform/sdl/sdl_video.h \
            platform/win32/window.h fixed_gl/fixed_gl.h assets/assets.h writers/wav_writer.h \
            writers/png_writer.h tools/logo/logo_art.h; do
  mkdir -p "$work/tree/${path%/*}"
  : >"$work/tree/$path"
done
while IFS='|' read -r file line want; do
  [ -n "$file" ] || continue
  mkdir -p "$work/tree/${file%/*}"
  echo "$line" >>"$work/tree/$file"
done <<<"$cases"
git -C "$work/tree" init -q
git -C "$work/tree" add -A
out=$(bash "$work/tree/scripts/check-includes.sh" 2>&1) || true

# What it listed, as "file|include line".
declare -A listed=()
listed_count=0
listed_pattern='^crosses a layer: ([^ ]+) \(.*\): (.*)$'
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  listed_count=$((listed_count + 1))
  if [[ $entry =~ $listed_pattern ]]; then
    listed["${BASH_REMATCH[1]}|${BASH_REMATCH[2]}"]=1
  else
    echo "FAIL: the script printed $entry"
  fi
done <<<"$out"

status=0
count=0
refused=0
while IFS='|' read -r file line want; do
  [ -n "$file" ] || continue
  count=$((count + 1))
  if [ -n "${listed["$file|$line"]:-}" ]; then got=refuse; else got=accept; fi
  [ "$got" = accept ] || refused=$((refused + 1))
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file with $line: the script would $got it, not $want"
    status=1
  fi
done <<<"$cases"
# Nothing but the refused cases is listed.
if [ "$listed_count" != "$refused" ]; then
  echo "FAIL: the script listed $listed_count includes for $refused refused cases: $out"
  status=1
fi
[ $status -ne 0 ] || echo "check-includes.sh: $count cases right, $refused of them refused"
exit $status
