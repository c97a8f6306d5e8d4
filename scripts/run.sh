#!/usr/bin/env bash
# Builds and runs the intro: installs what is missing, builds build/intro, runs it with the given options.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it makes a 20-second video of the intro instead, saying where.
# SPDX-License-Identifier: Zlib
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
# Tests need packages that only the test command installs, so this build leaves them out.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_TESTS=OFF
# xmplay too: the README plays and renders the song with it.
cmake --build build -j"$(nproc)" --target intro xmplay

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/intro "$@"
fi

# No display to show it on: a 20-second video made by the intro's capture mode, which draws offscreen.
video="$PWD/build/intro-capture.mp4"
echo "No display found: capturing the first 20 seconds of the intro, with its music, into a video."
status=0
build/intro --capture "$video" --seconds 20 || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ] && [ "$status" -ne 130 ] && [ "$status" -ne 143 ]; then
  # Status 1 is ffmpeg's failure, already explained; 130 and 143 an interrupted capture (SIGINT, SIGTERM).
  # Anything else: no offscreen drawing here, so the capture runs again on a virtual X server.
  echo "Offscreen drawing is not available; capturing on a virtual X server (Xvfb) instead."
  status=0
  xvfb-run -a -s "-screen 0 1366x768x24" build/intro --capture "$video" --seconds 20 || status=$?
fi
[ "$status" -eq 0 ] || exit "$status"
echo "The capture is in $video"
