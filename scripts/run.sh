#!/usr/bin/env bash
# Builds and runs the intro: installs what is missing, builds build/intro, runs it with the given options.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it runs the intro in window mode on a virtual X server
# for a few seconds and writes a screenshot instead, saying where.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
# Tests need packages that only the test command installs, so this build leaves them out.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_TESTS=OFF
cmake --build build -j"$(nproc)" --target intro

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/intro "$@"
fi

shot="$PWD/build/intro-screenshot.png"
work=$(mktemp -d)
xvfb_pid=""
intro_pid=""
cleanup() {
  [ -n "$intro_pid" ] && kill "$intro_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "No display found: running the intro on a virtual X server (Xvfb) for a few seconds."
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# No sound card to hear it on: the player mixes into SDL's dummy audio device.
SDL_AUDIODRIVER=dummy build/intro --window &
intro_pid=$!
for _ in $(seq 200); do xwininfo -name Vostrell >/dev/null 2>&1 && break; sleep 0.1; done
sleep 4
import -window root "$shot"

# A termination request ends the intro the way closing its window or Escape does.
kill -TERM "$intro_pid"
status=0
wait "$intro_pid" || status=$?
intro_pid=""
echo "The intro ran and ended with status $status. Screenshot: $shot"
