#!/usr/bin/env bash
# Window mode under Wine: No at the question gives the 800x600 window centred on a 1366x768 screen, it draws
# moving frames with no sound server, and both Escape and a close request (Alt+F4) end it with status 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

start_x 1366 768
use_prefix
export PULSE_SERVER="unix:$WORK/no-server"

for ending in escape close; do
    start_intro
    answer n
    wait_for intro_geometry || fail "no intro window after No"
    geometry=$(intro_geometry)
    [ "$geometry" = "800x600+283+84" ] || fail "window at $geometry, expected 800x600+283+84"
    expect_frames_drawn
    pointer_to "$geometry"
    if [ "$ending" = escape ]; then press_escape; else xdotool key alt+F4; fi
    expect_exit 0
    echo "ok: window mode, ended by $ending"
done
